// The engine on an output that queues seconds of sound before it is heard and takes back what it
// queued for a change, as a sound server with a long buffer does: every change is heard at the moment
// it is made, exactly as it would be on an output that queues nothing, and syncs fire when what set
// them off is heard.
#include "RenderHelpers.h"
#include "support/AudioFixtures.h"

#include <gtest/gtest.h>

#include "audio/Decoder.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <numbers>
#include <thread>

using audio::Activity;
using audio::Engine;
using audio::Handle;
using audio::ParamEq;
using audio::SyncType;
using namespace render;

namespace {

// About two seconds, a whole number of the engine's blocks, so that a change made after a whole
// number of blocks lands exactly where it would without the queue.
constexpr int kQueue = 172 * 512;
constexpr int kBlock = 512;

struct Tracks {
    Handle first = 0;
    Handle second = 0;
};

struct Step {
    int atFrame; // a multiple of kBlock, counted in what is heard
    std::function<void(Engine&, const Tracks&)> act;
};

class QueuedOutputTest : public ::testing::Test {
protected:
    Tracks open(Engine& engine)
    {
        Tracks t;
        t.first = engine.createStream(dir / "first.flac");
        t.second = engine.createStream(dir / "second.flac");
        EXPECT_NE(t.first, 0u);
        EXPECT_NE(t.second, 0u);
        return t;
    }

    // Renders totalFrames heard, making each step's change once its frame is heard. On the queued
    // output the first kQueue frames are the queue's silence, so what is heard is shifted by kQueue.
    std::vector<float> run(Engine& engine, const std::vector<Step>& steps, int totalFrames, int shift)
    {
        const Tracks tracks = open(engine);
        engine.play(tracks.first);
        std::vector<float> out(size_t(totalFrames + shift) * 2);
        int done = 0;
        for (const Step& step : steps) {
            const int until = step.atFrame + shift;
            engine.render(out.data() + size_t(done) * 2, until - done);
            done = until;
            step.act(engine, tracks);
        }
        engine.render(out.data() + size_t(done) * 2, totalFrames + shift - done);
        return out;
    }

    // The same steps on both outputs; what the queued one plays after its queue's silence is what the
    // other plays, sample for sample.
    void expectHeardAsWithoutQueue(const std::vector<Step>& steps, int totalFrames)
    {
        const auto plain = Engine::openOffline(kRate);
        const auto queued = Engine::openOffline(kRate, kQueue);
        const auto expected = run(*plain, steps, totalFrames, 0);
        const auto heard = run(*queued, steps, totalFrames, kQueue);
        for (size_t i = 0; i < size_t(kQueue) * 2; ++i)
            ASSERT_EQ(heard[i], 0.0f) << "the queue starts silent, at " << i / 2;
        size_t differing = 0, first = 0;
        for (size_t i = 0; i < expected.size(); ++i) {
            if (heard[size_t(kQueue) * 2 + i] != expected[i] && differing++ == 0)
                first = i / 2;
        }
        EXPECT_EQ(differing, 0u) << "first at frame " << first << " (" << double(first) / kRate << " s)";
        EXPECT_GT(rms(expected, 0, expected.size() / 2), 0.01) << "something played";
    }

    void SetUp() override
    {
        ASSERT_TRUE(fixtures::writeFlac(dir / "first.flac", 6 * kRate, kRate, 2, 16, fixtures::sine(440, kRate)));
        // At another rate, so the second track also runs through the resampler.
        ASSERT_TRUE(fixtures::writeFlac(dir / "second.flac", 3 * 48000, 48000, 2, 16, fixtures::sine(660, 48000)));
    }

    fixtures::TempDir dir;
};

// A fade-out started by a position sync, as the player starts its own.
void fadeOut(Handle, Handle stream, std::uint32_t, void* engine)
{
    static_cast<Engine*>(engine)->slideVolume(stream, 0.0f, 700);
}

TEST_F(QueuedOutputTest, EveryChangeIsHeardWhenItIsMadeAsWithoutAQueue)
{
    const int second = kRate / kBlock * kBlock; // a whole number of blocks near a second
    const struct {
        const char* name;
        std::vector<Step> steps;
        int totalFrames;
    } cases[] = {
        {"volume set, then a slide", {{second, [](Engine& e, const Tracks& t) { e.setVolume(t.first, 0.3f); }},
                                      {2 * second, [](Engine& e, const Tracks& t) { e.slideVolume(t.first, 1.0f, 500); }}},
         4 * second},
        {"pause and play again", {{second, [](Engine& e, const Tracks& t) { e.pause(t.first); }},
                                  {second + 20 * kBlock, [](Engine& e, const Tracks& t) { e.play(t.first); }}},
         3 * second},
        {"seek forward and back", {{second, [](Engine& e, const Tracks& t) { e.setPosition(t.first, e.secondsToBytes(t.first, 4.0)); }},
                                   {2 * second, [](Engine& e, const Tracks& t) { e.setPosition(t.first, e.secondsToBytes(t.first, 0.5)); }}},
         3 * second},
        {"bands added and moved while playing",
         {{second, [](Engine& e, const Tracks& t) {
               const Handle fx = e.addEffect(t.first, audio::kParamEqEffect, 0);
               e.setEffectParameters(fx, ParamEq {440, 12, 12});
           }},
          {2 * second, [](Engine& e, const Tracks& t) {
               const Handle fx = e.addEffect(t.first, audio::kParamEqEffect, 1);
               e.setEffectParameters(fx, ParamEq {1000, 12, -6});
           }}},
         3 * second},
        {"stopped and freed, then another track", {{second, [](Engine& e, const Tracks& t) { e.stop(t.first); }},
                                                   {second + 4 * kBlock, [](Engine& e, const Tracks& t) { e.freeStream(t.first); }},
                                                   {second + 8 * kBlock, [](Engine& e, const Tracks& t) { e.play(t.second); }}},
         3 * second},
        {"two tracks at once, one paused", {{second, [](Engine& e, const Tracks& t) { e.play(t.second); }},
                                            {2 * second, [](Engine& e, const Tracks& t) { e.pause(t.first); }}},
         3 * second},
        {"a fade-out set off by a position sync",
         {{kBlock, [](Engine& e, const Tracks& t) {
               e.setSync(t.first, SyncType::Position, e.secondsToBytes(t.first, 1.5), &fadeOut, &e);
           }}},
         3 * second},
        {"played to its end and started again", {{5 * second, [](Engine& e, const Tracks& t) { e.setVolume(t.first, 0.5f); }},
                                                 {7 * second, [](Engine& e, const Tracks& t) { e.play(t.first); }}},
         8 * second},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectHeardAsWithoutQueue(c.steps, c.totalFrames);
    }
}

TEST_F(QueuedOutputTest, SyncsPositionAndActivityFollowWhatIsHeard)
{
    const auto engine = Engine::openOffline(kRate, kQueue);
    const Handle h = engine->createStream(dir / "first.flac");
    std::atomic<int> fired {0};
    ASSERT_NE(engine->setSync(h, SyncType::Position, engine->secondsToBytes(h, 3.0), &countRuns, &fired), 0u);
    ASSERT_NE(engine->setSync(h, SyncType::End, 0, &countRuns, &fired), 0u);
    engine->play(h);

    // Mixed about two seconds ahead (kQueue), heard that much later: the queue's silence first.
    const double queued = double(kQueue) / kRate;
    const auto heardAt = [&](double renderedSeconds) { return renderedSeconds - queued; };
    frames(*engine, 2.0);
    EXPECT_NEAR(engine->bytesToSeconds(h, engine->position(h)), heardAt(2.0), 0.001);
    frames(*engine, 1.0);
    EXPECT_NEAR(engine->bytesToSeconds(h, engine->position(h)), heardAt(3.0), 0.001);
    // The sync at 3 s of the track has been mixed a second ago but is not yet heard.
    frames(*engine, 1.9);
    EXPECT_EQ(fired.load(), 0);
    frames(*engine, 0.2);
    EXPECT_EQ(fired.load(), 1);
    // Its end has been mixed long ago, and is heard at 6 s of the track: until then it plays.
    frames(*engine, 2.8);
    EXPECT_EQ(engine->activity(h), Activity::Playing);
    EXPECT_EQ(fired.load(), 1);
    EXPECT_NEAR(engine->bytesToSeconds(h, engine->position(h)), heardAt(7.9), 0.001);
    frames(*engine, 0.2);
    EXPECT_EQ(engine->activity(h), Activity::Stopped);
    EXPECT_EQ(fired.load(), 2);
    EXPECT_EQ(engine->position(h), engine->length(h));
}

TEST_F(QueuedOutputTest, AStopBeforeTheEndIsHeardFiresNoEnd)
{
    const auto engine = Engine::openOffline(kRate, kQueue);
    const Handle h = engine->createStream(dir / "first.flac");
    std::atomic<int> fired {0};
    ASSERT_NE(engine->setSync(h, SyncType::End, 0, &countRuns, &fired), 0u);
    engine->play(h);
    frames(*engine, 7.0); // the end is mixed, a second before it is heard
    engine->stop(h);
    EXPECT_EQ(engine->activity(h), Activity::Stopped);
    const auto after = frames(*engine, 2.0);
    EXPECT_EQ(fired.load(), 0);
    EXPECT_EQ(rms(after, kBlock, after.size() / 2), 0.0);
}

// A sync set off by the mix is dropped by a take-back that reaches back over it, and set off again by
// the mix made in its place: whatever the boundary, each fires once, when its own frame is heard. The
// queue is not a whole number of blocks, so take-backs land at every boundary around a sync, and a
// change is made at every frame from two blocks before the sync is heard to two blocks after.
TEST_F(QueuedOutputTest, EachSyncFiresOnceAtItsFrameWhateverFrameAChangeIsMadeAt)
{
    constexpr int kOddQueue = 2900; // five and two thirds blocks
    constexpr int kLength = 22050;
    constexpr int kFadePoint = 10000;
    ASSERT_TRUE(fixtures::writeFlac(dir / "short.flac", kLength, kRate, 2, 16, fixtures::sine(440, kRate)));
    struct Fired {
        Engine* engine = nullptr;
        Handle stream = 0;
        int count = 0;
        std::int64_t heardAt = -1; // the stream's position when it fired
    };
    const auto record = [](Handle, Handle, std::uint32_t, void* user) {
        auto* fired = static_cast<Fired*>(user);
        ++fired->count;
        fired->heardAt = fired->engine->position(fired->stream) / 8;
    };
    const struct {
        const char* sync;
        SyncType type;
        int frame; // where it belongs, in frames of the track (which starts at the output's first)
    } syncs[] = {{"the fade point", SyncType::Position, kFadePoint}, {"the end", SyncType::End, kLength}};

    for (const auto& sync : syncs) {
        for (int offset = -2 * kBlock; offset <= 2 * kBlock; ++offset) {
            SCOPED_TRACE(std::string(sync.sync) + ", a volume change made when frame " + std::to_string(sync.frame + offset)
                         + " is heard");
            const auto engine = Engine::openOffline(kRate, kOddQueue);
            Fired fired {engine.get(), engine->createStream(dir / "short.flac")};
            ASSERT_NE(engine->setSync(fired.stream, sync.type, std::int64_t(sync.frame) * 8, record, &fired), 0u);
            ASSERT_TRUE(engine->play(fired.stream));
            // Heard up to a frame: rendered that far beyond the queue's silence.
            int heard = -kOddQueue;
            const auto hearUpTo = [&](int frame) {
                if (frame <= heard)
                    return;
                std::vector<float> out(size_t(frame - heard) * 2);
                engine->render(out.data(), frame - heard);
                heard = frame;
            };
            const int changeAt = sync.frame + offset;
            hearUpTo(std::min(changeAt, sync.frame - 1));
            ASSERT_EQ(fired.count, 0);
            if (changeAt >= sync.frame) {
                hearUpTo(sync.frame);
                ASSERT_EQ(fired.count, 1);
                hearUpTo(changeAt);
            }
            engine->setVolume(fired.stream, heard % 2 ? 0.9f : 0.8f);
            hearUpTo(sync.frame);
            EXPECT_EQ(fired.count, 1);
            EXPECT_EQ(fired.heardAt, sync.frame);
            hearUpTo(std::max(changeAt, sync.frame) + 2 * kBlock);
            EXPECT_EQ(fired.count, 1) << "and no more";
            if (::testing::Test::HasFailure())
                return;
        }
    }
}

// A source whose decoding can be held at a read, to catch a call in the middle of what it does. The
// engine reads it 2048 frames at a time.
class HeldSource : public audio::Decoder {
public:
    explicit HeldSource(fixtures::Signal signal) : m_signal(std::move(signal)) {}

    audio::SourceFormat format() const override { return {kRate, 2, 16}; }
    std::int64_t lengthFrames() const override { return 60LL * kRate; }
    int read(float* out, int frames) override
    {
        std::unique_lock lock(m_mutex);
        if (m_holding && m_frame >= m_holdAt) {
            m_held = true;
            m_changed.notify_all();
            m_changed.wait(lock, [&] { return !m_holding; });
        }
        for (int i = 0; i < frames; ++i, ++m_frame) {
            out[2 * i] = float(m_signal(m_frame, 0));
            out[2 * i + 1] = float(m_signal(m_frame, 1));
        }
        return frames;
    }
    bool seek(std::int64_t frame) override
    {
        std::lock_guard lock(m_mutex);
        m_frame = frame;
        return true;
    }

    // The next read from frame on waits until let go.
    void holdAt(std::int64_t frame)
    {
        std::lock_guard lock(m_mutex);
        m_holding = true;
        m_held = false;
        m_holdAt = frame;
    }
    // False when nothing read within the time.
    bool waitUntilHeld()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_held; });
    }
    void letGo()
    {
        std::lock_guard lock(m_mutex);
        m_holding = false;
        m_changed.notify_all();
    }

private:
    fixtures::Signal m_signal;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_holding = false;
    bool m_held = false;
    std::int64_t m_holdAt = 0;
    std::int64_t m_frame = 0;
};

// Frames that name themselves whatever the volume: the left channel counts them (modulo 65536)
// against the right channel's constant.
double namingFrames(long long frame, int channel) { return channel == 0 ? double(frame % 65536) / 131072.0 : 0.25; }
long long frameNamed(const std::vector<float>& stereo, size_t i)
{
    return std::llround(double(stereo[2 * i]) / stereo[2 * i + 1] * 32768.0);
}

// A sync procedure slides the volume, as the player's fade-out does, while a seek or a start over is
// still decoding its new place on the test's thread. The move belongs to the call that made it: the
// slide neither waits for it nor decodes through it, and once both are made the track plays on from
// the new place, frame after frame, at the slide's volume.
TEST_F(QueuedOutputTest, ASyncProcedureSlidesTheVolumeWhileAnotherThreadMovesTheStream)
{
    struct Slide {
        Engine* engine = nullptr;
        std::mutex mutex;
        std::condition_variable changed;
        bool go = false;
        bool done = false;
    };
    const auto slideWhenLetGo = [](Handle, Handle stream, std::uint32_t, void* user) {
        auto* slide = static_cast<Slide*>(user);
        std::unique_lock lock(slide->mutex);
        {
            const audio::ProcedureWaiting waiting; // for the test's thread, which renders
            slide->changed.wait(lock, [&] { return slide->go; });
        }
        lock.unlock();
        slide->engine->slideVolume(stream, 0.5f, 100);
        lock.lock();
        slide->done = true;
        slide->changed.notify_all();
    };
    const struct {
        const char* move;
        long long to;
        std::function<void(Engine&, Handle)> make;
    } moves[] = {
        {"a seek", 3LL * kRate, [](Engine& e, Handle h) { EXPECT_TRUE(e.setPosition(h, e.secondsToBytes(h, 3.0))); }},
        {"a start over", 0, [](Engine& e, Handle h) { EXPECT_TRUE(e.play(h, true)); }},
    };
    for (const int queue : {kQueue, 0}) {
        for (const auto& move : moves) {
            SCOPED_TRACE(std::string(move.move) + (queue ? ", on a queued output" : ", on a device's"));
            const auto engine = Engine::openOffline(kRate, queue);
            auto decoder = std::make_unique<HeldSource>(namingFrames);
            HeldSource& source = *decoder;
            const Handle h = engine->createStream(std::move(decoder));
            Slide slide;
            slide.engine = engine.get();
            ASSERT_NE(engine->setSync(h, SyncType::Position, engine->secondsToBytes(h, 0.2), slideWhenLetGo, &slide), 0u);
            ASSERT_TRUE(engine->play(h));
            // The procedure runs, and waits to be let go.
            const auto before = frames(*engine, double(queue) / kRate + 0.5);
            source.holdAt(move.to);
            std::thread mover([&] { move.make(*engine, h); });
            const bool held = source.waitUntilHeld();
            std::unique_lock lock(slide.mutex);
            slide.go = true;
            slide.changed.notify_all();
            const bool slidMeanwhile = slide.changed.wait_for(lock, std::chrono::seconds(10), [&] { return slide.done; });
            lock.unlock();
            source.letGo();
            mover.join();
            lock.lock();
            slide.changed.wait(lock, [&] { return slide.done; });
            lock.unlock();
            ASSERT_TRUE(held) << "the move decoded nothing";
            EXPECT_TRUE(slidMeanwhile) << "the slide waited for the move";

            auto after = frames(*engine, double(queue) / kRate + 0.5);
            after.insert(after.begin(), before.end() - 2, before.end()); // the last frame heard before
            size_t jumps = 0, at = 0;
            for (size_t i = 1; i < after.size() / 2; ++i) {
                if (frameNamed(after, i) != (frameNamed(after, i - 1) + 1) % 65536 && jumps++ == 0)
                    at = i;
            }
            EXPECT_EQ(jumps, 1u) << "the track jumps once, to the new place, and plays on from there";
            EXPECT_EQ(frameNamed(after, at), move.to % 65536);
            EXPECT_NEAR(after[after.size() - 1], 0.5f * 0.25f, 1e-6) << "at the slide's volume";
        }
    }
}

// The output rests once nothing has played for a while, and a Play wakes it. Whenever the rest comes
// (before the Play, while the Play is mixing its change off the output's lock, or after it), the
// output does not rest under a track that plays: what the Play starts is heard at once. The Play
// starts the track over: the few frames decoded at once do not cover what the output has queued, so it
// decodes more while it mixes its change.
TEST_F(QueuedOutputTest, APlayIsHeardAtOnceWhetherTheOutputRestsBeforeDuringOrAfterIt)
{
    const struct {
        const char* when;
        std::function<void(Engine&, Handle, HeldSource&)> playAndRest;
    } orderings[] = {
        {"rest, then Play", [](Engine& e, Handle h, HeldSource&) {
             e.restIfIdle();
             ASSERT_TRUE(e.play(h, true));
         }},
        {"the rest while Play mixes its change", [](Engine& e, Handle h, HeldSource& tone) {
             tone.holdAt(3 * 2048); // past what a stream that starts over has decoded at once
             bool played = false;
             std::thread play([&] { played = e.play(h, true); });
             const bool held = tone.waitUntilHeld();
             e.restIfIdle();
             tone.letGo();
             play.join();
             ASSERT_TRUE(held) << "Play decoded nothing to mix its change with";
             ASSERT_TRUE(played);
         }},
        {"Play, then rest", [](Engine& e, Handle h, HeldSource&) {
             ASSERT_TRUE(e.play(h, true));
             e.restIfIdle();
         }},
    };
    for (const auto& ordering : orderings) {
        SCOPED_TRACE(ordering.when);
        const auto engine = Engine::openOffline(kRate, kRate / 2 + 100);
        auto decoder = std::make_unique<HeldSource>(fixtures::sine(440, kRate));
        HeldSource& tone = *decoder;
        const Handle h = engine->createStream(std::move(decoder));
        ASSERT_NE(h, 0u);
        engine->play(h);
        frames(*engine, 1.5);
        engine->stop(h); // as Stop leaves it, but for the release
        frames(*engine, 1.0);
        ordering.playAndRest(*engine, h, tone);
        const auto after = frames(*engine, 1.0);
        EXPECT_GT(rms(after, kBlock, 2 * kBlock), 0.3) << "heard within a block";
        EXPECT_GT(rms(after, 0, after.size() / 2), 0.3) << "and on";
        EXPECT_EQ(engine->activity(h), Activity::Playing);
    }
}

} // namespace
