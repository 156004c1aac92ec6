#include "MprisFixture.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDialog>
#include <QTest>

namespace {

TEST_F(MprisTest, TransportFromTheBusRunsTheButtonsHandlers)
{
    playlistOfThree();
    EXPECT_EQ(ctl({"status"}), "Stopped");
    EXPECT_EQ(ctl({"metadata", "mpris:trackid"}), "'/org/mpris/MediaPlayer2/TrackList/NoTrack'");

    ctl({"play"});
    ASSERT_NE(form->player()->CurrentStream(), 0u);
    EXPECT_EQ(playing(), q(dir / "a.flac"));
    EXPECT_EQ(waits, std::vector<int>({1500})) << "Play's wait before the load, as the button has it";
    EXPECT_EQ(ctl({"status"}), "Playing");
    EXPECT_EQ(ctl({"metadata", "--format", "{{xesam:title}} {{mpris:length}} {{xesam:url}}"}),
              "a.flac 20000000 " + QUrl::fromLocalFile(q(dir / "a.flac")).toString());

    ctl({"next"});
    EXPECT_EQ(playing(), q(dir / "b.flac"));
    EXPECT_EQ(form->player()->CurrentOrderIndex(), 1);
    EXPECT_EQ(form->ListBox3->selectedIndex(), 1);
    EXPECT_EQ(ctl({"metadata", "title"}), "b.flac");

    ctl({"previous"});
    EXPECT_EQ(playing(), q(dir / "a.flac"));
    EXPECT_EQ(form->player()->CurrentOrderIndex(), 0);

    // Pause only pauses; PlayPause is the Pause button: it resumes, and with nothing loaded it starts.
    play(3000);
    ctl({"pause"});
    EXPECT_EQ(activity(), audio::Activity::Paused);
    EXPECT_EQ(ctl({"status"}), "Paused");
    const double pausedAt = seconds();
    ctl({"pause"});
    EXPECT_EQ(activity(), audio::Activity::Paused);
    ctl({"play-pause"});
    EXPECT_EQ(activity(), audio::Activity::Playing);
    EXPECT_NEAR(seconds(), pausedAt, 0.05);

    ctl({"stop"});
    EXPECT_EQ(form->player()->CurrentStream(), 0u);
    EXPECT_EQ(form->LabelElapsed->caption(), "00:00");
    EXPECT_EQ(ctl({"status"}), "Stopped");
    ctl({"play-pause"});
    EXPECT_EQ(playing(), q(dir / "a.flac"));

    // At the end of a playlist that does not loop there is no next track, and the bus says so.
    form->player()->setCurrentOrderIndex(2);
    ctl({"next"});
    EXPECT_NE(exitCode, 0);
    EXPECT_EQ(playing(), q(dir / "a.flac"));
    form->CheckBox2->setChecked(true);
    ctl({"next"});
    EXPECT_EQ(playing(), q(dir / "a.flac"));
    EXPECT_EQ(form->player()->CurrentOrderIndex(), 0) << "looped to the first entry";
}

TEST_F(MprisTest, VolumeFollowsTheSliderAndPositionTheSeekBar)
{
    playlistOfThree();
    ctl({"volume", "0.25"});
    EXPECT_EQ(form->TrackBarVolume->position(), 25);
    form->TrackBarVolume->setPosition(70);
    EXPECT_EQ(ctl({"volume"}), "0.700000");
    ctl({"volume", "1.5"});
    EXPECT_EQ(form->TrackBarVolume->position(), 100);

    EXPECT_EQ(ctl({"position"}), "0.000000");
    ctl({"position", "5"});
    EXPECT_EQ(exitCode, 1) << "nothing loaded: nothing to seek";

    ctl({"play"});
    play(2500); // the fade-in is done
    ctl({"position", "7"});
    EXPECT_NEAR(seconds(), 7.0, 0.01);
    EXPECT_EQ(form->JvProgressBar1->position(), 7);
    EXPECT_NEAR(ctl({"position"}).toDouble(), 7.0, 0.01);
    EXPECT_NEAR(engine().volume(form->player()->CurrentStream()), 1.0, 0.01) << "a seek leaves the volume alone";

    ctl({"position", "3+"});
    EXPECT_NEAR(seconds(), 10.0, 0.01);
    ctl({"position", "30-"});
    EXPECT_NEAR(seconds(), 0.0, 0.01);
    ctl({"position", "25"}); // past the end of a 20 s track: not a position of it
    EXPECT_NEAR(seconds(), 0.0, 0.01);
    EXPECT_EQ(playing(), q(dir / "a.flac"));
    ctl({"position", "25+"}); // a seek past the end ends the track
    EXPECT_EQ(playing(), q(dir / "b.flac"));
}

TEST_F(MprisTest, ChangesAreAnnouncedOnceHandled)
{
    ChangeRecorder recorder;
    ASSERT_TRUE(listen(recorder));
    playlistOfThree();
    // Signals come through the bus, in the order they were sent.
    const auto announced = [&](const char* property) { return recorder.announced(property); };

    form->TrackBarVolume->setPosition(39);
    QTest::keyClick(form->TrackBarVolume, Qt::Key_Right); // moved by hand
    EXPECT_EQ(announced("Volume"), QVariant(0.4));

    recorder.changes.clear();
    QTest::mouseClick(form->PlayBtn, Qt::LeftButton);
    EXPECT_EQ(announced("PlaybackStatus"), QVariant("Playing"));
    EXPECT_EQ(announced("CanSeek"), QVariant(true));
    const auto metadata = qdbus_cast<QVariantMap>(announced("Metadata"));
    EXPECT_EQ(metadata.value("xesam:title"), QVariant("a.flac"));
    for (const auto& change : recorder.changes)
        EXPECT_FALSE(change.contains("Volume")) << "only what changed is announced";
}

// A command moves the play-order position even when its track cannot play: Previous becomes
// possible, and the bus hears of it.
TEST_F(MprisTest, APlayOrderMoveIsAnnouncedEvenWhenItsTrackCannotPlay)
{
    ChangeRecorder recorder;
    ASSERT_TRUE(listen(recorder));
    setPlaylist({track("a.flac", 20), dir / "gone.flac"});
    form->ListBox3->setSelectedIndex(1);
    commands->followTitleSelection();
    ASSERT_EQ(recorder.announced("CanPlay"), QVariant(true)); // the playlist's own change is through
    recorder.changes.clear();
    commands->play();
    EXPECT_EQ(dialogs.messages, QStringList({"Error loading song!"}));
    EXPECT_EQ(form->player()->CurrentOrderIndex(), 1);
    EXPECT_EQ(recorder.announced("CanGoPrevious"), QVariant(true));
}

// The sound menu's shuffle and loop toggles: read from the two flags, set through the toggles'
// handlers (with their messages), announced whichever way the flags change.
TEST_F(MprisTest, ShuffleAndLoopStatusFollowTheFlags)
{
    ChangeRecorder recorder;
    ASSERT_TRUE(listen(recorder));
    playlistOfThree();
    EXPECT_EQ(ctl({"shuffle"}), "Off");
    EXPECT_EQ(ctl({"loop"}), "None");

    ctl({"loop", "Playlist"});
    EXPECT_TRUE(form->CheckBox2->isChecked());
    EXPECT_EQ(form->JvLabel2->caption(), "Loop \u2713");
    EXPECT_EQ(ctl({"loop"}), "Playlist");
    ctl({"loop", "Playlist"}); // already so: no toggle, no message
    QDBusMessage set = QDBusMessage::createMethodCall("org.mpris.MediaPlayer2.tunsel", "/org/mpris/MediaPlayer2",
                                                      "org.freedesktop.DBus.Properties", "Set");
    set << "org.mpris.MediaPlayer2.Player" << "LoopStatus" << QVariant::fromValue(QDBusVariant("Track"));
    QDBusPendingCall reply = listener().asyncCall(set);
    QElapsedTimer wait;
    wait.start();
    while (!reply.isFinished() && wait.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(reply.isFinished());
    QCoreApplication::processEvents();
    EXPECT_TRUE(form->CheckBox2->isChecked()) << "a mode the player does not have changes nothing";
    EXPECT_EQ(dialogs.messages, QStringList({"Loop Mode ON"}));

    QCoreApplication::processEvents();
    ctl({"shuffle", "On"});
    EXPECT_TRUE(form->CheckBox1->isChecked());
    EXPECT_EQ(dialogs.messages.mid(1, 2), QStringList({"Shuffle Mode ON", "PlayList Order Rearranged.\r\nCliick OK To start Play"}));
    EXPECT_EQ(ctl({"shuffle"}), "On");

    // Changed in the window: announced on the bus.
    recorder.changes.clear();
    commands->toggleLoop();
    EXPECT_EQ(recorder.announced("LoopStatus"), QVariant("None"));
}

TEST_F(MprisTest, ACommandWhileADialogIsOpenIsRefusedAsTheButtonsAre)
{
    playlistOfThree();
    QDialog box(form.get());
    box.setWindowModality(Qt::ApplicationModal);
    box.show();
    ctl({"play"});
    EXPECT_NE(exitCode, 0);
    EXPECT_EQ(form->player()->CurrentStream(), 0u);
    ctl({"volume", "0.2"}); // the slider is out of reach as well
    EXPECT_EQ(form->player()->volume(), 50);
    box.hide();
    ctl({"play"});
    EXPECT_NE(form->player()->CurrentStream(), 0u);
    ctl({"volume", "0.2"});
    EXPECT_NE(form->player()->volume(), 50);
}

// Quit closes the window as Exit does; a command that was already on its way finds it closed and does
// nothing (it would otherwise try to load a track with the sound released, and say so in a box).
TEST_F(MprisTest, QuitClosesTheWindowAndACommandBehindItDoesNothing)
{
    playlistOfThree();
    form->show();
    QDBusConnection caller = QDBusConnection::connectToBus(m_address, "mpris-test-caller");
    const auto call = [&](const QString& interface, const QString& method) {
        return caller.asyncCall(QDBusMessage::createMethodCall(MprisService::kServiceName, MprisService::kObjectPath,
                                                               interface, method));
    };
    QDBusPendingCall quit = call("org.mpris.MediaPlayer2", "Quit");
    QDBusPendingCall play = call("org.mpris.MediaPlayer2.Player", "Play");
    QElapsedTimer clock;
    clock.start();
    while (!(quit.isFinished() && play.isFinished()) && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(quit.isError()) << quit.error().message().toStdString();
    EXPECT_TRUE(form->isHidden());
    EXPECT_EQ(form->player()->CurrentStream(), 0u);
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join(" | ").toStdString();
    QDBusConnection::disconnectFromBus("mpris-test-caller");
}

TEST_F(MprisTest, OpenUriAddsALocalFileAsASecondStartDoes)
{
    playlistOfThree();
    const auto added = track("d.flac", 2);
    ctl({"open", QUrl::fromLocalFile(q(added)).toString()});
    EXPECT_EQ(form->ListBox1->entry(3), q(added));
    EXPECT_EQ(form->ListBox2->entry(3), "3");
    EXPECT_EQ(form->player()->CurrentStream(), 0u) << "added, not played";

    ctl({"open", "https://example.com/e.mp3"});
    EXPECT_EQ(form->ListBox1->entryCount(), 4);
}

using MprisWithoutBusTest = PlayerTest;

TEST_F(MprisWithoutBusTest, ThePlayerRunsAndSaysSoOnce)
{
    static QStringList logged;
    logged.clear();
    const auto previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& text) {
        if (QLatin1String(context.category) == QLatin1String("tunsel.desktop"))
            logged.append(text);
    });
    {
        const QDBusConnection none = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), "no-bus");
        MprisService service(*commands, none);
        EXPECT_FALSE(service.isRegistered());
        setPlaylist({track("a.flac", 3)});
        form->ListBox3->setSelectedIndex(0);
        commands->chooseTitle();
        QTest::mouseClick(form->PlayBtn, Qt::LeftButton);
        EXPECT_NE(form->player()->CurrentStream(), 0u);
        QCoreApplication::processEvents();
    }
    QDBusConnection::disconnectFromBus("no-bus");
    qInstallMessageHandler(previous);
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged.first().startsWith("no session bus")) << logged.first().toStdString();
}

} // namespace
