#include "CommandsFixture.h"
#include "rules/ListError.h"

namespace {

class TransportTest : public PlayerTest {
protected:
    using PlayerTest::PlayerTest;
    void threeTracks(const std::vector<int>& order = {})
    {
        setPlaylist({track("a.flac", 12, 300), track("b.flac", 12, 400), track("c.flac", 12, 500)}, order);
    }
    void select(int path)
    {
        form->ListBox3->setSelectedIndex(path);
        commands->followTitleSelection();
    }
    QString loaded() const { return form->player()->CurrentStream() ? form->Memo1->text().section('/', -1) : QString(); }
};

TEST_F(TransportTest, PlayWaitsThenStartsTheSelectedTrackWithAFadeInToTheSlider)
{
    threeTracks();
    select(1);
    commands->play();
    EXPECT_EQ(waits, std::vector<int>({1500}));
    EXPECT_EQ(loaded(), "b.flac");
    EXPECT_EQ(form->player()->CurrentOrderIndex(), 1);
    EXPECT_TRUE(form->Timer1->enabled());
    EXPECT_EQ(form->JvProgressBar1->maximum(), 12);
    EXPECT_EQ(form->ListBox3->selectedIndex(), 1);
    EXPECT_EQ(QStringList({panel(0), panel(1), panel(2)}), QStringList({"Files = 3", "Pos=2/3", "Num=2/3"}));
    EXPECT_EQ(level(0, 1500), 0.0); // the wait before the load is silent

    play(3000);
    // The fade-in reaches the slider's 50, not full volume: a 0.5 sine at volume 0.5. Half-way it
    // stands at half of that.
    const double full = 0.5 * 0.5 / std::sqrt(2.0);
    EXPECT_NEAR(level(1500 + 950, 1500 + 1050), full / 2, 0.01);
    EXPECT_NEAR(level(1500 + 2100, 1500 + 2900), full, 0.005);
    EXPECT_NEAR(engine().volume(form->player()->CurrentStream()), 0.5f, 1e-6);

    waits.clear();
    commands->play(); // playing: nothing at all
    EXPECT_TRUE(waits.empty());
    EXPECT_EQ(loaded(), "b.flac");
}

QStringList g_warnings;
void recordWarning(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtWarningMsg)
        g_warnings << QString::fromLatin1(context.category) + ": " + text;
}

TEST_F(TransportTest, PlayWithAnEmptyListOrAnUnloadableTrack)
{
    g_warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(&recordWarning);
    commands->play();
    EXPECT_EQ(dialogs.messages, QStringList({"Playlist is Empty Now.\r\nPlease Add Some Files."}));

    dialogs.messages.clear();
    setPlaylist({dir / "missing.flac"});
    select(0);
    commands->play();
    // One attempt: one wait and one message, not two.
    EXPECT_EQ(waits, std::vector<int>({1500}));
    EXPECT_EQ(dialogs.messages, QStringList({"Error loading song!"}));
    EXPECT_EQ(form->player()->CurrentStream(), 0u);
    EXPECT_EQ(form->JvProgressBar1->position(), 0);
    qInstallMessageHandler(previous);
    // The message says no more than the design's text; the log says why.
    ASSERT_EQ(g_warnings.size(), 1);
    EXPECT_TRUE(g_warnings[0].startsWith("tunsel.audio: cannot play ")) << g_warnings[0].toStdString();
    EXPECT_TRUE(g_warnings[0].endsWith("missing.flac: no such file: " + q(dir / "missing.flac")))
        << g_warnings[0].toStdString();
}

TEST_F(TransportTest, PauseFadesOutAndResumeGoesOnFromThereAtTheSliderVolume)
{
    threeTracks();
    select(0);
    commands->play();
    play(3000);
    commands->pauseOrResume(); // pause
    EXPECT_EQ(waits.back(), 1000);
    EXPECT_EQ(engine().activity(form->player()->CurrentStream()), audio::Activity::Paused);
    const auto paused = form->player()->PausePosition();
    EXPECT_EQ(double(paused), double(engine().secondsToBytes(form->player()->CurrentStream(), 4.0)));
    const size_t before = heard.size();
    play(500);
    EXPECT_EQ(level(clockMs - 500, clockMs), 0.0);
    ASSERT_GT(heard.size(), before);

    commands->play(); // Play resumes a pause, with the same fade as Pause/Resume
    EXPECT_EQ(engine().activity(form->player()->CurrentStream()), audio::Activity::Playing);
    play(500);
    EXPECT_NEAR(engine().volume(form->player()->CurrentStream()), 0.25f, 0.01f); // half-way to the slider's 0.5
    play(700);
    EXPECT_NEAR(engine().volume(form->player()->CurrentStream()), 0.5f, 1e-6);
    EXPECT_EQ(engine().position(form->player()->CurrentStream()), engine().secondsToBytes(form->player()->CurrentStream(), 5.2));
}

TEST_F(TransportTest, StopFadesCutsAndResetsTheReadOut)
{
    threeTracks();
    select(0);
    commands->play();
    play(3000);
    form->showPosition();
    EXPECT_NE(form->LabelElapsed->caption(), "00:00");
    commands->stop();
    EXPECT_EQ(waits.back(), 1000);
    EXPECT_EQ(form->player()->CurrentStream(), 0u);
    EXPECT_EQ(form->LabelElapsed->caption(), "00:00");
    EXPECT_EQ(form->LabelRemaining->caption(), "00:00");
    EXPECT_EQ(form->JvProgressBar1->position(), 0);
    EXPECT_FALSE(form->Timer1->enabled());
    // Cut at about half the slide: from 0.5 towards 0 over 2 s, stopped after 1 s.
    EXPECT_NEAR(level(clockMs - 60, clockMs - 10), 0.25 * 0.5 / std::sqrt(2.0), 0.01);
    EXPECT_EQ(form->ListBox1->selectedIndex(), 0); // no list changes

    waits.clear();
    commands->stop(); // nothing loaded: nothing at all
    EXPECT_TRUE(waits.empty());
}

TEST_F(TransportTest, NextAndPreviousAtTheEndsOfTheOrder)
{
    threeTracks();
    select(2);
    form->player()->setCurrentOrderIndex(2);
    commands->next();
    EXPECT_EQ(dialogs.messages, QStringList({"No Next song in the playlist."}));
    EXPECT_EQ(form->player()->CurrentOrderIndex(), 2);

    form->CheckBox2->setChecked(true); // loop: wraps to the first entry
    commands->next();
    EXPECT_EQ(loaded(), "a.flac");
    EXPECT_EQ(form->player()->CurrentOrderIndex(), 0);

    commands->previous(); // never wraps back
    EXPECT_EQ(dialogs.messages.last(), "No previous song in the playlist.");
    EXPECT_EQ(form->player()->CurrentStream(), 0u);

    dialogs.messages.clear();
    form->playlist()->clear();
    commands->next();
    EXPECT_EQ(dialogs.messages, QStringList({"No Next song in the playlist."}));
}

TEST_F(TransportTest, FirstNextLastFollowAShuffledOrder)
{
    threeTracks({2, 0, 1});
    commands->first();
    EXPECT_EQ(loaded(), "c.flac");
    commands->next();
    EXPECT_EQ(loaded(), "a.flac");
    EXPECT_EQ(form->ListBox2->selectedIndex(), 1);
    commands->last();
    EXPECT_EQ(loaded(), "b.flac");
    EXPECT_EQ(form->player()->CurrentOrderIndex(), 2);
    commands->previous();
    EXPECT_EQ(loaded(), "a.flac");
    // Each change passes through Stop's second and the load's wait.
    EXPECT_EQ(std::vector<int>(waits.end() - 2, waits.end()), std::vector<int>({1000, 1500}));
}

TEST_F(TransportTest, BrokenOrderEntriesStopAndReportWithTheCommandsMessage)
{
    threeTracks();
    form->playlist()->restoreOrder({"0", "zz", "7"});
    form->player()->setCurrentOrderIndex(0);
    commands->next();
    EXPECT_EQ(dialogs.messages.last(), "Error loading song!");
    form->player()->setCurrentOrderIndex(3);
    commands->previous();
    // Entry "7" names no path: the path list is left with no selection, whose entry does not exist.
    EXPECT_EQ(dialogs.messages.last().toStdString(), "Error loading song: List index out of bounds (-1)");
    form->player()->setCurrentOrderIndex(2);
    commands->previous();
    EXPECT_EQ(dialogs.messages.last().toStdString(), "Error loading song: 'zz' is not a valid integer value");
}

TEST_F(TransportTest, DoubleClickReleasesAtOnceAndPlaysTheClickedTitle)
{
    threeTracks({1, 2, 0});
    select(1);
    commands->play();
    play(1000);
    waits.clear();
    form->ListBox3->setSelectedIndex(2);
    commands->chooseTitle(); // only the highlight moves while loaded
    EXPECT_EQ(form->ListBox1->selectedIndex(), 1);
    commands->playChosenTitle();
    EXPECT_EQ(waits, std::vector<int>({1500})); // no Stop: no fade, no second
    EXPECT_EQ(loaded(), "c.flac");
    EXPECT_EQ(form->player()->CurrentOrderIndex(), 1);
    commands->next(); // Next goes on from the clicked track's place in the order
    EXPECT_EQ(loaded(), "a.flac");

    // With no title selected the command reads a title that does not exist and ends there, with the
    // list error shown; the path list has lost its selection and the loaded track plays on.
    form->ListBox3->setSelectedIndex(-1);
    dialogs.messages.clear();
    commands->playChosenTitle();
    EXPECT_EQ(dialogs.messages, QStringList({"List index out of bounds (-1)"}));
    EXPECT_EQ(form->ListBox1->selectedIndex(), -1);
    EXPECT_EQ(loaded(), "a.flac");
}

TEST_F(TransportTest, ATracksEndPlaysTheNextEntryOnceAndTheLastEndsThePlaylist)
{
    setPlaylist({track("a.flac", 5, 300), track("b.flac", 5, 400)});
    select(0);
    commands->play();
    play(5200);
    EXPECT_EQ(loaded(), "b.flac");
    EXPECT_EQ(form->player()->CurrentOrderIndex(), 1);
    EXPECT_TRUE(dialogs.messages.isEmpty());
    play(5200);
    EXPECT_EQ(form->player()->CurrentStream(), 0u);
    EXPECT_EQ(dialogs.messages, QStringList({"End of playlist."}));
    EXPECT_EQ(form->ListBox2->selectedIndex(), 1);
    play(2000);
    EXPECT_EQ(dialogs.messages.size(), 1);
}

TEST_F(TransportTest, TheLastEntryEndingWithLoopPlaysTheFirstAgain)
{
    setPlaylist({track("a.flac", 5, 300), track("b.flac", 5, 400)});
    form->CheckBox2->setChecked(true);
    select(1);
    commands->play();
    play(5200);
    EXPECT_EQ(loaded(), "a.flac");
    EXPECT_EQ(form->player()->CurrentOrderIndex(), 0);
}

// A track that ends while a command waits is handed over only after the command: by then the player
// has moved on, and that late notice must not advance it a second time.
TEST_F(TransportTest, ACommandInATracksLastSecondMovesExactlyOnce)
{
    using commands::Commands;
    const struct {
        const char* name;
        std::function<void(Commands&)> command;
        int from;           // the play-order entry playing
        const char* lands;  // the track loaded afterwards ("" for none)
        int orderIndex;
    } cases[] = {
        {"Stop", &Commands::stop, 2, "", 2},
        {"Next", &Commands::next, 0, "b.flac", 1},
        {"Previous", &Commands::previous, 1, "a.flac", 0},
        {"First", &Commands::first, 1, "a.flac", 0},
        {"Last", &Commands::last, 0, "c.flac", 2},
        // Pause cannot stop a track that ends during its fade: that end is the loaded track's own
        // and advances once.
        {"Pause", &Commands::pauseOrResume, 0, "b.flac", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        dialogs.messages.clear();
        setPlaylist({track("a.flac", 6, 300), track("b.flac", 6, 400), track("c.flac", 6, 500)});
        select(c.from);
        commands->play();
        play(5400);
        c.command(*commands); // the track ends during its wait
        play(3000);                 // the late notice is handled here
        EXPECT_EQ(loaded(), c.lands);
        EXPECT_EQ(form->player()->CurrentOrderIndex(), c.orderIndex);
        EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join(" | ").toStdString();
        if (!*c.lands) {
            EXPECT_EQ(level(clockMs - 2000, clockMs), 0.0);
        }
    }
}

// Closing with a track's end still to be handled: the end is dropped, the engine is released without
// waiting on it, and every command afterwards finds no engine rather than a freed one.
TEST_F(TransportTest, ACloseWithATracksEndPendingLeavesNothingToReachTheReleasedEngine)
{
    threeTracks();
    select(0);
    commands->play();
    render(12500); // the end notice now waits for this thread
    commands->saveAtClose();
    EXPECT_EQ(form->player()->engine(), nullptr);
    renderWaits = false; // nothing left to render
    QCoreApplication::processEvents(); // the queued advance: dropped
    EXPECT_EQ(form->player()->CurrentStream(), 0u);
    EXPECT_EQ(form->player()->CurrentOrderIndex(), 0);
    commands->next();
    commands->stop();
    commands->pauseOrResume();
    commands->play();
    commands->last();
    form->showPosition();
    commands->setVolume(form->TrackBarVolume->position());
    form->seekDragReleased(Qt::LeftButton, 10, 5);
    EXPECT_EQ(form->player()->CurrentStream(), 0u);
    EXPECT_TRUE(dialogs.messages.contains("Error loading song!")); // loads fail: no sound output
}

// The player over an output that holds a second before it is heard and replaces what it holds for every
// change, as a sound server does (the queue is not a whole number of the mix's blocks).
class QueuedTransportTest : public TransportTest {
protected:
    QueuedTransportTest() : TransportTest(kRate + 300) {}
};

// A volume drag that crosses the moment the fade point is heard: every change takes the mix back, some
// of them to the very frame where the fade-out's sync was set off. The fade-out still runs, the track
// still ends once, and Next still plays the next entry.
TEST_F(QueuedTransportTest, TheFadeOutSurvivesAVolumeDragAcrossItsPointAndTheEndMovesOn)
{
    setPlaylist({track("a.flac", 10, 300), track("b8.flac", 8, 400)});
    select(0);
    commands->play(); // heard from 1.5 s on: the fade point at 7.5 s, the end at 11.5 s
    play(5800);
    const double playing = level(5000, 7000);
    EXPECT_NEAR(playing, 0.5 * 0.5 / std::sqrt(2.0), 0.01);
    // Every 5 ms, up to just before the fade point is heard.
    for (int ms = 7300; ms < 7500; ms += 5) {
        form->TrackBarVolume->setPosition(ms % 10 ? 49 : 50);
        play(5);
    }
    form->TrackBarVolume->setPosition(50);
    play(1000);
    EXPECT_LT(level(8000, 8400), 0.9 * playing) << "the fade-out runs";
    EXPECT_GT(level(8000, 8400), 0.2 * playing);
    play(3000);
    EXPECT_LT(level(9600, 11400), 0.001) << "the fade-out has run";
    EXPECT_EQ(loaded(), "a.flac");
    play(500); // the end is heard: Next waits its second and the load's one and a half
    EXPECT_EQ(loaded(), "b8.flac");
    EXPECT_EQ(form->player()->CurrentOrderIndex(), 1);
    play(3000);
    EXPECT_NEAR(level(clockMs - 500, clockMs), playing, 0.02);
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join(" | ").toStdString();
}

} // namespace
