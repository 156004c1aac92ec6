#include "support/AudioFixtures.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace {

constexpr int kRate = 44100;

// RMS of the left channel over 50 ms windows.
std::vector<double> envelope(const std::vector<float>& stereo)
{
    const size_t window = kRate / 20;
    std::vector<double> levels;
    for (size_t start = 0; (start + window) * 2 <= stereo.size(); start += window) {
        double sum = 0;
        for (size_t i = start; i < start + window; ++i)
            sum += double(stereo[2 * i]) * stereo[2 * i];
        levels.push_back(std::sqrt(sum / double(window)));
    }
    return levels;
}

// The built program, started with a six-second track under SDL's disk driver: what it writes is what
// a listener would hear, at real-time pace.
TEST(PlaybackEndToEndTest, CommandLineTrackIsHeardWithItsWaitAndItsFades)
{
    fixtures::TempDir dir;
    const auto track = dir / "tone.flac";
    ASSERT_TRUE(fixtures::writeFlac(track, 6LL * kRate, kRate, 2, 16, fixtures::sine(440, kRate, 0.5)));
    const auto capture = dir / "heard.raw";

    QProcess player;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(dir.path().string()));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("SDL_AUDIODRIVER", "disk");
    env.insert("SDL_DISKAUDIOFILE", QString::fromStdString(capture.string()));
    player.setProcessEnvironment(env);
    player.start(TUNSEL_BINARY, {QString::fromStdString(track.string())});
    ASSERT_TRUE(player.waitForStarted());
    // The wait before the track, the track, and a moment after it: the disk driver writes them at
    // real-time pace.
    const auto wanted = std::uintmax_t((1.5 + 6 + 1) * kRate) * 2 * sizeof(float);
    const auto written = [&] {
        std::error_code error;
        const auto size = std::filesystem::file_size(capture, error);
        return error ? 0 : size;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (written() < wanted && std::chrono::steady_clock::now() < deadline && player.state() == QProcess::Running)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    player.kill();
    player.waitForFinished();
    ASSERT_GE(written(), wanted) << "the player wrote too little within a minute";

    std::ifstream in(capture, std::ios::binary | std::ios::ate);
    std::vector<float> heard(size_t(in.tellg()) / sizeof(float));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(heard.data()), std::streamsize(heard.size() * sizeof(float)));
    const std::vector<double> level = envelope(heard);
    ASSERT_GT(level.size(), 160u) << "less than 8 s of sound was written";

    // The track starts after the player's 1500 ms wait: before it, silence.
    size_t start = 0;
    while (start < level.size() && level[start] < 1e-4)
        ++start;
    ASSERT_LT(start, level.size());
    EXPECT_GE(start, 30u) << "sound began before 1500 ms had passed";

    // Track time t (s) -> window index. Peak of a 0.5 sine at the slider's volume 0.5: RMS 0.177.
    const double full = 0.5 * 0.5 / std::sqrt(2.0);
    const auto at = [&](double t) { return level.at(start + size_t(t * 20)); };
    EXPECT_NEAR(at(0.95) / full, 0.5, 0.06);  // fading in over two seconds
    EXPECT_NEAR(at(1.9) / full, 0.97, 0.06);  // nearly there
    EXPECT_NEAR(at(2.95) / full, 0.5, 0.06);  // fading out from four seconds before the end
    EXPECT_LT(at(4.1), full * 0.02);          // silent for the last two seconds
    EXPECT_LT(at(5.5), full * 0.02);

    // The tone keeps its pitch: rising zero crossings over the first two seconds of the track.
    int crossings = 0;
    const size_t from = (start + 4) * (kRate / 20), to = from + 1 * kRate;
    for (size_t i = from + 1; i < to; ++i)
        crossings += heard[2 * (i - 1)] < 0 && heard[2 * i] >= 0;
    EXPECT_NEAR(crossings, 440, 2);
}

} // namespace
