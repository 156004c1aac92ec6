#include "support/AudioFixtures.h"

#include "audio/Engine.h"

#include <gtest/gtest.h>

#include <atomic>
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
};

void waitingEnd(Handle, Handle, std::uint32_t, void* user)
{
    auto* w = static_cast<EndWait*>(user);
    const std::shared_future<void> released = w->released; // w may be gone once released
    if (w->calls++ == 0)
        w->entered.set_value();
    released.wait();
}

// The player's end procedure waits for its user-interface thread, which meanwhile frees the stream
// that ended (and at exit the whole engine): neither may deadlock.
TEST(DeviceTest, FreeingAStreamWhileItsEndProcedureWaitsDoesNotDeadlock)
{
    fixtures::TempDir dir;
    ASSERT_TRUE(fixtures::writeFlac(dir / "s.flac", 44100 / 4, 44100, 2, 16, fixtures::sine(440, 44100)));
    auto engine = Engine::open(-1, 44100); // SDL's dummy driver in the test environment
    ASSERT_TRUE(engine) << "no output device, even the dummy one";
    for (bool freeEngineToo : {false, true}) {
        EndWait wait;
        const Handle h = engine->createStream(dir / "s.flac");
        ASSERT_NE(h, 0u);
        engine->setSync(h, audio::SyncType::End, 0, &waitingEnd, &wait);
        engine->play(h);
        ASSERT_EQ(wait.entered.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
        EXPECT_EQ(engine->activity(h), audio::Activity::Stopped);
        EXPECT_TRUE(engine->freeStream(h));
        if (freeEngineToo) {
            engine.reset();
            wait.release.set_value();
        } else {
            wait.release.set_value();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_EQ(wait.calls.load(), 1);
        }
    }
}

TEST(DeviceTest, RealTimePlaybackAdvancesThePosition)
{
    fixtures::TempDir dir;
    ASSERT_TRUE(fixtures::writeFlac(dir / "s.flac", 44100 * 2, 44100, 2, 16, fixtures::sine(440, 44100)));
    auto engine = Engine::open(-1, 44100);
    ASSERT_TRUE(engine);
    const Handle h = engine->createStream(dir / "s.flac");
    engine->play(h);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const double heard = engine->bytesToSeconds(h, engine->position(h));
    EXPECT_GT(heard, 0.2); // half a second of real time, with room for a loaded machine
    EXPECT_LT(heard, 1.0);
}

} // namespace
