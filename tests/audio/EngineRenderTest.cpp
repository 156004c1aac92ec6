/*
 * Tests what the engine mixes by rendering it offline: each test writes tracks of a known signal,
 * starts them, pulls time forward with frames() and checks the samples, positions and sync counts
 * against arithmetic. Output is interleaved stereo, so frame i is at 2 * i and 2 * i + 1. Sync
 * procedures report through globals, which a test that counts them resets before it plays. Where a
 * real file cannot show the behaviour, a decoder written here stands in, whose samples name their
 * own frame.
 */
#include "RenderHelpers.h"
#include "audio/Decoder.h"
#include "support/AudioFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

using audio::Activity;
using audio::Engine;
using audio::Handle;
using audio::SyncType;
using namespace render;

namespace {

class EngineRenderTest : public ::testing::Test {
protected:
    // The length is counted at the file's own rate, not the engine's. A failed write or open is
    // only recorded, so the caller goes on with handle 0. A name used again overwrites the file,
    // which is why the loops free each stream before the next pass.
    Handle flac(const std::string& name, double seconds, const fixtures::Signal& signal, int rate = kRate,
                int channels = 2, int bits = 16)
    {
        const auto path = dir / name;
        EXPECT_TRUE(fixtures::writeFlac(path, std::llround(seconds * rate), rate, channels, bits, signal));
        const Handle h = engine->createStream(path);
        EXPECT_NE(h, 0u);
        return h;
    }

    // Declared before the engine so that it is destroyed after it: the engine and any streams
    // still open go first, then the directory holding their files.
    fixtures::TempDir dir;
    std::unique_ptr<Engine> engine = Engine::openOffline(kRate);
};

TEST_F(EngineRenderTest, FadeInFollowsTheSlideSamplePerSample)
{
    const Handle h = flac("dc.flac", 4, fixtures::constant(0.5));
    engine->setVolume(h, 0);
    engine->play(h);
    engine->slideVolume(h, 1.0f, 2000);
    const auto out = frames(*engine, 3);
    // Dividing the output by the constant 0.5 leaves the volume alone. The slide is linear, so 500
    // of its 2000 ms give 0.25, and the point at 2500 ms checks that the volume then stays at its
    // target.
    const struct {
        double ms;
        double volume;
    } points[] = {{0, 0}, {500, 0.25}, {1000, 0.5}, {1500, 0.75}, {2000, 1.0}, {2500, 1.0}};
    for (const auto& p : points) {
        const size_t i = size_t(p.ms * kRate / 1000);
        EXPECT_NEAR(out[2 * i] / 0.5, p.volume, 0.01) << p.ms << " ms";
        EXPECT_NEAR(out[2 * i + 1] / 0.5, p.volume, 0.01) << p.ms << " ms";
    }
    EXPECT_FLOAT_EQ(engine->volume(h), 1.0f);
}

TEST_F(EngineRenderTest, VolumeScalesAndADirectSetEndsASlide)
{
    const Handle h = flac("dc.flac", 2, fixtures::constant(0.5));
    engine->play(h);
    engine->setVolume(h, 0.5f);
    auto out = frames(*engine, 0.1);
    EXPECT_NEAR(out[200], 0.25, 1e-4);
    // After 0.2 s of this one-second slide the volume has gone from 0.5 to about 0.4 and is still
    // falling when the set comes. The last sample must then be 0.5 * 0.8 = 0.4.
    engine->slideVolume(h, 0.0f, 1000);
    frames(*engine, 0.2);
    engine->setVolume(h, 0.8f);
    out = frames(*engine, 0.5);
    EXPECT_NEAR(out.back(), 0.4, 1e-4); // the slide did not go on after the set
}

std::atomic<int> g_fired {0};
std::atomic<int> g_activityAtEnd {-1};
// Borrowed from the fixture, so it is good only while that test runs. It must be set before a
// stream with recordEnd is rendered, because the procedure calls through it.
Engine* g_engine = nullptr;

void countSync(Handle, Handle, std::uint32_t, void*) { ++g_fired; }
// Asks for the activity from inside the procedure, so the test sees what the stream reads at the
// moment the end is reported, not after the render returns.
void recordEnd(Handle, Handle stream, std::uint32_t, void*)
{
    ++g_fired;
    g_activityAtEnd = int(g_engine->activity(stream));
}

TEST_F(EngineRenderTest, PositionSyncFiresWhenCrossedAndAgainAfterASeekBack)
{
    g_fired = 0;
    const Handle h = flac("tone.flac", 10, fixtures::sine(440, kRate));
    // The track lasts 10 s, so this is 6.0 s.
    const double fadePoint = engine->bytesToSeconds(h, engine->length(h)) - 4.0;
    ASSERT_NE(engine->setSync(h, SyncType::Position, engine->secondsToBytes(h, fadePoint), &countSync, nullptr), 0u);
    engine->play(h);
    // Render in 10 ms steps and note the step in which the sync fired.
    int firedAt = -1;
    // Steps 0 to 599 play everything before 6.00 s and step 600 starts on that frame. The limit of
    // 800 steps, or 8 s, leaves firedAt at -1 if the sync never fires.
    for (int step = 0; step < 800 && firedAt < 0; ++step) {
        frames(*engine, 0.01);
        if (g_fired.load() > 0)
            firedAt = step;
    }
    EXPECT_EQ(firedAt, 600); // the step that plays the frame at 6.00 s
    frames(*engine, 1.0);
    EXPECT_EQ(g_fired.load(), 1);

    // The sync stays set after firing. From 5.0 s, half a second reaches 5.5 s and must not fire
    // it; 0.6 s more reaches 6.1 s and crosses 6.0 s a second time.
    ASSERT_TRUE(engine->setPosition(h, engine->secondsToBytes(h, 5.0)));
    frames(*engine, 0.5);
    EXPECT_EQ(g_fired.load(), 1);
    frames(*engine, 0.6);
    EXPECT_EQ(g_fired.load(), 2);
}

TEST_F(EngineRenderTest, EndSyncFiresOnceWhenTheStreamAlreadyReadsStopped)
{
    g_fired = 0;
    g_engine = engine.get();
    const Handle h = flac("short.flac", 1.0, fixtures::sine(440, kRate));
    engine->setSync(h, SyncType::End, 0, &recordEnd, nullptr);
    engine->play(h);
    frames(*engine, 0.9);
    EXPECT_EQ(g_fired.load(), 0);
    // This render runs from 0.9 s to past the end at 1.0 s, with silence after it. The further
    // second below shows that the ended stream does not report its end again.
    frames(*engine, 1.0);
    EXPECT_EQ(g_fired.load(), 1);
    EXPECT_EQ(g_activityAtEnd.load(), int(Activity::Stopped));
    EXPECT_EQ(engine->position(h), engine->length(h));
    frames(*engine, 1.0);
    EXPECT_EQ(g_fired.load(), 1);
}

TEST_F(EngineRenderTest, PauseKeepsThePositionAndPlayGoesOnFromIt)
{
    const Handle h = flac("tone.flac", 5, fixtures::sine(440, kRate));
    engine->play(h);
    frames(*engine, 1.0);
    EXPECT_EQ(engine->position(h), engine->secondsToBytes(h, 1.0));
    engine->pause(h);
    EXPECT_EQ(engine->activity(h), Activity::Paused);
    // The paused half second is rendered but not counted, so after play another 0.5 s reads 1.5 s
    // and not 2.0 s.
    const auto silent = frames(*engine, 0.5);
    EXPECT_EQ(rms(silent, 0, silent.size() / 2), 0.0);
    EXPECT_EQ(engine->position(h), engine->secondsToBytes(h, 1.0));
    engine->play(h);
    EXPECT_EQ(engine->activity(h), Activity::Playing);
    frames(*engine, 0.5);
    EXPECT_EQ(engine->position(h), engine->secondsToBytes(h, 1.5));
}

TEST_F(EngineRenderTest, SeekLandsOnTheExactFrame)
{
    // Each frame carries its own index, so the first sample heard after a seek names where it landed.
    const auto ramp = [](long long i, int) { return double(i % 30000) / 32768.0; };
    const Handle h = flac("ramp.flac", 120, ramp);
    engine->play(h);
    frames(*engine, 0.05);
    ASSERT_TRUE(engine->setPosition(h, engine->secondsToBytes(h, 100.0)));
    EXPECT_EQ(engine->position(h), engine->secondsToBytes(h, 100.0));
    const auto out = frames(*engine, 0.01);
    // The ramp wraps at 30000 to stay below full scale, so the sample alone cannot tell landings
    // 30000 frames apart; the position check above settles which one it is.
    const long long target = 100LL * kRate;
    EXPECT_EQ(std::lround(out[0] * 32768.0), target % 30000);
    // Positions take 8 bytes a frame, two floats, so this is one frame past the end. The end
    // itself is a valid target.
    EXPECT_FALSE(engine->setPosition(h, engine->length(h) + 8));
}

TEST_F(EngineRenderTest, ResampledSineKeepsItsPitchAndItsLength)
{
    const Handle h = flac("48k.flac", 3, fixtures::sine(1000, 48000), 48000);
    EXPECT_DOUBLE_EQ(engine->bytesToSeconds(h, engine->length(h)), 3.0);
    engine->play(h);
    const auto out = frames(*engine, 2.0);
    // Takes the output from 0.5 s to 1.5 s, two floats a frame, to keep the start of the track out
    // of the measurement.
    const std::vector<float> middle(out.begin() + 2 * kRate / 2, out.begin() + 2 * kRate * 3 / 2);
    EXPECT_NEAR(frequency(middle, kRate), 1000.0, 0.5);
    EXPECT_NEAR(rms(out, kRate / 2, kRate), 0.5 / std::sqrt(2.0), 0.01);
}

TEST_F(EngineRenderTest, MonoAndMultichannelBecomeStereo)
{
    const Handle mono = flac("mono.flac", 1, fixtures::constant(0.5), kRate, 1);
    engine->play(mono);
    auto out = frames(*engine, 0.1);
    EXPECT_NEAR(out[1000], 0.5, 1e-4);
    EXPECT_NEAR(out[1001], 0.5, 1e-4);
    // Freed so that it no longer sounds in the mix measured for the next track.
    engine->freeStream(mono);

    // 5.1 with only the front left sounding: it must come out on the left, not the right.
    const auto frontLeft = [](long long, int c) { return c == 0 ? 0.5 : 0.0; };
    const Handle six = flac("51.flac", 1, frontLeft, kRate, 6, 24);
    engine->play(six);
    out = frames(*engine, 0.1);
    EXPECT_GT(out[1000], 0.1);
    EXPECT_EQ(out[1001], 0.0f);
}

TEST_F(EngineRenderTest, PeakingBandRaisesItsCentreAndLeavesDistantTonesAlone)
{
    // The band sits at 1000 Hz with 12 dB of gain; the other tones are three octaves below and
    // above it. The boost multiplies by about 4, so an amplitude of 0.1 becomes about 0.4 and
    // stays below full scale. The first half second is left out of the level to let the filter
    // settle.
    const struct {
        double tone;
        double expectedDb;
        double tolerance;
    } cases[] = {{1000, 12.0, 0.5}, {125, 0.0, 1.0}, {8000, 0.0, 1.0}};
    for (const auto& c : cases) {
        const Handle h = flac("t.flac", 2, fixtures::sine(c.tone, kRate, 0.1));
        const Handle fx = engine->addEffect(h, audio::kParamEqEffect, 0);
        ASSERT_TRUE(engine->setEffectParameters(fx, {1000, 12, 12}));
        engine->play(h);
        const auto out = frames(*engine, 1.5);
        EXPECT_NEAR(decibels(rms(out, kRate / 2, kRate * 3 / 2) / (0.1 / std::sqrt(2.0))), c.expectedDb, c.tolerance)
            << c.tone << " Hz";
        engine->freeStream(h);
    }
}

TEST_F(EngineRenderTest, BandRefusesWhatItCannotHonourAndKeepsItsParameters)
{
    const Handle h = flac("t.flac", 1, fixtures::sine(440, kRate));
    const Handle fx = engine->addEffect(h, audio::kParamEqEffect, 0);
    ASSERT_TRUE(engine->setEffectParameters(fx, {2000, 6, -3}));
    // Each entry has one field out of range: centre too low, too high, bandwidth too small, too
    // large, gain too high, too low. Their centres and gains all differ from those set above, so a
    // partly applied refusal would show.
    const audio::ParamEq refused[] = {{10, 6, 0},     {0.46f * kRate, 6, 0}, {1000, 0.5f, 0},
                                      {1000, 37, 0}, {1000, 6, 15.5f},       {1000, 6, -16}};
    for (const auto& p : refused)
        EXPECT_FALSE(engine->setEffectParameters(fx, p)) << p.center << " " << p.bandwidth << " " << p.gain;
    audio::ParamEq now;
    ASSERT_TRUE(engine->effectParameters(fx, now));
    EXPECT_EQ(now.center, 2000);
    EXPECT_EQ(now.bandwidth, 6);
    EXPECT_EQ(now.gain, -3);
}

TEST_F(EngineRenderTest, ChangingABandWhilePlayingMakesNoClick)
{
    // A band changed while its tone plays, including a low band brought back to 0 dB while it still
    // rings, which must not be cut off once it reads as flat.
    const struct {
        double centre;
        float from, to;
    } cases[] = {{1000, -15, 15}, {31, 15, 0}, {16000, -15, 0}, {63, -15, 0}};
    for (const auto& c : cases) {
        const Handle h = flac("t.flac", 2, fixtures::sine(c.centre, kRate, 0.3));
        const Handle fx = engine->addEffect(h, audio::kParamEqEffect, 0);
        engine->setEffectParameters(fx, {float(c.centre), 18, c.from});
        engine->play(h);
        auto out = frames(*engine, 0.5);
        engine->setEffectParameters(fx, {float(c.centre), 18, c.to});
        const auto after = frames(*engine, 0.5);
        // Joined so that the step across the moment of the change is measured too.
        out.insert(out.end(), after.begin(), after.end());
        // The largest step between neighbouring samples stays that of the loudest sine heard
        // (2*pi*f/rate*A, near enough for a sine of a few samples a period).
        double largest = 0;
        for (size_t i = 2; i < out.size(); i += 2)
            largest = std::max(largest, double(std::abs(out[i] - out[i - 2])));
        // The louder of the two gains sets the bound: from -15 to 15 dB it is 0.3 * 10^0.75, about
        // 1.69. The cap of 2 below is there because two samples of a sine never differ by more
        // than twice its amplitude, which the slope formula exceeds for high tones.
        const double loudest = 0.3 * std::pow(10, std::max(c.from, c.to) / 20.0);
        EXPECT_LT(largest, std::min(2 * M_PI * c.centre / kRate, 2.0) * loudest * 1.1)
            << c.centre << " Hz " << c.from << " -> " << c.to << " dB";
        engine->freeStream(h);
    }
}

TEST_F(EngineRenderTest, ASeekToTheVeryEndEndsTheTrackAsPlayingToItWould)
{
    g_engine = engine.get();
    const auto mp3 = dir / "t.mp3";
    ASSERT_TRUE(fixtures::writeMp3(mp3, 3 * kRate, kRate, 2, true, fixtures::sine(440, kRate)));
    // Both streams are opened before the first pass, so the second one waits unplayed while the
    // first is rendered.
    for (const Handle h : {flac("t.flac", 3, fixtures::sine(440, kRate)), engine->createStream(mp3)}) {
        g_fired = 0;
        engine->setSync(h, SyncType::End, 0, &recordEnd, nullptr);
        engine->play(h);
        frames(*engine, 0.5);
        ASSERT_TRUE(engine->setPosition(h, engine->length(h)));
        // The seek only moves the position; the end is reached, and its sync fires, while
        // rendering.
        frames(*engine, 0.2);
        EXPECT_EQ(g_fired.load(), 1);
        EXPECT_EQ(g_activityAtEnd.load(), int(Activity::Stopped));
        EXPECT_EQ(engine->position(h), engine->length(h));
        // And it can be played again from the start, as any ended track.
        engine->play(h);
        frames(*engine, 0.5);
        EXPECT_EQ(engine->position(h), engine->secondsToBytes(h, 0.5));
        engine->freeStream(h);
    }
}

// Frames that name their own index, from a decoder that refuses seeks past a point and can be held
// inside a seek, as a slow disk would.
class IndexDecoder : public audio::Decoder {
public:
    IndexDecoder(std::int64_t length, std::int64_t seekLimit) : m_length(length), m_seekLimit(seekLimit) {}
    audio::SourceFormat format() const override { return {kRate, 2, 16}; }
    std::int64_t lengthFrames() const override { return m_length; }
    // Each sample is its frame's index divided by the length, which frameOf() multiplies back.
    // Near the end fewer frames are returned than asked for, and 0 once none are left.
    int read(float* out, int frames) override
    {
        const int n = int(std::min<std::int64_t>(frames, m_length - m_next));
        for (int i = 0; i < n; ++i)
            out[2 * i] = out[2 * i + 1] = float(double(m_next + i) / double(m_length));
        m_next += n;
        return n;
    }
    // A refusal returns before m_next changes, so reading goes on from where it was.
    bool seek(std::int64_t frame) override
    {
        if (holdSeeks) {
            seekEntered.set_value();
            seekReleased.get_future().wait();
        }
        if (frame > m_seekLimit)
            return false;
        m_next = frame;
        return true;
    }
    static double frameOf(float sample, std::int64_t length) { return double(sample) * double(length); }

    // Set before the seeking thread starts, since it is a plain bool. Only one seek can be held
    // per decoder: a promise takes its value, and gives out its future, just once.
    bool holdSeeks = false;
    std::promise<void> seekEntered;
    std::promise<void> seekReleased;

private:
    std::int64_t m_length;
    std::int64_t m_seekLimit;
    std::int64_t m_next = 0;
};

TEST_F(EngineRenderTest, ASeekTheDecoderRefusesLeavesTheTrackPlayingWhereItWas)
{
    const std::int64_t length = 4 * kRate;
    const Handle h = engine->createStream(std::make_unique<IndexDecoder>(length, kRate));
    ASSERT_NE(h, 0u);
    engine->play(h);
    frames(*engine, 0.5);
    EXPECT_FALSE(engine->setPosition(h, engine->secondsToBytes(h, 3.0)));
    EXPECT_EQ(engine->position(h), engine->secondsToBytes(h, 0.5));
    // Playback had reached frame kRate / 2, so output frame i must carry index kRate / 2 + i.
    // Anything the engine had read ahead has to survive the refused seek.
    const auto out = frames(*engine, 1.0);
    // Every frame after the refusal follows on from the one before it: nothing lost, nothing repeated.
    for (size_t i = 0; i < out.size() / 2; i += 997)
        ASSERT_NEAR(IndexDecoder::frameOf(out[2 * i], length), double(kRate / 2 + std::int64_t(i)), 0.5) << i;
    EXPECT_EQ(engine->activity(h), Activity::Playing);
}

TEST_F(EngineRenderTest, TheOutputIsNotHeldWhileADecoderSeeks)
{
    auto decoder = std::make_unique<IndexDecoder>(4 * kRate, 4 * kRate);
    // The engine takes ownership of the decoder, so this pointer is good only until the stream is
    // freed.
    IndexDecoder* held = decoder.get();
    const Handle h = engine->createStream(std::move(decoder));
    engine->play(h);
    frames(*engine, 0.1);
    held->holdSeeks = true;
    std::thread seeker([&] { engine->setPosition(h, engine->secondsToBytes(h, 2.0)); });
    held->seekEntered.get_future().wait();
    // A call that needs the output's lock (as the mix does) goes through while the seek reads.
    auto volume = std::async(std::launch::async, [&] { return engine->volume(h); });
    // Kept for later instead of asserted here: the seek must be released and its thread joined
    // first, whatever the answer, as leaving the test with a joinable thread would end the
    // program. The time limit turns a blocked call into a failure rather than a hang.
    const bool answered = volume.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    held->seekReleased.set_value();
    seeker.join();
    EXPECT_TRUE(answered);
    EXPECT_EQ(engine->position(h), engine->secondsToBytes(h, 2.0));
}

TEST_F(EngineRenderTest, RefusedHandlesHaveNoEffect)
{
    const Handle h = flac("t.flac", 1, fixtures::sine(440, kRate));
    engine->freeStream(h);
    // Zero is what a failed create returns, h was valid until it was freed, and 12345 was never
    // given out.
    for (Handle bad : {Handle(0), h, Handle(12345)}) {
        EXPECT_FALSE(engine->play(bad));
        EXPECT_FALSE(engine->setVolume(bad, 0.5f));
        EXPECT_FALSE(engine->slideVolume(bad, 0.5f, 100));
        EXPECT_FALSE(engine->setPosition(bad, 0));
        EXPECT_EQ(engine->length(bad), -1);
        EXPECT_EQ(engine->activity(bad), Activity::Stopped);
        EXPECT_EQ(engine->setSync(bad, SyncType::End, 0, &countSync, nullptr), 0u);
        EXPECT_EQ(engine->addEffect(bad, audio::kParamEqEffect, 0), 0u);
        EXPECT_FALSE(engine->setEffectParameters(bad, {1000, 12, 3}));
        EXPECT_FALSE(engine->freeStream(bad));
    }
}

} // namespace
