// The commands with no window at all: a scripted user, an offline engine in virtual time, Qt Core.
#include "audio/Engine.h"
#include "commands/Commands.h"
#include "playback/Player.h"
#include "playlist/Playlist.h"
#include "support/AudioFixtures.h"
#include "support/RecordingDialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTimer>
#include <fstream>
#include <optional>
#include <gtest/gtest.h>

namespace {

using Column = Playlist::Column;
constexpr int kRate = 44100;

class CommandsTest : public ::testing::Test {
protected:
    // Each wait renders that much sound in virtual time, so a track's end arrives when it would.
    void render(int ms)
    {
        std::vector<float> out(size_t(ms) * kRate / 1000 * 2);
        m_engine->render(out.data(), int(out.size() / 2));
    }
    // Renders, then lets this thread handle what the engine's threads handed over (a track's end).
    void play(int ms)
    {
        render(ms);
        QCoreApplication::processEvents();
    }
    QString track(const std::string& name, double seconds = 6)
    {
        const auto path = dir / name;
        if (!std::filesystem::exists(path))
            fixtures::writeFlac(path, std::llround(seconds * kRate), kRate, 2, 16, fixtures::sine(440, kRate));
        return QString::fromStdString(path.string());
    }
    // A playlist as a restored one would be, in list order.
    void listOf(const QStringList& paths)
    {
        QStringList order;
        for (int i = 0; i < paths.size(); ++i)
            order << QString::number(i);
        playlist.restore(paths, order);
    }
    void selectTitle(int t)
    {
        playlist.select(Column::Titles, t);
        commands.chooseTitle();
    }
    QString loaded() const { return player.CurrentStream() ? QDir(player.loadedTrack()).dirName() : QString(); }

    fixtures::TempDir dir;
    fixtures::TempDir stateDir;
    RecordingDialogs user;
    Playlist playlist;
    audio::Engine* m_engine = nullptr;
    Player player {Player::Parts {[this] {
                                      auto engine = audio::Engine::openOffline(kRate);
                                      m_engine = engine.get();
                                      return engine;
                                  },
                                  [this](int ms) { render(ms); }}};
    commands::Commands commands {playlist, player, user,
                                 state::Folder(QString::fromStdString(stateDir.path().string()))};
};

// A listener's evening with nothing but the commands: Play, Next to the end of the list, a track that
// ends on its own, the end of the playlist, and the loop that starts it again.
TEST_F(CommandsTest, EveryTransportCommandRunsAndSpeaksWithoutAWindow)
{
    commands.startUp();
    listOf({track("a.flac"), track("b.flac"), track("c.flac")});
    selectTitle(0);
    commands.play();
    EXPECT_EQ(loaded(), "a.flac");
    EXPECT_EQ(playlist.counters(), (Playlist::Counters {3, std::pair {1, 3}, std::pair {1, 3}}));

    commands.next();
    EXPECT_EQ(loaded(), "b.flac");
    commands.last();
    EXPECT_EQ(loaded(), "c.flac");
    commands.next();
    EXPECT_EQ(user.messages, QStringList({"No Next song in the playlist."}));
    EXPECT_EQ(loaded(), "") << "Next stops before it finds there is no next entry";

    commands.first();
    EXPECT_EQ(loaded(), "a.flac");
    play(7000); // a's end: the next entry plays
    EXPECT_EQ(loaded(), "b.flac");
    commands.last();
    play(7000); // the last entry's end: the end of the playlist
    EXPECT_EQ(user.messages.last(), "End of playlist.");
    EXPECT_EQ(loaded(), "");

    commands.toggleLoop();
    EXPECT_EQ(user.messages.last(), "Loop Mode ON");
    commands.play();
    play(7000);
    EXPECT_EQ(loaded(), "a.flac") << "looping: the last entry's end starts the first again";
    commands.stop();
    EXPECT_EQ(loaded(), "");
}

// PlayFile writes the three counters from the selection it plays as the play order's entry.
TEST_F(CommandsTest, PlayFileWritesTheCountersOfTheEntryItPlays)
{
    commands.startUp();
    const QString path = track("ten.flac", 10);
    playlist.restore({path}, {"0"});
    playlist.select(Column::Order, 0);
    QSignalSpy rewound(&commands, &commands::Commands::seekBarRewound);
    // Whoever hears of the new track finds its counters written.
    std::optional<Playlist::Counters> whenStarted;
    QObject::connect(&player, &Player::trackStarted, [&] { whenStarted = playlist.counters(); });
    commands.PlayFile(path);
    const Playlist::Counters expected {1, std::pair {0, 1}, std::pair {1, 1}};
    EXPECT_EQ(playlist.counters(), expected);
    EXPECT_EQ(whenStarted, expected);
    EXPECT_EQ(player.CurrentOrderIndex(), 0);
    EXPECT_EQ(rewound.count(), 1);
    playlist.clearCounters();
    commands.PlayFile(path); // loaded: only the volume, and the order panel written again
    EXPECT_EQ(playlist.counters(), (Playlist::Counters {std::nullopt, std::nullopt, std::pair {1, 1}}));
    EXPECT_EQ(rewound.count(), 1);

    commands.stop();
    commands.PlayFile(path + ".missing");
    EXPECT_EQ(user.messages, QStringList({"Error loading song!"}));
}

// Play on a paused track resumes it and writes the order panel as a second PlayFile does, without
// the volume step that would cut the resume's fade-in short.
TEST_F(CommandsTest, PlayOnAPausedTrackResumesAndWritesTheOrderPanel)
{
    commands.startUp();
    listOf({track("a.flac"), track("b.flac"), track("c.flac")});
    selectTitle(1);
    commands.play();
    render(3000);
    commands.pauseOrResume();
    ASSERT_EQ(player.state(), Player::State::Paused);
    playlist.clearCounters();
    commands.play();
    EXPECT_EQ(player.state(), Player::State::Playing);
    EXPECT_EQ(playlist.counters().order, (std::pair {2, 3}));
    render(500);
    EXPECT_NEAR(m_engine->volume(player.CurrentStream()), 0.25f, 0.01f) << "the resume's fade runs on";
}

// Add Folder, Load Playlist and a hand-off show "Shuffle X" before they clear the shuffle flag: the
// rebuilt order's message about a missing first file comes with the indicator already off.
TEST_F(CommandsTest, ReplacingOrHandingOverShowsShuffleOffBeforeClearingTheFlag)
{
    commands.startUp();
    const QString a = track("a.flac"), b = track("b.flac");
    std::ofstream(dir / "set.m3u") << "a.flac\nb.flac\n";
    const QString gone = QString::fromStdString((dir / "gone.mp3").string());
    const struct {
        const char* what;
        std::function<void()> run;
        QStringList messages;
    } cases[] = {
        {"Add Folder", [&] { commands.addFolder(QString::fromStdString(dir.path().string())); }, {}},
        {"Load Playlist", [&] { commands.loadPlaylist(QString::fromStdString((dir / "set.m3u").string())); }, {}},
        {"a hand-off of a file that is gone",
         [&] {
             playlist.clear();
             commands.takeHandedOverFile(gone);
         },
         {"The file \r\n" + gone + "\r\ndoes not exist!"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        listOf({a, b});
        playlist.setShuffle(true);
        user.messages.clear();
        std::optional<bool> flagWhenShown;
        qsizetype messagesWhenShown = -1;
        const auto shown = QObject::connect(&commands, &commands::Commands::shuffleModeShown, [&](bool on) {
            EXPECT_FALSE(on);
            flagWhenShown = playlist.shuffle();
            messagesWhenShown = user.messages.size();
        });
        c.run();
        QObject::disconnect(shown);
        EXPECT_EQ(flagWhenShown, true);
        EXPECT_EQ(messagesWhenShown, 0);
        EXPECT_FALSE(playlist.shuffle());
        EXPECT_EQ(user.messages, c.messages);
    }
}

// What comes from outside (the bus) waits for the thread's event loop, and is refused while a box is
// open or once the player has closed.
TEST_F(CommandsTest, ACommandFromOutsideWaitsItsTurnAndIsRefusedWhileABoxIsOpen)
{
    commands.startUp();
    listOf({track("a.flac")});
    int ran = 0;
    ASSERT_TRUE(commands.post([&] { ++ran; }));
    EXPECT_EQ(ran, 0) << "not inside the caller's turn";
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, 1);

    // Asked for while a message is open: refused. Asked for before, run after it closed: it runs.
    bool refused = false;
    ASSERT_TRUE(commands.post([&] { ++ran; }));
    user.whileMessage = [&] { refused = !commands.post([&] { ++ran; }); };
    commands.toggleLoop();
    EXPECT_TRUE(refused);
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, 2);

    ASSERT_TRUE(commands.saveAtClose());
    EXPECT_FALSE(commands.post([&] { ++ran; }));
    EXPECT_EQ(player.engine(), nullptr);
}

// An error that ends a command is shown once and ends it there; a command run from another's steps
// is a step of that one, so its error ends the outer command too.
TEST_F(CommandsTest, AnErrorEndsTheCommandWhoseStepsRaisedItAndIsShownOnce)
{
    commands.startUp();
    listOf({track("a.flac"), track("b.flac"), track("c.flac")});
    playlist.restoreOrder({"0", "zz", "1"});

    // A double click on c: its selection sync walks the order into "zz"; the error ends the double
    // click before it plays anything.
    playlist.select(Column::Titles, 2);
    commands.playChosenTitle();
    EXPECT_EQ(user.messages, QStringList({"'zz' is not a valid integer value"}));
    EXPECT_EQ(loaded(), "");
    EXPECT_EQ(playlist.selected(Column::Order), 0) << "what the walk reached stays selected";
    EXPECT_EQ(playlist.counters().files, 3);

    // The same error in a command of its own.
    user.messages.clear();
    playlist.select(Column::Order, 1);
    commands.followOrderSelection();
    EXPECT_EQ(user.messages, QStringList({"'zz' is not a valid integer value"}));
}

// A box runs an event loop of its own: a command that runs there (a second start's file, the bus) is a
// command of its own, so its error is shown and ends only it; the command that opened the box goes on.
TEST_F(CommandsTest, ACommandRunInABoxsEventLoopIsACommandOfItsOwn)
{
    commands.startUp();
    listOf({track("a.flac"), track("b.flac")});
    selectTitle(0);
    user.whileMessage = [&] {
        QEventLoop box;
        QTimer::singleShot(0, &box, [&] {
            playlist.restoreOrder({"0", "zz"});
            playlist.select(Column::Order, 1);
            commands.followOrderSelection(); // fails on "zz"
            playlist.restoreOrder({"0", "1"});
            box.quit();
        });
        box.exec();
    };
    commands.toggleShuffle();
    EXPECT_EQ(user.messages, QStringList({"Shuffle Mode ON", "'zz' is not a valid integer value",
                                          "PlayList Order Rearranged.\r\nCliick OK To start Play"}));
    EXPECT_NE(loaded(), "") << "the shuffle toggle went on to play";
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
