#include "support/AudioFixtures.h"
#include "support/RealTime.h"

#include "audio/Engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>
#include <future>
#include <thread>

using audio::Engine;
using audio::Handle;

namespace {

struct EndWait {
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> calls {0};
    Engine* engine = nullptr;
    std::atomic<float> volumeAfterRelease {0};
    std::atomic<bool> returned {false};
};

void waitingEnd(Handle, Handle stream, std::uint32_t, void* user)
{
    auto* w = static_cast<EndWait*>(user);
    if (w->calls++ == 0)
        w->entered.set_value();
    w->released.wait();
    // What the player's procedures do: call back into the engine, which may be shutting down by now.
    w->volumeAfterRelease = w->engine->volume(stream);
    w->returned = true;
}

bool within(std::chrono::milliseconds limit, const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The player's end procedure waits for its user-interface thread, which meanwhile frees the stream
// that ended: that must not deadlock.
TEST(DeviceTest, FreeingAStreamWhileItsEndProcedureWaitsDoesNotDeadlock)
{
    fixtures::TempDir dir;
    ASSERT_TRUE(fixtures::writeFlac(dir / "s.flac", 44100 / 4, 44100, 2, 16, fixtures::sine(440, 44100)));
    auto engine = Engine::open(-1, 44100); // SDL's dummy driver in the test environment
    ASSERT_TRUE(engine) << "no output device, even the dummy one";
    EndWait wait;
    wait.engine = engine.get();
    const Handle h = engine->createStream(dir / "s.flac");
    ASSERT_NE(h, 0u);
    engine->setSync(h, audio::SyncType::End, 0, &waitingEnd, &wait);
    engine->play(h);
    ASSERT_EQ(wait.entered.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(engine->activity(h), audio::Activity::Stopped);
    EXPECT_TRUE(engine->freeStream(h));
    wait.release.set_value();
    ASSERT_TRUE(within(std::chrono::seconds(5), [&] { return wait.returned.load(); }));
    EXPECT_EQ(wait.calls.load(), 1);
    EXPECT_EQ(wait.volumeAfterRelease.load(), -1.0f); // freed: refused
}

// Shutting down while a procedure still runs: the engine stops taking calls, waits for the
// procedure to return (its calls are refused, not run against freed memory), and only then goes.
TEST(DeviceTest, ShutdownWaitsForARunningProcedureAndRefusesItsCalls)
{
    fixtures::TempDir dir;
    ASSERT_TRUE(fixtures::writeFlac(dir / "s.flac", 44100 / 4, 44100, 2, 16, fixtures::sine(440, 44100)));
    auto engine = Engine::open(-1, 44100);
    ASSERT_TRUE(engine);
    EndWait wait;
    wait.engine = engine.get();
    const Handle h = engine->createStream(dir / "s.flac");
    engine->setSync(h, audio::SyncType::End, 0, &waitingEnd, &wait);
    engine->play(h);
    ASSERT_EQ(wait.entered.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        wait.release.set_value();
    });
    const auto start = std::chrono::steady_clock::now();
    engine.reset();
    const auto took = std::chrono::steady_clock::now() - start;
    releaser.join();
    EXPECT_GE(took, std::chrono::milliseconds(250)); // it waited for the procedure
    EXPECT_EQ(wait.volumeAfterRelease.load(), -1.0f);
}

TEST(DeviceTest, RealTimePlaybackAdvancesThePosition)
{
    fixtures::TempDir dir;
    ASSERT_TRUE(fixtures::writeFlac(dir / "s.flac", 44100 * 2, 44100, 2, 16, fixtures::sine(440, 44100)));
    auto engine = Engine::open(-1, 44100);
    ASSERT_TRUE(engine);
    const Handle h = engine->createStream(dir / "s.flac");
    const auto seconds = [&] { return engine->bytesToSeconds(h, engine->position(h)); };
    const auto played = std::chrono::steady_clock::now();
    ASSERT_TRUE(engine->play(h));
    ASSERT_TRUE(within(std::chrono::seconds(5), [&] { return seconds() >= 0.3; })) << "the position advances";
    const double heard = seconds();
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - played).count();
    EXPECT_LE(heard, elapsed) << "never ahead of real time";
    if (realtime::kBoundsOnTime) {
        EXPECT_GE(heard, elapsed - 0.3) << "keeping pace with it, with room for a loaded machine";
    }
}

// An idle player lets its sound device go (an open device keeps the sound server busy even with
// nothing to play) and takes it back for the next track, which is then heard from its first frame.
TEST(DeviceTest, AnIdleOutputRestsAndTheNextTrackIsHeardFromItsFirstFrame)
{
    fixtures::TempDir dir;
    const auto captured = dir / "out.raw";
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", captured.c_str(), 1);
    const auto ramp = [](long long i, int) { return double(1 + i % 30000) / 32768.0; };
    ASSERT_TRUE(fixtures::writeFlac(dir / "ramp.flac", 44100, 44100, 2, 16, ramp));
    auto engine = Engine::open(-1, 44100);
    ASSERT_TRUE(engine);
    // The disk driver writes (silence, here) for as long as the device is open.
    const auto written = [&] { return std::filesystem::file_size(captured); };
    ASSERT_TRUE(within(std::chrono::seconds(2), [&] { return written() > 0; }));
    EXPECT_TRUE(within(std::chrono::seconds(8), [&] {
        const auto before = written();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        return written() == before;
    })) << "the device was kept";

    const Handle h = engine->createStream(dir / "ramp.flac");
    ASSERT_TRUE(engine->play(h));
    ASSERT_TRUE(within(std::chrono::seconds(5), [&] { return engine->position(h) >= engine->secondsToBytes(h, 0.3); }));
    engine.reset();

    // The disk driver starts its file anew when the device opens again. SDL may write one buffer of
    // silence while the new device is still paused; after it come the track's frames from its first.
    std::ifstream in(captured, std::ios::binary);
    std::vector<float> out(44100 / 10 * 2);
    ASSERT_TRUE(in.read(reinterpret_cast<char*>(out.data()), std::streamsize(out.size() * sizeof(float))));
    size_t start = 0;
    while (start < out.size() && out[start] == 0.0f)
        start += 2;
    EXPECT_LE(start / 2, 2048u);
    ASSERT_LT(start + 3, out.size());
    EXPECT_EQ(std::lround(out[start] * 32768.0), 1);
    EXPECT_EQ(std::lround(out[start + 1] * 32768.0), 1);
    EXPECT_EQ(std::lround(out[start + 2] * 32768.0), 2);
}

} // namespace
