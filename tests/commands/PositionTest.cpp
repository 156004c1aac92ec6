#include "CommandsFixture.h"

namespace {

class PositionTest : public PlayerTest {
protected:
    void load(const std::filesystem::path& path)
    {
        setPlaylist({path});
        form->ListBox3->setSelectedIndex(0);
        commands->followTitleSelection();
        commands->play();
        ASSERT_NE(form->player()->CurrentStream(), 0u);
    }
};

TEST_F(PositionTest, RangeRoundsHalfToEvenAndTheRemainingTimeLagsOneTick)
{
    const auto path = dir / "long.flac";
    fixtures::writeFlac(path, 8000LL * 401 / 2, 8000, 2, 16, fixtures::sine(300, 8000)); // 200.5 s
    load(path);
    EXPECT_EQ(form->JvProgressBar1->maximum(), 200);
    EXPECT_DOUBLE_EQ(form->player()->TotalDuration(), 200.5);
    play(3000);
    form->showPosition();
    EXPECT_EQ(form->LabelElapsed->caption(), "00:03");
    EXPECT_EQ(form->LabelRemaining->caption(), "03:20"); // the bar still stood at 0
    EXPECT_EQ(form->JvProgressBar1->position(), 3);
    play(500);
    form->showPosition();
    EXPECT_EQ(form->LabelRemaining->caption(), "03:17");
}

TEST_F(PositionTest, DraggingTheSeekBarMapsAndClampsAndTheReleaseSeeks)
{
    const auto path = dir / "long.flac";
    fixtures::writeFlac(path, 8000LL * 200, 8000, 2, 16, fixtures::sine(300, 8000));
    load(path);
    ASSERT_EQ(form->JvProgressBar1->width(), 176);
    form->seekDragStarted(Qt::LeftButton, 10, 5);
    EXPECT_TRUE(form->IsDragging);
    const struct {
        int x, position;
    } moves[] = {{88, 100}, {-30, 0}, {500, 200}, {1, 1}, {88, 100}};
    for (const auto& m : moves) {
        form->seekDragMoved(m.x, 5);
        EXPECT_EQ(form->JvProgressBar1->position(), m.position) << m.x;
    }
    form->showPosition(); // frozen while dragging
    EXPECT_EQ(form->JvProgressBar1->position(), 100);
    form->seekDragReleased(Qt::LeftButton, 88, 5);
    EXPECT_FALSE(form->IsDragging);
    EXPECT_EQ(engine().position(form->player()->CurrentStream()), engine().secondsToBytes(form->player()->CurrentStream(), 100));

    form->seekDragMoved(10, 5); // no drag: nothing
    EXPECT_EQ(form->JvProgressBar1->position(), 100);
}

// A seek while paused moves the bar; the resume goes back to where the pause stopped, and the bar
// follows at the next tick, whose remaining time is taken from where the bar stood.
TEST_F(PositionTest, AfterASeekWhilePausedTheBarFollowsTheResumeAtTheNextTick)
{
    load(track("twenty.flac", 20));
    play(3000);
    commands->pauseOrResume(); // stops 4 s in, after its fade
    form->seekDragStarted(Qt::LeftButton, 0, 0);
    form->seekDragMoved(int(176 * 12.0 / 20), 5);
    form->seekDragReleased(Qt::LeftButton, 0, 0);
    EXPECT_EQ(form->JvProgressBar1->position(), 12);
    commands->pauseOrResume();
    EXPECT_EQ(form->JvProgressBar1->position(), 12) << "the resume leaves the bar to the tick";
    form->showPosition();
    EXPECT_EQ(form->LabelElapsed->caption(), "00:04");
    EXPECT_EQ(form->LabelRemaining->caption(), "00:08");
    EXPECT_EQ(form->JvProgressBar1->position(), 4);
}

TEST_F(PositionTest, SeekingBackOnceTheFadeOutHasStartedBringsTheSoundBack)
{
    // Dropped back at 1 s while the fade-out runs (mid-way, volume about half) and after it ended.
    for (const int atMs : {5000, 6500}) {
        SCOPED_TRACE(atMs);
        form->playlist()->clear();
        commands->stop();
        load(track("eight.flac", 8));
        play(atMs); // the fade-out starts at 4 s
        ASSERT_LT(engine().volume(form->player()->CurrentStream()), 0.5f);
        form->seekDragStarted(Qt::LeftButton, 0, 0);
        form->seekDragMoved(int(176 * 1.0 / 8), 5); // 1 s
        form->seekDragReleased(Qt::LeftButton, 0, 0);
        play(2100); // a whole fade-in
        EXPECT_FLOAT_EQ(engine().volume(form->player()->CurrentStream()), 0.5f); // back to the slider's 50
        EXPECT_GT(level(clockMs - 300, clockMs), 0.1);
    }
}

TEST_F(PositionTest, DroppingTheSeekBarAtItsRightEndEndsTheTrackNormally)
{
    setPlaylist({track("six.flac", 6, 300), track("next.flac", 6, 500)});
    form->ListBox3->setSelectedIndex(0);
    commands->followTitleSelection();
    commands->play();
    play(1000);
    form->seekDragStarted(Qt::LeftButton, 0, 0);
    form->seekDragMoved(176, 5);
    form->seekDragReleased(Qt::LeftButton, 176, 5);
    EXPECT_EQ(engine().position(form->player()->CurrentStream()), engine().length(form->player()->CurrentStream()));
    play(100); // the end is heard at once, and the next track follows
    EXPECT_EQ(form->Memo1->text().section('/', -1), "next.flac");
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(PositionTest, VolumeSliderSetsTheLoadedTracksVolume)
{
    form->TrackBarVolume->setPosition(30); // nothing loaded: refused quietly
    load(track("t.flac", 6));
    play(2500);
    form->TrackBarVolume->setPosition(0);
    EXPECT_EQ(engine().volume(form->player()->CurrentStream()), 0.0f);
    play(200);
    EXPECT_EQ(level(clockMs - 100, clockMs), 0.0);
    form->TrackBarVolume->setPosition(50);
    EXPECT_FLOAT_EQ(engine().volume(form->player()->CurrentStream()), 0.5f);
}

} // namespace
