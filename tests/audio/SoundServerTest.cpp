// The engine on a real sound server: a private PulseAudio server with a null sink, started here and
// recorded through the sink's monitor.
#include "support/AudioFixtures.h"

#include "audio/Engine.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using audio::Engine;
using audio::Handle;

namespace {

constexpr int kRate = 44100;

// Sets an environment variable for a test's life and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
    }
    ~ScopedEnv() { m_old ? ::setenv(m_name, m_old->c_str(), 1) : ::unsetenv(m_name); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// The sink's monitor, recorded in the background: the left channel, and when each piece arrived.
class Recording {
public:
    Recording()
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        m_recorder = ::fork();
        if (m_recorder == 0) {
            ::dup2(fds[1], STDOUT_FILENO);
            ::close(fds[0]);
            ::close(fds[1]);
            ::execlp("parec", "parec", "--raw", "-d", "test.monitor", "--format=float32le", "--rate=44100",
                     "--channels=2", "--latency-msec=10", nullptr);
            ::_exit(127);
        }
        ::close(fds[1]);
        m_thread = std::thread([this, in = fds[0]] {
            float buffer[2048];
            for (ssize_t n; (n = ::read(in, buffer, sizeof buffer)) > 0;) {
                // Whole frames only; a partial one is rare enough on a pipe from parec to drop.
                const auto now = std::chrono::steady_clock::now();
                std::lock_guard lock(m_mutex);
                for (ssize_t i = 0; i + 1 < n / ssize_t(sizeof(float)); i += 2)
                    m_left.push_back(buffer[i]);
                m_arrivals.push_back({m_left.size(), now});
            }
            ::close(in);
        });
    }
    ~Recording() { stop(); }

    void stop()
    {
        if (m_recorder > 0) {
            ::kill(m_recorder, SIGTERM);
            ::waitpid(m_recorder, nullptr, 0);
            m_recorder = 0;
        }
        if (m_thread.joinable())
            m_thread.join();
    }

    std::vector<float> left()
    {
        std::lock_guard lock(m_mutex);
        return m_left;
    }

    // How long after since the first 10 ms came whose level meets changed; -1 ms when none did.
    template <typename Changed>
    std::chrono::milliseconds heardAfter(std::chrono::steady_clock::time_point since, Changed&& changed)
    {
        std::lock_guard lock(m_mutex);
        constexpr size_t kWindow = kRate / 100;
        size_t chunkStart = 0;
        for (const auto& [end, arrived] : m_arrivals) {
            for (size_t at = chunkStart; at + kWindow <= end; at += kWindow) {
                // A frame was heard as long before its piece arrived as the rest of the piece lasts.
                const auto heard = arrived - std::chrono::microseconds((end - at) * 1'000'000 / kRate);
                if (heard < since)
                    continue;
                double sum = 0;
                for (size_t i = at; i < at + kWindow; ++i)
                    sum += double(m_left[i]) * m_left[i];
                if (changed(std::sqrt(sum / kWindow)))
                    return std::chrono::duration_cast<std::chrono::milliseconds>(heard - since);
            }
            chunkStart = end;
        }
        return std::chrono::milliseconds(-1);
    }

private:
    pid_t m_recorder = 0;
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<float> m_left;
    std::vector<std::pair<size_t, std::chrono::steady_clock::time_point>> m_arrivals;
};

class SoundServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* tool : {"pulseaudio", "pactl", "parec", "timeout"}) {
            if (QStandardPaths::findExecutable(tool).isEmpty())
                GTEST_SKIP() << "needs " << tool << " (scripts/setup installs pulseaudio and pulseaudio-utils)";
        }
        ASSERT_TRUE(m_dir.isValid());
        const std::string dir = m_dir.path().toStdString();
        setEnv("PULSE_SERVER", "unix:" + dir + "/native");
        setEnv("PULSE_RUNTIME_PATH", dir + "/runtime");
        setEnv("PULSE_STATE_PATH", dir + "/state");
        setEnv("PULSE_CLIENTCONFIG", dir + "/client.conf");
        // The engine's own choice, as a desktop session without an SDL driver set would make it.
        setEnv("SDL_AUDIODRIVER", std::nullopt);
        setEnv("TUNSEL_AUDIO", std::nullopt);
        writeFile(dir + "/client.conf", "autospawn = no\n");
        writeFile(dir + "/default.pa", "load-module module-null-sink sink_name=test rate=44100\n"
                                       "load-module module-native-protocol-unix socket="
                                           + dir + "/native auth-anonymous=1\n"
                                                   "set-default-sink test\n");
        startServer();
    }

    void TearDown() override
    {
        engine.reset();
        stopServer();
        while (!m_env.empty())
            m_env.pop_back(); // the last set is put back first
    }

    void setEnv(const char* name, std::optional<std::string> value)
    {
        m_env.push_back(std::make_unique<ScopedEnv>(name, std::move(value)));
    }

    static void writeFile(const std::string& path, const std::string& text)
    {
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.c_str());
    }

    void startServer()
    {
        const std::string dir = m_dir.path().toStdString();
        QDir().mkpath(m_dir.path() + "/runtime");
        QFile::setPermissions(m_dir.path() + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const std::string config = dir + "/default.pa", log = dir + "/server.log";
        m_server = ::fork();
        ASSERT_GE(m_server, 0);
        if (m_server == 0) {
            std::freopen(log.c_str(), "a", stdout);
            std::freopen(log.c_str(), "a", stderr);
            ::execlp("pulseaudio", "pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "--system=false",
                     "--use-pid-file=no", "-n", "-F", config.c_str(), "--log-target=stderr", nullptr);
            ::_exit(127);
        }
        for (int i = 0; i < 100 && !pactl("info"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        QFile serverLog(QString::fromStdString(log));
        serverLog.open(QIODevice::ReadOnly);
        ASSERT_TRUE(pactl("info")) << "the private PulseAudio server did not answer: " << serverLog.readAll().toStdString();
        // A fresh null sink renders its whole latency ahead (two seconds of silence) and only then
        // notices that a stream wants less; a sound card's sink lowers it at once. A recorder that wants
        // little latency, and a wait until the sink has caught up, make this one behave as a card does.
        m_listener = ::fork();
        ASSERT_GE(m_listener, 0);
        if (m_listener == 0) {
            std::freopen("/dev/null", "w", stdout);
            ::execlp("parec", "parec", "--raw", "-d", "test.monitor", "--latency-msec=10", nullptr);
            ::_exit(127);
        }
        for (int i = 0; i < 60 && sinkLatencyUs() > 200'000; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_LE(sinkLatencyUs(), 200'000) << pactl("list sinks").value_or("");
    }

    // What the null sink has rendered ahead of now.
    static long long sinkLatencyUs()
    {
        const std::string sinks = pactl("list sinks").value_or("");
        const size_t at = sinks.find("Latency: ");
        return at == std::string::npos ? -1 : std::atoll(sinks.c_str() + at + 9);
    }

    void stopServer()
    {
        for (pid_t* process : {&m_listener, &m_server}) {
            if (*process <= 0)
                continue;
            ::kill(*process, SIGKILL);
            ::waitpid(*process, nullptr, 0);
            *process = 0;
        }
    }

    // A stopped server takes connections and says nothing, as a hung one does.
    void holdServer(bool held) { ::kill(m_server, held ? SIGSTOP : SIGCONT); }

    // A command's standard output; nothing when it failed.
    static std::optional<std::string> run(const std::string& command)
    {
        FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
        if (!pipe)
            return std::nullopt;
        std::string out;
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            out.append(buffer, n);
        return ::pclose(pipe) == 0 ? std::optional(out) : std::nullopt;
    }
    static std::optional<std::string> pactl(const std::string& arguments) { return run("pactl " + arguments); }

    // The player's stream as the server lists it.
    static QString sinkInputs() { return QString::fromStdString(pactl("list sink-inputs").value_or("")); }

    // RMS of the sink's monitor over ms of what plays now.
    static double recordedLevel(int ms)
    {
        // timeout ends parec with a status of its own: what it recorded is what counts.
        FILE* pipe = ::popen(("timeout " + std::to_string(ms / 1000.0) + " parec --raw -d test.monitor --format=float32le"
                              " --rate=44100 --channels=2 --latency-msec=20 2>/dev/null").c_str(), "r");
        if (!pipe)
            return -1;
        std::vector<float> samples;
        float buffer[4096];
        for (size_t n; (n = std::fread(buffer, sizeof(float), 4096, pipe)) > 0;)
            samples.insert(samples.end(), buffer, buffer + n);
        ::pclose(pipe);
        double sum = 0;
        for (float v : samples)
            sum += double(v) * v;
        return samples.empty() ? 0.0 : std::sqrt(sum / double(samples.size()));
    }

    // A track whose every sample names its frame (modulo 30000).
    std::string ramp()
    {
        const auto path = m_files / "ramp.flac";
        if (!std::filesystem::exists(path))
            fixtures::writeFlac(path, 20 * kRate, kRate, 2, 16, [](long long i, int) { return double(i % 30000) / 32768.0; });
        return path.string();
    }

    // From the first sound on, seconds of a recorded ramp are one unbroken run: no gap, no jump,
    // nothing twice.
    static void expectUnbrokenRamp(const std::vector<float>& left, int seconds)
    {
        size_t at = 0;
        while (at < left.size() && left[at] == 0.0f)
            ++at;
        ASSERT_LT(at + size_t(seconds) * kRate, left.size()) << seconds << " s of the track were recorded";
        long long breaks = 0, firstBreak = -1;
        const size_t end = at + size_t(seconds) * kRate;
        for (size_t i = at + 1; i < end; ++i) {
            const long long was = std::lround(left[i - 1] * 32768.0), is = std::lround(left[i] * 32768.0);
            if (is != (was + 1) % 30000 && breaks++ == 0)
                firstBreak = (long long)(i - at);
        }
        EXPECT_EQ(breaks, 0) << "the first at frame " << firstBreak << " of the recording";
    }

    std::string tone(double seconds)
    {
        const auto path = m_files / "tone.flac";
        if (!std::filesystem::exists(path))
            fixtures::writeFlac(path, std::llround(seconds * kRate), kRate, 2, 16, fixtures::sine(440, kRate));
        return path.string();
    }

    void openEngine()
    {
        engine = Engine::open(-1, kRate, Engine::kDefaultBufferMs, [this](const std::string& trouble) {
            std::lock_guard lock(m_troublesMutex);
            m_troubles.push_back(trouble);
        });
        ASSERT_NE(engine, nullptr);
    }
    std::vector<std::string> troubles()
    {
        std::lock_guard lock(m_troublesMutex);
        return m_troubles;
    }
    // What the player reported and the server lists, for a failure's message.
    std::string story()
    {
        std::string told = "the player said:\n";
        for (const std::string& trouble : troubles())
            told += "  " + trouble + "\n";
        return told + "the server lists:\n" + sinkInputs().toStdString();
    }

    std::unique_ptr<Engine> engine;

    fixtures::TempDir m_files;

private:
    QTemporaryDir m_dir;
    std::vector<std::unique_ptr<ScopedEnv>> m_env;
    pid_t m_server = 0;
    pid_t m_listener = 0;
    std::mutex m_troublesMutex;
    std::vector<std::string> m_troubles;
};

// With a server answering and nothing chosen, the engine plays on the server, says so, and the
// stream carries what desktop mixers show.
TEST_F(SoundServerTest, TheServerIsTheDefaultAndItsStreamSaysWhatPlays)
{
    openEngine();
    EXPECT_NE(engine->outputChoice().find("PulseAudio"), std::string::npos) << engine->outputChoice();
    EXPECT_NE(engine->outputChoice().find("a sound server was found"), std::string::npos) << engine->outputChoice();

    const Handle stream = engine->createStream(tone(10));
    ASSERT_NE(stream, 0u);
    ASSERT_TRUE(engine->play(stream));
    engine->setMediaName("tone.flac");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_NEAR(recordedLevel(500), 0.354, 0.05); // the tone's RMS at full volume
    const QString listed = sinkInputs();
    for (const char* property : {"application.name = \"Tunsel\"", "media.role = \"music\"",
                                 "application.icon_name = \"tunsel\"", "media.name = \"tone.flac\""})
        EXPECT_TRUE(listed.contains(property)) << property << " in\n" << listed.toStdString();
    EXPECT_TRUE(troubles().empty());
}

// A change is heard within the server's buffer, and the time reported follows what is heard.
TEST_F(SoundServerTest, AVolumeChangeIsHeardAtOnceAndTheTimeIsWhatIsHeard)
{
    openEngine();
    const Handle stream = engine->createStream(tone(10));
    ASSERT_TRUE(engine->play(stream));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    engine->setVolume(stream, 0.0f);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_LT(recordedLevel(300), 0.01);
    const auto started = std::chrono::steady_clock::now();
    const double before = engine->bytesToSeconds(stream, engine->position(stream));
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const double after = engine->bytesToSeconds(stream, engine->position(stream));
    EXPECT_NEAR(after - before, elapsed, 0.05);
}

// The server holds seconds of sound, and what it holds is written again for every change: a volume
// step, a Pause and a Play are each heard within a tenth of a second of being made.
TEST_F(SoundServerTest, ChangesAreHeardWithinATenthOfASecondThoughTheServerHoldsSeconds)
{
    openEngine();
    const Handle stream = engine->createStream(tone(60));
    ASSERT_TRUE(engine->play(stream));
    std::this_thread::sleep_for(std::chrono::milliseconds(2500)); // the server's queue is full by now
    EXPECT_GT(engine->outputLatencyFrames(), kRate) << "the server holds more than a second";
    Recording recording;
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const struct {
        const char* change;
        std::function<void()> make;
        std::function<bool(double)> heard;
    } changes[] = {
        {"volume to a quarter", [&] { engine->setVolume(stream, 0.25f); }, [](double level) { return level < 0.15; }},
        {"pause", [&] { engine->pause(stream); }, [](double level) { return level < 0.01; }},
        {"play", [&] { engine->play(stream); }, [](double level) { return level > 0.05; }},
    };
    for (const auto& c : changes) {
        const auto madeAt = std::chrono::steady_clock::now();
        c.make();
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        const auto delay = recording.heardAfter(madeAt, c.heard);
        EXPECT_GE(delay.count(), 0) << c.change << " was never heard";
        EXPECT_LT(delay.count(), 100) << c.change;
    }
}

// Writing again what the server holds leaves no gap and plays nothing twice: a track whose every
// sample names its frame, given a change that alters nothing every tenth of a second, is recorded as
// one unbroken run.
TEST_F(SoundServerTest, WritingTheQueueAgainLeavesNoGapAndPlaysNothingTwice)
{
    openEngine();
    const Handle stream = engine->createStream(ramp());
    Recording recording;
    ASSERT_TRUE(engine->play(stream));
    for (int i = 0; i < 40; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        engine->setVolume(stream, 1.0f);
    }
    recording.stop();
    expectUnbrokenRamp(recording.left(), 3);
}

// Nothing playing for a while: the stream is corked, so neither side wakes for it; the next play
// takes it back.
TEST_F(SoundServerTest, AnIdleStreamIsCorkedAndPlayTakesItBack)
{
    openEngine();
    const Handle stream = engine->createStream(tone(10));
    ASSERT_TRUE(engine->play(stream));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(sinkInputs().contains("Corked: no"));
    engine->pause(stream);
    std::this_thread::sleep_for(std::chrono::milliseconds(3600));
    EXPECT_TRUE(sinkInputs().contains("Corked: yes")) << sinkInputs().toStdString();
    ASSERT_TRUE(engine->play(stream));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(sinkInputs().contains("Corked: no"));
    EXPECT_GT(recordedLevel(300), 0.3);
}

// The server goes away mid-track: it is reported, no call hangs, and once a server answers again the
// track plays on by itself; a play given while no server answers is taken, and sounds then too.
TEST_F(SoundServerTest, AServerThatGoesAwayIsReportedAndPlayingGoesOnOnceOneAnswers)
{
    openEngine();
    const Handle first = engine->createStream(tone(60));
    ASSERT_TRUE(engine->play(first));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stopServer();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(troubles().size(), 1u);
    EXPECT_NE(troubles()[0].find("the sound server went away"), std::string::npos) << troubles()[0];
    const auto callsStarted = std::chrono::steady_clock::now();
    EXPECT_GE(engine->position(first), 0);
    EXPECT_TRUE(engine->setVolume(first, 1.0f));
    EXPECT_LT(std::chrono::steady_clock::now() - callsStarted, std::chrono::milliseconds(500));

    startServer();
    const auto soundsAgain = [this] {
        for (int i = 0; i < 40 && !sinkInputs().contains("application.name = \"Tunsel\""); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return recordedLevel(300);
    };
    EXPECT_GT(soundsAgain(), 0.3) << "the track plays on";
    EXPECT_NE(troubles().back().find("connected to the sound server again"), std::string::npos) << troubles().back();

    EXPECT_TRUE(engine->stop(first));
    EXPECT_TRUE(engine->freeStream(first));
    stopServer();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const Handle second = engine->createStream(tone(60));
    const auto playGiven = std::chrono::steady_clock::now();
    EXPECT_TRUE(engine->play(second)); // taken while no server answers, without waiting for one
    EXPECT_LT(std::chrono::steady_clock::now() - playGiven, std::chrono::milliseconds(500));
    startServer();
    EXPECT_GT(soundsAgain(), 0.3) << "the play given meanwhile sounds";
}

// A server that takes the connection and says nothing at start (stopped, hung) is waited for in the
// background: start-up goes on, and what plays sounds once the server answers, from its start and
// without a gap, though the server then asks for its whole buffer at once.
TEST_F(SoundServerTest, AServerThatDoesNotAnswerAtStartIsWaitedForInTheBackground)
{
    holdServer(true);
    const auto opening = std::chrono::steady_clock::now();
    openEngine();
    EXPECT_LT(std::chrono::steady_clock::now() - opening, std::chrono::seconds(3));
    EXPECT_NE(engine->outputChoice().find("PulseAudio"), std::string::npos) << engine->outputChoice();
    const Handle stream = engine->createStream(ramp());
    EXPECT_TRUE(engine->play(stream));
    holdServer(false);
    Recording recording;
    for (int i = 0; i < 40 && !sinkInputs().contains("Corked: no"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    recording.stop();
    expectUnbrokenRamp(recording.left(), 2);
    ASSERT_FALSE(troubles().empty());
    EXPECT_NE(troubles().front().find("did not answer"), std::string::npos) << story();
}

// Chosen by hand: SDL even with a server answering; and a driver chosen for SDL chooses SDL.
TEST_F(SoundServerTest, TheChoiceCanBeMadeByHand)
{
    {
        ScopedEnv sdl("TUNSEL_AUDIO", "sdl");
        ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
        openEngine();
        EXPECT_NE(engine->outputChoice().find("SDL"), std::string::npos) << engine->outputChoice();
        EXPECT_NE(engine->outputChoice().find("TUNSEL_AUDIO=sdl"), std::string::npos) << engine->outputChoice();
        engine.reset();
    }
    {
        ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
        openEngine();
        EXPECT_NE(engine->outputChoice().find("SDL_AUDIODRIVER"), std::string::npos) << engine->outputChoice();
        engine.reset();
    }
    {
        ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
        ScopedEnv pulse("TUNSEL_AUDIO", "pulse");
        openEngine();
        EXPECT_NE(engine->outputChoice().find("PulseAudio"), std::string::npos) << engine->outputChoice();
    }
}

} // namespace
