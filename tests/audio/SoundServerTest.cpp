// The engine on real sound servers: a private PulseAudio, and a private PipeWire with its PulseAudio
// server, each with a null sink, started here and recorded through the sink's monitor. Every wait is
// for the condition itself, with a deadline generous enough for the slowest build; what is bounded is
// what the recording measures: when a change was heard.
#include "support/AudioFixtures.h"
#include "support/RealTime.h"

#include "audio/Engine.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

using audio::Engine;
using audio::Handle;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRate = 44100;
// What the recording may show between a change and its being heard: the rewrite's margin, a block,
// the server's and the recorder's own latencies. Asserted in the plain build (RealTime.h).
constexpr auto kHeardWithin = 100ms;

// A change was heard, and, where time is measured, soon enough.
void expectHeardWithin(std::chrono::milliseconds delay, std::chrono::milliseconds bound)
{
    if (realtime::kBoundsOnTime) {
        EXPECT_LT(delay, bound) << "heard after " << delay.count() << " ms";
    }
}

// Polls until done() holds or the deadline passes; true when it held.
template <typename Done>
bool waitUntil(Done&& done, std::chrono::milliseconds deadline = 15s)
{
    const auto until = Clock::now() + deadline;
    while (!done()) {
        if (Clock::now() > until)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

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

// A command's standard output; nothing when it failed.
std::optional<std::string> run(const std::string& command)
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
std::optional<std::string> pactl(const std::string& arguments) { return run("pactl " + arguments); }

// Every thread's stack, for a failure's message: what the engine's threads were doing at a deadline
// that passed (tunsel-pulse runs the server's main loop, where a server's loss is noticed).
std::string threadStacks()
{
    ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY);
    return "every thread's stack:\n"
           + run("gdb -p " + std::to_string(::getpid()) + " -batch -nx -ex 'thread apply all bt 30'")
                 .value_or("(gdb could not attach)");
}

// The player's stream as the server lists it.
std::string sinkInputs() { return pactl("list sink-inputs").value_or(""); }

pid_t spawn(const std::vector<std::string>& command, const std::string& log,
            const std::vector<std::pair<std::string, std::string>>& env = {})
{
    std::fflush(nullptr); // what this process has yet to print is not printed by the child as well
    const pid_t pid = ::fork();
    if (pid == 0) {
        // A child whose log cannot be opened ends as one that could not start: its output would be lost.
        if (!std::freopen(log.c_str(), "a", stdout) || !std::freopen(log.c_str(), "a", stderr))
            ::_exit(127);
        for (const auto& [name, value] : env)
            ::setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> argv;
        for (const std::string& a : command)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

void kill(pid_t& pid)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = 0;
}

// The sink's monitor, recorded in the background: every frame, and when each piece arrived. A sink of
// four channels carries the player's sound on its front pair and a baseline's on its rear pair, both
// recorded by the one recorder, so that what the server does to every stream shows in both alike.
class Recording {
public:
    explicit Recording(const std::string& monitor, int channels = 2)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        std::fflush(nullptr);
        m_recorder = ::fork();
        if (m_recorder == 0) {
            ::dup2(fds[1], STDOUT_FILENO);
            ::close(fds[0]);
            ::close(fds[1]);
            const std::string count = "--channels=" + std::to_string(channels);
            const char* map = channels == 4 ? "--channel-map=front-left,front-right,rear-left,rear-right"
                                            : "--channel-map=front-left,front-right";
            ::execlp("parec", "parec", "--raw", "-d", monitor.c_str(), "--format=float32le", "--rate=44100",
                     count.c_str(), map, "--latency-msec=10", nullptr);
            ::_exit(127);
        }
        ::close(fds[1]);
        m_thread = std::thread([this, in = fds[0], channels] {
            const size_t frameBytes = size_t(channels) * sizeof(float);
            float buffer[4096];
            size_t carried = 0; // bytes of a frame cut by the pipe, kept for the next read
            for (ssize_t n; (n = ::read(in, reinterpret_cast<char*>(buffer) + carried, sizeof buffer - carried)) > 0;) {
                const size_t bytes = carried + size_t(n);
                const size_t frames = bytes / frameBytes;
                const auto now = Clock::now();
                std::lock_guard lock(m_mutex);
                for (size_t f = 0; f < frames; ++f) {
                    const float* frame = buffer + f * size_t(channels);
                    m_stereo.insert(m_stereo.end(), frame, frame + 2);
                    if (channels == 4)
                        m_baseline.insert(m_baseline.end(), frame + 2, frame + 4);
                }
                m_arrivals.push_back({m_stereo.size() / 2, now});
                carried = bytes - frames * frameBytes;
                std::memmove(buffer, reinterpret_cast<char*>(buffer) + frames * frameBytes, carried);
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

    std::vector<float> stereo()
    {
        std::lock_guard lock(m_mutex);
        return m_stereo;
    }
    // The rear pair of a four-channel recording, frame for frame beside stereo(); empty otherwise.
    std::vector<float> baseline()
    {
        std::lock_guard lock(m_mutex);
        return m_baseline;
    }

    // The moment the frame at was heard: as long before its piece arrived as the rest of the piece lasts.
    std::optional<Clock::time_point> heardAt(size_t at)
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [end, arrived] : m_arrivals) {
            if (at < end)
                return arrived - std::chrono::microseconds((end - at) * 1'000'000 / kRate);
        }
        return std::nullopt;
    }

    // The frame heard at a moment, once the recording reaches past it.
    std::optional<size_t> frameAt(Clock::time_point when)
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [end, arrived] : m_arrivals) {
            if (arrived >= when) {
                const auto early = std::chrono::duration_cast<std::chrono::microseconds>(arrived - when).count();
                const auto back = size_t(early * kRate / 1'000'000);
                return end > back ? end - back : 0;
            }
        }
        return std::nullopt;
    }

    // 10 ms of the recording: the level of its left channel, and the first sample of its right.
    struct Window {
        double level;
        float right;
    };

    // How long after since the first 10 ms came that meets heard (a Window, or the level alone).
    template <typename Heard>
    std::optional<std::chrono::milliseconds> heardAfter(Clock::time_point since, Heard&& heard)
    {
        std::lock_guard lock(m_mutex);
        constexpr size_t kWindow = kRate / 100;
        size_t chunkStart = 0;
        for (const auto& [end, arrived] : m_arrivals) {
            for (size_t at = chunkStart; at + kWindow <= end; at += kWindow) {
                const auto when = arrived - std::chrono::microseconds((end - at) * 1'000'000 / kRate);
                if (when < since)
                    continue;
                double sum = 0;
                for (size_t i = at; i < at + kWindow; ++i)
                    sum += double(m_stereo[2 * i]) * m_stereo[2 * i];
                const Window window {std::sqrt(sum / kWindow), m_stereo[2 * at + 1]};
                bool met = false;
                if constexpr (std::is_invocable_v<Heard, Window>)
                    met = heard(window);
                else
                    met = heard(window.level);
                if (met)
                    return std::chrono::duration_cast<std::chrono::milliseconds>(when - since);
            }
            chunkStart = end;
        }
        return std::nullopt;
    }

    // Waits until heardAfter finds it.
    template <typename Heard>
    std::optional<std::chrono::milliseconds> waitHeard(Clock::time_point since, Heard&& heard,
                                                       std::chrono::milliseconds deadline = 15s)
    {
        std::optional<std::chrono::milliseconds> after;
        waitUntil([&] { return (after = heardAfter(since, heard)).has_value(); }, deadline);
        return after;
    }

    // Waits until the recording reaches a moment.
    bool waitPast(Clock::time_point when)
    {
        return waitUntil([&] {
            std::lock_guard lock(m_mutex);
            return !m_arrivals.empty() && m_arrivals.back().second > when;
        });
    }

private:
    pid_t m_recorder = 0;
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<float> m_stereo;
    std::vector<float> m_baseline;
    std::vector<std::pair<size_t, Clock::time_point>> m_arrivals;
};

// A track whose every frame names itself: the left channel counts to 30000, the right counts the
// rounds.
long long rampFrame(float left, float right) { return std::lround(right * 32768.0) * 30000 + std::lround(left * 32768.0); }

enum class Server { PulseAudio, PipeWire };

std::string nameOf(Server server) { return server == Server::PulseAudio ? "PulseAudio" : "PipeWire"; }

class SoundServerTest : public ::testing::TestWithParam<Server> {
protected:
    void SetUp() override
    {
        std::vector<const char*> tools = {"pactl", "parec"};
        tools.push_back(GetParam() == Server::PulseAudio ? "pulseaudio" : "pipewire-pulse");
        if (GetParam() == Server::PipeWire) {
            tools.push_back("wireplumber");
            tools.push_back("dbus-daemon");
        }
        for (const char* tool : tools) {
            if (QStandardPaths::findExecutable(tool).isEmpty())
                GTEST_SKIP() << "needs " << tool << " (scripts/setup installs it)";
        }
        ASSERT_TRUE(m_dir.isValid());
        const std::string dir = m_dir.path().toStdString();
        setEnv("PULSE_SERVER", "unix:" + dir + "/pulse/native");
        setEnv("PULSE_RUNTIME_PATH", dir + "/pulse");
        setEnv("PULSE_STATE_PATH", dir + "/state");
        setEnv("PULSE_CLIENTCONFIG", dir + "/client.conf");
        // The engine's own choice, as a desktop session without an SDL driver set would make it.
        setEnv("SDL_AUDIODRIVER", std::nullopt);
        setEnv("TUNSEL_AUDIO", std::nullopt);
        writeFile(dir + "/client.conf", "autospawn = no\n");
        writeFile(dir + "/default.pa", "load-module module-null-sink sink_name=test rate=44100\n"
                                       "load-module module-native-protocol-unix socket="
                                           + dir + "/pulse/native auth-anonymous=1\n"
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

    std::string monitor() const { return GetParam() == Server::PulseAudio ? "test.monitor" : "quad.monitor"; }
    // PipeWire's sink has four channels: the player's on the front pair, the baseline's on the rear.
    int sinkChannels() const { return GetParam() == Server::PipeWire ? 4 : 2; }

    void startServer()
    {
        const std::string dir = m_dir.path().toStdString();
        QDir().mkpath(m_dir.path() + "/pulse");
        QFile::setPermissions(m_dir.path() + "/pulse", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const std::string log = dir + "/server.log";
        if (GetParam() == Server::PulseAudio) {
            m_servers.push_back(spawn({"pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "--system=false",
                                       "--use-pid-file=no", "-n", "-F", dir + "/default.pa", "--log-target=stderr"},
                                      log));
        } else {
            // PipeWire with WirePlumber, which makes a null sink where there is no sound card, and its
            // PulseAudio server; all on a session bus of their own.
            const std::string runtime = dir + "/pipewire";
            QDir().mkpath(QString::fromStdString(runtime));
            // At the engine's rate, so that nothing is resampled and a recorded frame is the frame played.
            QDir().mkpath(m_dir.path() + "/.config/pipewire/pipewire.conf.d");
            writeFile(dir + "/.config/pipewire/pipewire.conf.d/rate.conf",
                      "context.properties = { default.clock.rate = 44100 default.clock.allowed-rates = [ 44100 ] }\n");
            // A stereo stream stays on the pair it names, so that the baseline's rear pair is its own.
            QDir().mkpath(m_dir.path() + "/.config/pipewire/pipewire-pulse.conf.d");
            writeFile(dir + "/.config/pipewire/pipewire-pulse.conf.d/upmix.conf",
                      "stream.properties = { channelmix.upmix = false }\n");
            QFile::setPermissions(QString::fromStdString(runtime), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            const std::string bus = "unix:path=" + dir + "/bus";
            // Sockets left by servers stopped before are not the new ones.
            QFile::remove(QString::fromStdString(dir + "/bus"));
            QFile::remove(QString::fromStdString(runtime + "/pipewire-0"));
            m_servers.push_back(spawn({"dbus-daemon", "--session", "--nofork", "--address=" + bus}, log));
            ASSERT_TRUE(waitUntil([&] { return QFile::exists(QString::fromStdString(dir + "/bus")); }));
            const std::vector<std::pair<std::string, std::string>> env = {
                {"XDG_RUNTIME_DIR", runtime}, {"DBUS_SESSION_BUS_ADDRESS", bus}, {"PIPEWIRE_LOG_SYSTEMD", "false"},
                {"HOME", dir}};
            m_servers.push_back(spawn({"pipewire"}, log, env));
            ASSERT_TRUE(waitUntil([&] { return QFile::exists(QString::fromStdString(runtime + "/pipewire-0")); }));
            m_servers.push_back(spawn({"wireplumber"}, log, env));
            m_servers.push_back(spawn({"pipewire-pulse"}, log, env));
        }
        QFile serverLog(QString::fromStdString(log));
        const auto logText = [&] {
            serverLog.open(QIODevice::ReadOnly);
            return serverLog.readAll().toStdString();
        };
        ASSERT_TRUE(waitUntil([] { return pactl("info").has_value(); })) << "the server did not answer: " << logText();
        ASSERT_TRUE(waitUntil([] { return !pactl("list short sinks").value_or("").empty(); }))
            << "the server made no sink: " << logText();
        if (GetParam() == Server::PipeWire) {
            // PipeWire here now and then leaves a quantum out of every stream it mixes at that moment.
            // A baseline, a ramp that pacat plays on the rear pair of the same sink, tells those losses
            // from the player's own faults (expectUnbrokenRamp).
            ASSERT_TRUE(pactl("load-module module-null-sink sink_name=quad channels=4 rate=44100 "
                              "channel_map=front-left,front-right,rear-left,rear-right")
                            .has_value())
                << logText();
            ASSERT_TRUE(pactl("set-default-sink quad").has_value());
            ASSERT_TRUE(waitUntil([] { return pactl("list short sinks").value_or("").find("auto_null") == std::string::npos; }))
                << pactl("list short sinks").value_or("");
            m_baselinePlayer = spawn({"pacat", "--raw", "--format=float32le", "--rate=44100", "--channels=2",
                                      "--channel-map=rear-left,rear-right", "-d", "quad", rawRamp()},
                                     dir + "/baseline.log");
        }
        // A fresh null sink renders its whole latency ahead (two seconds of silence) and only then
        // notices that a stream wants less; a sound card's sink lowers it at once. A recorder that wants
        // little latency, and a wait until the sink has caught up, make it behave as a card does.
        m_listener = spawn({"parec", "--raw", "-d", monitor(), "--latency-msec=10"}, "/dev/null");
        ASSERT_TRUE(waitUntil([] {
            const long long latency = sinkLatencyUs();
            return latency >= 0 && latency <= 200'000;
        })) << pactl("list sinks").value_or("");
    }

    // What the sink has rendered ahead of now.
    static long long sinkLatencyUs()
    {
        const std::string sinks = pactl("list sinks").value_or("");
        const size_t at = sinks.find("Latency: ");
        return at == std::string::npos ? -1 : std::atoll(sinks.c_str() + at + 9);
    }

    void stopServer()
    {
        kill(m_baselinePlayer);
        kill(m_listener);
        while (!m_servers.empty()) {
            kill(m_servers.back());
            m_servers.pop_back();
        }
    }

    // A stopped server takes connections and says nothing, as a hung one does.
    void holdServer(bool held) { ::kill(m_servers.back(), held ? SIGSTOP : SIGCONT); }

    std::string ramp()
    {
        const auto path = m_files / "ramp.flac";
        if (!std::filesystem::exists(path)) {
            fixtures::writeFlac(path, 40 * kRate, kRate, 2, 16, [](long long i, int channel) {
                return double(channel == 0 ? i % 30000 : i / 30000) / 32768.0;
            });
        }
        return path.string();
    }

    // The same ramp as raw 32-bit float stereo, for pacat: a minute of it.
    std::string rawRamp()
    {
        const auto path = m_files / "ramp.raw";
        if (!std::filesystem::exists(path)) {
            std::vector<float> frames(size_t(60 * kRate) * 2);
            for (size_t i = 0; i < frames.size() / 2; ++i) {
                frames[2 * i] = float(double(i % 30000) / 32768.0);
                frames[2 * i + 1] = float(double(i / 30000) / 32768.0);
            }
            QFile file(QString::fromStdString(path.string()));
            const qint64 bytes = qint64(frames.size() * sizeof(float));
            if (!file.open(QIODevice::WriteOnly) || file.write(reinterpret_cast<const char*>(frames.data()), bytes) != bytes)
                ADD_FAILURE() << "cannot write " << path;
        }
        return path.string();
    }

    // A tone on the left, for levels; on the right, which 64 frames of the track are playing.
    std::string taggedTone()
    {
        const auto path = m_files / "tagged.flac";
        if (!std::filesystem::exists(path)) {
            fixtures::writeFlac(path, 40 * kRate, kRate, 2, 16, [](long long i, int channel) {
                return channel == 0 ? 0.5 * std::sin(2 * M_PI * 440 * double(i) / kRate) : double(i / 64) / 32768.0;
            });
        }
        return path.string();
    }
    static double taggedSeconds(float right) { return double(std::lround(right * 32768.0) * 64) / kRate; }

    std::string tone()
    {
        const auto path = m_files / "tone.flac";
        if (!std::filesystem::exists(path))
            fixtures::writeFlac(path, 60LL * kRate, kRate, 2, 16, fixtures::sine(440, kRate));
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
        return told + "the server lists:\n" + sinkInputs();
    }

    double positionSeconds(Handle stream) { return engine->bytesToSeconds(stream, engine->position(stream)); }

    // From the first frame of the track on, seconds of a recorded ramp are one unbroken run: no gap, no
    // jump, nothing twice. Under the sanitizers silence may come between two frames (a build that slow
    // may fall behind the server), but every frame still comes once and in order.
    //
    // PipeWire here now and then leaves a quantum (256 frames) out of every stream it mixes at that
    // moment: silence in its place, silence put in, a quantum skipped, a few of them in a row. Such a
    // break in the player's ramp is the server's only where the baseline's ramp, recorded in the same
    // frames of the same recording, breaks within a few quanta of it; any other break fails.
    void expectUnbrokenRamp(const std::vector<float>& stereo, const std::vector<float>& baseline, double seconds)
    {
        constexpr long long kQuantum = 256;
        constexpr long long kNear = 4 * kQuantum; // the two streams' breaks lie this close, bursts included
        constexpr int kServerLossesAtMost = 6;
        const auto frameOf = [](const std::vector<float>& v, size_t i) { return rampFrame(v[2 * i], v[2 * i + 1]); };
        const auto silentIn = [](const std::vector<float>& v, size_t i) { return v[2 * i] == 0.0f && v[2 * i + 1] == 0.0f; };
        const auto frame = [&](size_t i) { return frameOf(stereo, i); };
        const auto silent = [&](size_t i) { return silentIn(stereo, i); };
        size_t at = 0;
        while (2 * at + 1 < stereo.size() && silent(at))
            ++at;
        const size_t end = at + size_t(seconds * kRate);
        ASSERT_LT(2 * end + 2 * kNear, stereo.size()) << seconds << " s of the track were recorded";

        // Where the baseline breaks, from its first sound on.
        std::vector<size_t> baselineBreaks;
        if (!baseline.empty()) {
            ASSERT_EQ(baseline.size(), stereo.size());
            size_t from = 0;
            while (2 * from + 1 < baseline.size() && silentIn(baseline, from))
                ++from;
            for (size_t i = from + 1; i < end + size_t(kNear) && 2 * i + 1 < baseline.size(); ++i) {
                if (frameOf(baseline, i) != frameOf(baseline, i - 1) + 1)
                    baselineBreaks.push_back(i);
            }
        }
        const auto baselineBreaksNear = [&](size_t i) {
            return std::any_of(baselineBreaks.begin(), baselineBreaks.end(),
                               [&](size_t b) { return std::llabs((long long)b - (long long)i) <= kNear; });
        };
        // Where the ramp runs on after a break at i: a frame past was that the next 16 follow.
        const auto resumesAt = [&](size_t i, long long was) {
            for (size_t j = i; j <= i + size_t(3 * kQuantum); ++j) {
                bool runs = frame(j) > was;
                for (size_t k = j + 1; runs && k <= j + 16; ++k)
                    runs = frame(k) == frame(k - 1) + 1;
                if (runs)
                    return j;
            }
            return size_t(0);
        };
        long long breaks = 0, firstBreak = -1, trackFrame = -1, next = -1;
        int serverLosses = 0;
        long long was = frame(at);
        for (size_t i = at + 1; i < end; ++i) {
            if (!realtime::kBoundsOnTime && silent(i))
                continue;
            if (frame(i) == was + 1) {
                was = frame(i);
                continue;
            }
            const size_t resumed = baselineBreaksNear(i) ? resumesAt(i, was) : 0;
            const long long offTime = resumed ? frame(resumed) - (was + 1 + (long long)(resumed - i)) : 0;
            if (resumed && std::llabs(offTime) <= 2 * kQuantum && serverLosses < kServerLossesAtMost) {
                ++serverLosses;
                i = resumed;
                was = frame(i);
                continue;
            }
            if (breaks++ == 0) {
                firstBreak = (long long)(i - at);
                trackFrame = was;
                next = frame(i);
            }
            was = frame(i);
        }
        EXPECT_EQ(breaks, 0) << "the first at frame " << firstBreak << " of the recording: frame " << next
                             << " after frame " << trackFrame << " of the track; the baseline broke "
                             << baselineBreaks.size() << " time(s); " << story();
        if (serverLosses > 0)
            std::printf("the server left out a quantum %d time(s), the baseline's too\n", serverLosses);
    }

    std::unique_ptr<Engine> engine;
    fixtures::TempDir m_files;

private:
    QTemporaryDir m_dir;
    std::vector<std::unique_ptr<ScopedEnv>> m_env;
    std::vector<pid_t> m_servers; // started in this order, the sound server last
    pid_t m_listener = 0;
    pid_t m_baselinePlayer = 0;
    std::mutex m_troublesMutex;
    std::vector<std::string> m_troubles;
};

// With a server answering and nothing chosen, the engine plays on the server, says so, and the
// stream carries what desktop mixers show.
TEST_P(SoundServerTest, TheServerIsTheDefaultAndItsStreamSaysWhatPlays)
{
    openEngine();
    EXPECT_NE(engine->outputChoice().find("PulseAudio"), std::string::npos) << engine->outputChoice();
    EXPECT_NE(engine->outputChoice().find("a sound server was found"), std::string::npos) << engine->outputChoice();

    Recording recording(monitor(), sinkChannels());
    const Handle stream = engine->createStream(tone());
    ASSERT_NE(stream, 0u);
    const auto played = Clock::now();
    ASSERT_TRUE(engine->play(stream));
    engine->setMediaName("tone.flac");
    ASSERT_TRUE(recording.waitHeard(played, [](double level) { return level > 0.3; }));
    // The tone's RMS at full volume, over half a second.
    const auto later = Clock::now() + 600ms;
    ASSERT_TRUE(recording.waitPast(later));
    const auto from = recording.frameAt(later - 500ms), to = recording.frameAt(later);
    ASSERT_TRUE(from && to && *to > *from);
    const std::vector<float> stereo = recording.stereo();
    double sum = 0;
    for (size_t i = *from; i < *to; ++i)
        sum += double(stereo[2 * i]) * stereo[2 * i];
    EXPECT_NEAR(std::sqrt(sum / double(*to - *from)), 0.354, 0.02) << "the tone's level";
    for (const char* property : {"application.name = \"Tunsel\"", "media.role = \"music\"",
                                 "application.icon_name = \"tunsel\"", "media.name = \"tone.flac\""})
        EXPECT_TRUE(waitUntil([&] { return sinkInputs().find(property) != std::string::npos; }))
            << property << " in\n" << sinkInputs();
    EXPECT_TRUE(troubles().empty()) << story();
}

// The server holds seconds of sound, and what it holds is replaced for every change: from the first
// Play of a fresh start on, each change is heard within a tenth of a second of being made, and the
// time the engine reports is what is heard.
TEST_P(SoundServerTest, FromTheFirstPlayOnEveryChangeIsHeardAtOnceAndTheTimeIsWhatIsHeard)
{
    openEngine();
    Recording recording(monitor(), sinkChannels());
    const Handle stream = engine->createStream(taggedTone());
    ASSERT_NE(stream, 0u);
    std::this_thread::sleep_for(1500ms); // as the player waits before its first track
    const auto playing = [](Recording::Window w) { return w.level > 0.3; };
    const auto silent = [](Recording::Window w) { return w.level < 0.01; };
    // The frame heard when the engine is asked where it plays is the frame it says.
    const auto timeIsWhatIsHeard = [&](double expected) {
        const auto asked = Clock::now();
        const double said = positionSeconds(stream);
        ASSERT_TRUE(recording.waitPast(asked + 100ms));
        const auto frame = recording.frameAt(asked);
        ASSERT_TRUE(frame);
        const double heard = taggedSeconds(recording.stereo()[2 * *frame + 1]);
        if (realtime::kBoundsOnTime) {
            EXPECT_NEAR(said, heard, 0.03);
            EXPECT_NEAR(heard, expected, 0.1);
        } else {
            EXPECT_GE(heard, expected - 0.3) << "the change was heard before the time was asked";
        }
    };
    const struct {
        const char* change;
        std::chrono::milliseconds after; // the previous change
        std::function<void()> make;
        std::function<bool(Recording::Window)> heard;
        double heardSeconds; // where the track is heard 300 ms later, at full volume; -1: not checked
    } changes[] = {
        {"the first play", 0ms, [&] { engine->play(stream); }, playing, 0.3},
        {"volume to a quarter", 400ms, [&] { engine->setVolume(stream, 0.25f); },
         [](Recording::Window w) { return w.level < 0.2; }, -1},
        {"volume back", 400ms, [&] { engine->setVolume(stream, 1.0f); }, playing, -1},
        {"pause", 400ms, [&] { engine->pause(stream); }, silent, -1},
        {"play on", 400ms, [&] { engine->play(stream); }, playing, -1},
        {"a seek", 400ms, [&] { engine->setPosition(stream, engine->secondsToBytes(stream, 20.0)); },
         [](Recording::Window w) { return std::abs(taggedSeconds(w.right) - 20.0) < 0.05; }, 20.3},
        {"volume to nothing, the queue long full", 3000ms, [&] { engine->setVolume(stream, 0.0f); }, silent, -1},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.change);
        std::this_thread::sleep_for(c.after);
        const auto madeAt = Clock::now();
        c.make();
        const auto delay = recording.waitHeard(madeAt, c.heard);
        ASSERT_TRUE(delay) << "never heard; " << story();
        expectHeardWithin(*delay, kHeardWithin);
        std::printf("%s: heard after %lld ms\n", c.change, (long long)delay->count());
        if (c.heardSeconds >= 0) {
            std::this_thread::sleep_for(madeAt + 300ms - Clock::now());
            timeIsWhatIsHeard(c.heardSeconds);
        }
    }
}

// Replacing what the server holds leaves no gap and plays nothing twice: a track whose every frame
// names itself, given a change that alters nothing every tenth of a second, is recorded as one
// unbroken run.
TEST_P(SoundServerTest, ReplacingTheQueueLeavesNoGapAndPlaysNothingTwice)
{
    openEngine();
    const Handle stream = engine->createStream(ramp());
    Recording recording(monitor(), sinkChannels());
    ASSERT_TRUE(engine->play(stream));
    for (int i = 0; i < 40; ++i) {
        std::this_thread::sleep_for(100ms);
        engine->setVolume(stream, 1.0f);
    }
    ASSERT_TRUE(recording.waitPast(Clock::now() + 200ms));
    recording.stop();
    expectUnbrokenRamp(recording.stereo(), recording.baseline(), 3);
}

// Nothing playing for a while, the stream rests corked, so neither side wakes for it. Each Play after a
// rested Stop is heard at once, however many times.
TEST_P(SoundServerTest, APlayAfterARestedStopIsHeardAtOnce)
{
    openEngine();
    Recording recording(monitor(), sinkChannels());
    const Handle stream = engine->createStream(tone());
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const auto madeAt = Clock::now();
        ASSERT_TRUE(engine->play(stream));
        const auto delay = recording.waitHeard(madeAt, [](double level) { return level > 0.3; });
        ASSERT_TRUE(delay) << "never heard; " << story();
        expectHeardWithin(*delay, kHeardWithin);
        std::printf("round %d: heard after %lld ms\n", round, (long long)delay->count());
        EXPECT_TRUE(waitUntil([] { return sinkInputs().find("Corked: no") != std::string::npos; })) << story();
        engine->pause(stream);
        EXPECT_TRUE(waitUntil([] { return sinkInputs().find("Corked: yes") != std::string::npos; })) << story();
    }
}

// An engine that has played nothing rests as soon as the server's clock for it runs, moments after it
// opened; the first track, created and played after the player's wait, is heard at once.
TEST_P(SoundServerTest, AFirstPlayAfterTheOutputRestedIsHeardAtOnce)
{
    openEngine();
    Recording recording(monitor(), sinkChannels());
    ASSERT_TRUE(waitUntil([] { return sinkInputs().find("Corked: yes") != std::string::npos; })) << story();
    std::this_thread::sleep_for(1500ms); // as the player waits before its first track
    const Handle stream = engine->createStream(tone());
    const auto madeAt = Clock::now();
    ASSERT_TRUE(engine->play(stream));
    const auto delay = recording.waitHeard(madeAt, [](double level) { return level > 0.3; });
    ASSERT_TRUE(delay) << "never heard; " << story();
    expectHeardWithin(*delay, kHeardWithin);
}

// The server goes away mid-track and comes back seconds later: the loss is reported, no call hangs, the
// time shown stands still meanwhile, and the track plays on from what was last heard, without a gap.
TEST_P(SoundServerTest, AfterTheServerComesBackTheTrackPlaysOnFromWhatWasLastHeard)
{
    openEngine();
    const Handle stream = engine->createStream(ramp());
    auto before = std::make_unique<Recording>(monitor(), sinkChannels());
    const auto played = Clock::now();
    ASSERT_TRUE(engine->play(stream));
    ASSERT_TRUE(before->waitHeard(played + 1500ms, [](double) { return true; }));
    std::vector<double> positions {positionSeconds(stream)};
    stopServer();
    before->stop();
    const auto stereoBefore = before->stereo();
    ASSERT_GE(stereoBefore.size(), 2u);
    const long long lastHeard = rampFrame(stereoBefore[stereoBefore.size() - 2], stereoBefore.back());
    ASSERT_TRUE(waitUntil([&] { return !troubles().empty(); })) << "the loss was not reported; " << threadStacks();
    EXPECT_NE(troubles()[0].find("the sound server went away"), std::string::npos) << troubles()[0];
    const auto callsStarted = Clock::now();
    EXPECT_TRUE(engine->setVolume(stream, 1.0f));
    if (realtime::kBoundsOnTime) {
        EXPECT_LT(Clock::now() - callsStarted, 500ms);
    }
    for (int i = 0; i < 30; ++i) {
        positions.push_back(positionSeconds(stream));
        std::this_thread::sleep_for(100ms);
    }

    startServer();
    Recording after(monitor(), sinkChannels());
    ASSERT_TRUE(after.waitHeard(Clock::now(), [](double level) { return level > 0.01; })) << story();
    for (int i = 0; i < 20; ++i) {
        positions.push_back(positionSeconds(stream));
        std::this_thread::sleep_for(100ms);
    }
    after.stop();
    const auto stereo = after.stereo();
    size_t first = 0;
    while (2 * first + 1 < stereo.size() && stereo[2 * first] == 0.0f && stereo[2 * first + 1] == 0.0f)
        ++first;
    const long long resumed = rampFrame(stereo[2 * first], stereo[2 * first + 1]);
    // How near to it depends on how soon the loss was noticed: under the sanitizers, later.
    const double nearLastHeard = realtime::kBoundsOnTime ? 0.1 : 0.5;
    EXPECT_NEAR(double(resumed - lastHeard) / kRate, 0.0, nearLastHeard) << "resumed at " << double(resumed) / kRate
                                                                 << " s, last heard " << double(lastHeard) / kRate << " s";
    expectUnbrokenRamp(stereo, after.baseline(), 1.5);
    for (size_t i = 1; i < positions.size(); ++i)
        EXPECT_GE(positions[i], positions[i - 1] - 0.01) << "the time shown went back at " << i;
    EXPECT_LT(positions[30], double(lastHeard) / kRate + nearLastHeard) << "the time shown ran ahead while nothing was heard";
    EXPECT_NE(troubles().back().find("connected to the sound server again"), std::string::npos) << story();

    // A play given while no server answers is taken at once, and sounds once one does.
    EXPECT_TRUE(engine->stop(stream));
    EXPECT_TRUE(engine->freeStream(stream));
    stopServer();
    const Handle second = engine->createStream(tone());
    const auto playGiven = Clock::now();
    EXPECT_TRUE(engine->play(second));
    if (realtime::kBoundsOnTime) {
        EXPECT_LT(Clock::now() - playGiven, 500ms);
    }
    startServer();
    Recording again(monitor(), sinkChannels());
    EXPECT_TRUE(again.waitHeard(Clock::now(), [](double level) { return level > 0.3; })) << story();
}

// A server that takes the connection and says nothing at start (stopped, hung) is waited for in the
// background: start-up goes on, and what plays sounds once the server answers, as soon as any Play
// would, from its start and without a gap, though the server then asks for its whole buffer at once.
TEST_P(SoundServerTest, AServerThatDoesNotAnswerAtStartIsWaitedForInTheBackground)
{
    holdServer(true);
    const auto opening = Clock::now();
    openEngine();
    if (realtime::kBoundsOnTime) {
        EXPECT_LT(Clock::now() - opening, 3s);
    }
    EXPECT_NE(engine->outputChoice().find("PulseAudio"), std::string::npos) << engine->outputChoice();
    const Handle stream = engine->createStream(ramp());
    EXPECT_TRUE(engine->play(stream));
    const auto answered = Clock::now();
    holdServer(false);
    Recording recording(monitor(), sinkChannels());
    const auto delay = recording.waitHeard(answered, [](double level) { return level > 0.01; });
    ASSERT_TRUE(delay) << story();
    expectHeardWithin(*delay, 2 * kHeardWithin);
    std::printf("heard %lld ms after the server answered\n", (long long)delay->count());
    ASSERT_TRUE(recording.waitPast(Clock::now() + 2500ms));
    recording.stop();
    expectUnbrokenRamp(recording.stereo(), recording.baseline(), 2);
    ASSERT_FALSE(troubles().empty());
    EXPECT_NE(troubles().front().find("did not answer"), std::string::npos) << story();
}

// Chosen by hand: SDL even with a server answering; and a driver chosen for SDL chooses SDL.
TEST_P(SoundServerTest, TheChoiceCanBeMadeByHand)
{
    if (GetParam() == Server::PipeWire)
        GTEST_SKIP() << "the choice does not depend on the server";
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

INSTANTIATE_TEST_SUITE_P(Servers, SoundServerTest, ::testing::Values(Server::PulseAudio, Server::PipeWire),
                         [](const ::testing::TestParamInfo<Server>& info) { return nameOf(info.param); });

} // namespace
