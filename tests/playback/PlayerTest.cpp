// The player object on its own: no window, no widgets, an offline engine in virtual time.
#include "audio/Engine.h"
#include "playback/Player.h"
#include "support/AudioFixtures.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <cmath>
#include <gtest/gtest.h>

namespace {

constexpr int kRate = 44100;

class PlayerObjectTest : public ::testing::Test {
protected:
    PlayerObjectTest() { EXPECT_TRUE(player.InitAudio()); }
    ~PlayerObjectTest() override { player.releaseAudio(); }

    // An offline engine while outputThere says there is an output, and a clock whose waits render.
    Player::Parts parts(const bool* outputThere = nullptr)
    {
        return {[this, outputThere]() -> std::unique_ptr<audio::Engine> {
                    if (outputThere && !*outputThere)
                        return nullptr;
                    auto engine = audio::Engine::openOffline(kRate);
                    m_engine = engine.get();
                    return engine;
                },
                [this](int ms) {
                    if (renderWaits)
                        render(ms);
                }};
    }
    void render(int ms)
    {
        std::vector<float> out(size_t(ms) * kRate / 1000 * 2);
        m_engine->render(out.data(), int(out.size() / 2));
        heard.insert(heard.end(), out.begin(), out.end());
    }
    // Renders, then lets this thread handle what the engine's thread handed over (a track's end).
    void play(int ms)
    {
        render(ms);
        QCoreApplication::processEvents();
    }
    double lastLevel(int ms) const
    {
        double sum = 0;
        const size_t frames = size_t(ms) * kRate / 1000;
        for (size_t i = heard.size() / 2 - frames; i < heard.size() / 2; ++i)
            sum += double(heard[2 * i]) * heard[2 * i];
        return std::sqrt(sum / double(frames));
    }
    QString track(const std::string& name, double seconds)
    {
        const auto path = dir / name;
        fixtures::writeFlac(path, std::llround(seconds * kRate), kRate, 2, 16, fixtures::sine(440, kRate));
        return QString::fromStdString(path.string());
    }

    fixtures::TempDir dir;
    std::vector<float> heard;
    bool renderWaits = true;
    audio::Engine* m_engine = nullptr;
    Player player {parts()};
};

// A track starts after its wait, fades in, plays to its end, and its end is signalled once, after
// its last second was heard: the window decides what comes next.
TEST_F(PlayerObjectTest, ATrackPlaysToItsEndAndSaysSoOnce)
{
    QSignalSpy started(&player, &Player::trackStarted);
    QSignalSpy ended(&player, &Player::trackEnded);
    QSignalSpy states(&player, &Player::stateChanged);
    const QString path = track("ten.flac", 10);

    ASSERT_TRUE(player.PlayFile(path, 0));
    EXPECT_EQ(heard.size(), size_t(1500) * kRate / 1000 * 2); // the wait before a new track
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(player.state(), Player::State::Playing);
    EXPECT_DOUBLE_EQ(player.TotalDuration(), 10.0);
    EXPECT_EQ(player.loadedTrack(), path);
    EXPECT_EQ(player.CurrentOrderIndex(), 0);
    play(3000);
    EXPECT_NEAR(lastLevel(500), 0.177, 0.01); // faded in to the volume, 50 %: half of the tone's 0.354
    play(6900);
    EXPECT_EQ(ended.count(), 0);
    play(200);
    EXPECT_EQ(ended.count(), 1);
    play(1000);
    EXPECT_EQ(ended.count(), 1);
    EXPECT_GE(states.count(), 2);
}

// Nothing reaches a track that is no longer the loaded one: its end is not signalled.
TEST_F(PlayerObjectTest, AReleasedTracksEndIsNotSignalled)
{
    QSignalSpy ended(&player, &Player::trackEnded);
    const QString path = track("two.flac", 2);
    ASSERT_TRUE(player.PlayFile(path, 0));
    player.stop();
    EXPECT_EQ(player.CurrentStream(), 0u);
    EXPECT_EQ(player.state(), Player::State::Stopped);
    play(3000);
    EXPECT_EQ(ended.count(), 0);
    EXPECT_FALSE(player.PlayFile(track("broken.flac", 0) + ".missing", 0));
    EXPECT_EQ(player.CurrentStream(), 0u);
}

// No sound output at start (no server yet): the next track that finds one plays. Once the output is
// released for good, none is opened again.
TEST_F(PlayerObjectTest, AnOutputMissingAtStartIsTakenUpByTheNextTrack)
{
    bool outputThere = false;
    Player late {parts(&outputThere)};
    EXPECT_FALSE(late.InitAudio());
    const QString path = track("three.flac", 3);
    EXPECT_FALSE(late.PlayFile(path, 0));
    outputThere = true;
    ASSERT_TRUE(late.PlayFile(path, 0));
    play(1000);
    EXPECT_EQ(late.state(), Player::State::Playing);
    EXPECT_GT(lastLevel(100), 0.0);
    late.releaseAudio();
    renderWaits = false; // nothing left to render
    EXPECT_FALSE(late.PlayFile(path, 0));
    EXPECT_EQ(late.engine(), nullptr);
}

TEST_F(PlayerObjectTest, VolumeAndBandsAreClampedAndSignalledOnlyWhenTheyChange)
{
    QSignalSpy volumes(&player, &Player::volumeChanged);
    const struct {
        int asked;
        int volume;
    } volumeCases[] = {{80, 80}, {80, 80}, {150, 100}, {-3, 0}};
    for (const auto& c : volumeCases) {
        player.setVolume(c.asked);
        EXPECT_EQ(player.volume(), c.volume) << c.asked;
    }
    EXPECT_EQ(volumes.count(), 3);

    const struct {
        int position;
        int stored;
        float gain;
    } bandCases[] = {{-12, -12, 12.0f}, {5, 5, -5.0f}, {30, 12, -12.0f}};
    for (const auto& c : bandCases) {
        player.moveBand(3, c.position);
        EXPECT_EQ(player.bands().positions[3], c.stored) << c.position;
        EXPECT_EQ(player.bands().BandParams[3].gain, c.gain) << c.position;
    }
    // A new track gets the bands as they are.
    ASSERT_TRUE(player.PlayFile(track("eq.flac", 3), 0));
    audio::ParamEq applied;
    ASSERT_TRUE(player.engine()->effectParameters(player.BandEffects()[3], applied));
    EXPECT_EQ(applied.gain, -12.0f);
    EXPECT_EQ(applied.center, 600.0f);
}

// The bus learns of a move of the play-order position, and of a resume that goes back to where the
// pause stopped after a seek while paused.
TEST_F(PlayerObjectTest, OrderMovesAndTheJumpBackOfAResumeAreSignalled)
{
    QSignalSpy orderMoves(&player, &Player::orderIndexChanged);
    player.setCurrentOrderIndex(2);
    player.setCurrentOrderIndex(2);
    EXPECT_EQ(orderMoves.count(), 1);

    QSignalSpy seeks(&player, &Player::seeked);
    QSignalSpy jumps(&player, &Player::resumedElsewhere);
    ASSERT_TRUE(player.PlayFile(track("ten.flac", 10), 0));
    play(2000);
    player.pauseOrResume();
    EXPECT_EQ(player.state(), Player::State::Paused);
    player.pauseOrResume(); // no seek in between: no jump
    EXPECT_EQ(seeks.count() + jumps.count(), 0);
    player.pauseOrResume();
    player.seekTo(7);
    player.pauseOrResume();
    ASSERT_EQ(seeks.count(), 1);
    ASSERT_EQ(jumps.count(), 1);
    EXPECT_NEAR(jumps.at(0).at(0).toDouble(), 4.0, 0.1); // back where the second pause stopped, 2 + 1 + 1 s in
}

// A seek back before the fade point after the fade-out began fades the track in again; the seek is
// signalled for the bus and the seek bar.
TEST_F(PlayerObjectTest, ASeekBackFromTheFadeOutFadesInAgain)
{
    QSignalSpy seeks(&player, &Player::seeked);
    QSignalSpy jumps(&player, &Player::resumedElsewhere);
    ASSERT_TRUE(player.PlayFile(track("ten.flac", 10), 0));
    play(7500); // the fade-out started at 6 s
    EXPECT_LT(lastLevel(200), 0.08);
    player.seekTo(1);
    EXPECT_EQ(seeks.count(), 1);
    play(2500);
    EXPECT_NEAR(lastLevel(300), 0.177, 0.01); // back at the volume, 50 %
}

// Over an output that holds a moment of sound before it is heard and can no longer replace the first
// part of it (on its way to the device), as a sound server does. A seek back made when the fade point
// is heard, at every frame from a block before it to a block after it, brings the track back at its
// volume, whichever comes first: the fade point's frame still to be mixed again, already in the part
// that can no longer be replaced, or heard and its fade-out begun.
TEST_F(PlayerObjectTest, ASeekBackAroundTheFadePointIsHeardAtTheVolumeWhateverFrameItIsMadeAt)
{
    constexpr int kQueue = 4096;
    constexpr int kFixed = 1024;
    constexpr int kBlock = 512;
    const QString path = track("five.flac", 5);
    constexpr int kFadeFrame = kRate;         // the fade point, 4 s before the end
    constexpr int kNearFrame = kRate * 9 / 10; // where each run starts
    const double full = 0.5 * 0.5 / std::sqrt(2.0); // a 0.5 sine at the slider's 50 %
    renderWaits = false;
    for (int offset = -kBlock; offset <= kBlock; ++offset) {
        SCOPED_TRACE("a seek back made when frame " + std::to_string(kFadeFrame + offset) + " is heard");
        audio::Engine* engine = nullptr;
        Player queued {{[&] {
                            auto made = audio::Engine::openOffline(kRate, kQueue, kFixed);
                            engine = made.get();
                            return made;
                        },
                        [](int) {}}};
        ASSERT_TRUE(queued.InitAudio());
        ASSERT_TRUE(queued.PlayFile(path, 0));
        // Straight to the volume, and near the fade point, so that only the fade-out moves the level.
        engine->setVolume(queued.CurrentStream(), 0.5f);
        queued.seekTo(double(kNearFrame) / kRate);
        const auto hear = [&](int frames) {
            std::vector<float> out(size_t(frames) * 2);
            engine->render(out.data(), frames);
            return out;
        };
        hear(kQueue + kFadeFrame + offset - kNearFrame); // the queue's silence first
        queued.seekTo(0.0);
        const auto after = hear(kQueue + kRate / 2);
        double sum = 0;
        for (size_t i = after.size() / 2 - kRate / 10; i < after.size() / 2; ++i)
            sum += double(after[2 * i]) * after[2 * i];
        EXPECT_GT(std::sqrt(sum / (kRate / 10)), 0.9 * full) << "half a second after the seek";
        queued.releaseAudio();
        if (HasFailure())
            return;
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
