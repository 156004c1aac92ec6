#include "commands/CommandsFixture.h"
#include "state/StateFolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <sys/resource.h>

namespace {

class SavedStateTest : public PlayerTest {
protected:
    SavedStateTest()
    {
        stateFolderPath = q(dir.path());
        start();
    }

    QByteArray read(const QString& name) const
    {
        QFile file(stateFolder().file(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }
    void write(const QString& name, const QByteArray& bytes) const
    {
        QFile file(stateFolder().file(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // A new run: the window is created (lists read) and shown (preferences applied).
    void restart(const QString& commandLineFile = {})
    {
        start(commandLineFile);
        commands->restoreSession(); // as the window's first showing runs it
    }
};

TEST_F(SavedStateTest, CloseThenStartBringsBackListsOrderSelectionModesAndVolume)
{
    setPlaylist({"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"}, {2, 0, 1});
    form->ListBox2->setSelectedIndex(1);
    commands->followOrderSelection();
    form->CheckBox2->setChecked(true);
    form->playlist()->setShuffle(true); // shuffle mode on, with this order
    form->TrackBarVolume->setPosition(30);
    ASSERT_TRUE(commands->saveAtClose());
    EXPECT_EQ(read("playlist.txt"), "/m/a.mp3\r\n/m/b.mp3\r\n/m/c.mp3\r\n");
    EXPECT_EQ(read("playlist2.txt"), "2\r\n0\r\n1\r\n");
    EXPECT_EQ(read("MyPref.Ini"), "[Check]\r\nList2=1\r\nRepeat=1\r\n[Items]\r\nBox2=1\r\nBox1=0\r\nVolume=30\r\n");

    restart();
    EXPECT_EQ(entries(form->ListBox1), QStringList({"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"}));
    EXPECT_EQ(entries(form->ListBox3), QStringList({"a.mp3", "b.mp3", "c.mp3"}));
    EXPECT_EQ(entries(form->ListBox2), QStringList({"2", "0", "1"})); // not rebuilt
    EXPECT_EQ(form->ListBox2->selectedIndex(), 1);
    EXPECT_EQ(form->ListBox1->selectedIndex(), 0);
    EXPECT_EQ(form->player()->CurrentOrderIndex(), 1);
    EXPECT_TRUE(form->CheckBox1->isChecked());
    EXPECT_EQ(form->JvLabel1->caption(), QString::fromUtf8("Shuffle ✓"));
    EXPECT_TRUE(form->Action10->checked());
    EXPECT_TRUE(form->CheckBox2->isChecked());
    EXPECT_EQ(form->JvLabel2->caption(), QString::fromUtf8("Loop ✓"));
    EXPECT_EQ(form->TrackBarVolume->position(), 30);
    EXPECT_EQ(form->Memo1->text(), "/m/a.mp3");
    EXPECT_EQ(panel(0), "Files = 3");
    EXPECT_TRUE(dialogs.messages.isEmpty());

    // A cleared playlist is saved as empty and stays cleared.
    commands->clearList();
    ASSERT_TRUE(commands->saveAtClose());
    restart();
    EXPECT_EQ(form->ListBox1->entryCount(), 0);
    EXPECT_EQ(read("playlist.txt"), "");
}

TEST_F(SavedStateTest, AOneOffRunWithAFileReadsNoListAndWritesNothing)
{
    write("playlist.txt", "/m/a.mp3\r\n");
    write("playlist2.txt", "0\r\n");
    write("MyPref.Ini", "[Items]\r\nVolume=40\r\n");
    const auto song = track("only.flac", 3);
    restart(q(song));
    EXPECT_EQ(entries(form->ListBox1), QStringList({q(song)}));
    EXPECT_EQ(form->TrackBarVolume->position(), 40); // the preferences still apply
    EXPECT_NE(form->player()->CurrentStream(), 0u);
    ASSERT_TRUE(commands->saveAtClose());
    EXPECT_EQ(read("playlist.txt"), "/m/a.mp3\r\n");
    EXPECT_EQ(read("playlist2.txt"), "0\r\n");
    EXPECT_EQ(read("MyPref.Ini"), "[Items]\r\nVolume=40\r\n");
}

TEST_F(SavedStateTest, DamagedFilesOpenTheWindowWithThePlaylistKept)
{
    const struct {
        const char* what;
        QByteArray order;
        QByteArray prefs;
        int volume;
        const char* message; // "" for none
    } cases[] = {
        {"damaged Box2", "0\r\n1\r\n", "[Items]\r\nBox2=zz\r\nVolume=abc\r\n", 50, "List index out of bounds (-1)"},
        {"Box2 past the end", "0\r\n1\r\n", "[Items]\r\nBox2=7\r\n", 50, "List index out of bounds (-1)"},
        {"order entry not a number", "x\r\n1\r\n", "[Items]\r\nBox2=0\r\nVolume=250\r\n", 100, "'x' is not a valid integer value"},
        {"no last line end", "0\r\n1", "[Items]\r\nBox2=1", 50, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write("playlist.txt", "/m/a.mp3\r\n/m/b.mp3\r\n" + QByteArray(1 << 20, 'x')); // and a line no path can be
        write("playlist2.txt", c.order);
        write("MyPref.Ini", c.prefs);
        dialogs.messages.clear();
        restart();
        EXPECT_EQ(entries(form->ListBox1), QStringList({"/m/a.mp3", "/m/b.mp3", ""}));
        EXPECT_EQ(form->TrackBarVolume->position(), c.volume);
        EXPECT_EQ(dialogs.messages, *c.message ? QStringList({c.message}) : QStringList());
    }
}

TEST_F(SavedStateTest, AFileThatCannotBeWrittenAbandonsTheClose)
{
    stateFolderPath = "/dev/null/state";
    start();
    setPlaylist({"/m/a.mp3"});
    EXPECT_FALSE(commands->saveAtClose());
    EXPECT_EQ(dialogs.messages, QStringList({"Unable to write to /dev/null/state/MyPref.Ini"}));
    EXPECT_EQ(form->player()->engine(), nullptr); // the sound output is released all the same

    // The play order cannot replace what stands at its name: the close is abandoned with the
    // system's words, the files before it are written whole, and no temporary file is left behind.
    stateFolderPath = q(dir.path());
    start();
    setPlaylist({"/m/a.mp3"});
    std::filesystem::create_directory(dir / "playlist2.txt");
    dialogs.messages.clear();
    EXPECT_FALSE(commands->saveAtClose());
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].startsWith("Cannot create file \"" + stateFolder().file("playlist2.txt") + "\"."));
    EXPECT_EQ(read("playlist.txt"), "/m/a.mp3\r\n");
    EXPECT_EQ(QDir(q(dir.path())).entryList(QDir::Files | QDir::Hidden).size(), 2); // MyPref.Ini, playlist.txt
}

// A disk that fills up (here a file-size limit, which fails writes as a full disk does, without root):
// every file keeps its old contents whole, the user is told in the words of the file that failed, and
// the close is abandoned. Save Playlist As over an existing playlist keeps it whole too.
TEST_F(SavedStateTest, AFullDiskKeepsEveryOldFileWholeAndSaysSo)
{
    const QByteArray oldPrefs = "[Items]\r\nVolume=10\r\n";
    const QByteArray oldPaths = "/old/one.mp3\r\n";
    const QByteArray oldOrder = "0\r\n";
    const QByteArray oldPlaylist = "/old/kept.mp3\r\n";
    const QString m3u = q(dir / "saved.m3u");
    setPlaylist({"/m/" + std::string(120, 'a') + ".mp3", "/m/b.mp3"}); // longer than either limit
    const struct {
        const char* what;
        rlim_t limit;
        QString message;
        bool prefsWritten;
    } cases[] = {
        {"not even the preferences fit", 16, "Unable to write to " + stateFolder().file("MyPref.Ini"), false},
        {"the preferences fit, the path list does not", 100, "Cannot create file \"" + stateFolder().file("playlist.txt") + "\".",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write("MyPref.Ini", oldPrefs);
        write("playlist.txt", oldPaths);
        write("playlist2.txt", oldOrder);
        QFile old(m3u);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        ASSERT_EQ(old.write(oldPlaylist), oldPlaylist.size());
        old.close();
        dialogs.messages.clear();
        dialogs.fileNameChoices.push_back(m3u);

        rlimit previous {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = previous;
        limited.rlim_cur = c.limit;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
        const bool closed = commands->saveAtClose();
        commands->savePlaylistAs();
        ::setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);

        EXPECT_FALSE(closed);
        ASSERT_EQ(dialogs.messages.size(), 2);
        EXPECT_TRUE(dialogs.messages[0].startsWith(c.message)) << dialogs.messages[0].toStdString();
        EXPECT_TRUE(dialogs.messages[1].startsWith("Cannot create file \"" + m3u + "\".")) << dialogs.messages[1].toStdString();
        if (c.prefsWritten)
            EXPECT_TRUE(read("MyPref.Ini").startsWith("[Items]\r\nVolume=50\r\n")) << read("MyPref.Ini").toStdString();
        else
            EXPECT_EQ(read("MyPref.Ini"), oldPrefs);
        EXPECT_EQ(read("playlist.txt"), oldPaths);
        EXPECT_EQ(read("playlist2.txt"), oldOrder);
        QFile kept(m3u);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), oldPlaylist);
        // No temporary file is left behind.
        EXPECT_EQ(QDir(q(dir.path())).entryList(QDir::Files | QDir::Hidden).size(), 4);
    }
}

// The real program, from a copy of its own in a folder of its own (its files are kept beside it).
class SavedStateProcessTest : public ::testing::Test {
protected:
    SavedStateProcessTest()
    {
        EXPECT_TRUE(QFile::copy(TUNSEL_BINARY, binary));
        QFile::setPermissions(binary, QFile::permissions(binary) | QFileDevice::ExeOwner);
        env.insert("XDG_RUNTIME_DIR", folder.path());
    }
    void writeFile(const QString& name, const QByteArray& bytes)
    {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray readFile(const QString& name)
    {
        QFile file(folder.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Starts the player and waits until its hand-off socket listens.
    void start(QProcess& player)
    {
        QFile::remove(folder.filePath("Zozuderu.socket")); // left by a copy that was killed
        player.setProcessEnvironment(env);
        player.start(binary, {});
        ASSERT_TRUE(player.waitForStarted(5000));
        for (int i = 0; i < 1000 && !QFile::exists(folder.filePath("Zozuderu.socket")); ++i)
            QTest::qWait(10);
        ASSERT_TRUE(QFile::exists(folder.filePath("Zozuderu.socket")));
    }
    void handOver(const QString& path)
    {
        QProcess second;
        second.setProcessEnvironment(env);
        second.start(binary, {path});
        ASSERT_TRUE(second.waitForFinished(10000));
        ASSERT_EQ(second.exitCode(), 0);
    }

    QTemporaryDir folder;
    QString binary = folder.filePath("tunsel");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
};

// SIGTERM closes the window as the close box does, so the state is saved.
TEST_F(SavedStateProcessTest, SigtermSavesTheStateAndExitsWithZero)
{
    writeFile("playlist.txt", "/m/a.mp3\r\n/m/b.mp3\r\n");
    writeFile("playlist2.txt", "1\r\n0\r\n");
    QProcess player;
    start(player);
    handOver("/m/c.mp3");
    ::kill(pid_t(player.processId()), SIGTERM);
    ASSERT_TRUE(player.waitForFinished(10000));
    EXPECT_EQ(player.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(player.exitCode(), 0);
    EXPECT_EQ(readFile("playlist.txt"), "/m/a.mp3\r\n/m/b.mp3\r\n/m/c.mp3\r\n");
    EXPECT_EQ(readFile("playlist2.txt"), "1\r\n0\r\n2\r\n");
    EXPECT_TRUE(readFile("MyPref.Ini").contains("Volume=50"));
}

// Killed outright in the middle of saving a long playlist, again and again: the file on disk is
// always the old one or the new one, whole.
TEST_F(SavedStateProcessTest, AKillDuringASaveLeavesTheOldOrTheNewFileWhole)
{
    QByteArray old;
    for (int i = 0; i < 100000; ++i)
        old += "/music/album " + QByteArray::number(i / 12) + "/track " + QByteArray::number(i) + ".mp3\r\n";
    writeFile("playlist.txt", old);
    int sawOld = 0, sawNew = 0;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        QProcess player;
        start(player);
        const QByteArray added = "/music/new " + QByteArray::number(round) + ".mp3";
        handOver(QString::fromUtf8(added));
        const QByteArray before = readFile("playlist.txt");
        ::kill(pid_t(player.processId()), SIGTERM);
        QThread::usleep(unsigned(round * 40000)); // somewhere in the save, or before or after it
        ::kill(pid_t(player.processId()), SIGKILL);
        ASSERT_TRUE(player.waitForFinished(10000));
        const QByteArray after = readFile("playlist.txt");
        if (after == before) {
            ++sawOld;
        } else {
            EXPECT_EQ(after, before + added + "\r\n");
            ++sawNew;
        }
    }
    std::printf("killed during the save: old file kept %d times, new file whole %d times\n", sawOld, sawNew);
}


// The folder the state was read from is the one written to: when it has become read-only by the close,
// the close fails there and says so, rather than moving the state to the config folder, whose copy the
// next start would not read. The folder is made read-only under the running copy by a read-only bind
// mount in a mount namespace of the test's own (root and unshare needed).
TEST_F(SavedStateProcessTest, AFolderThatBecameReadOnlyFailsTheCloseWhereTheStateWasRead)
{
    if (::getuid() != 0 || QStandardPaths::findExecutable("unshare").isEmpty())
        GTEST_SKIP() << "needs root and unshare to make the folder read-only under the running copy";
    writeFile("playlist.txt", "/m/a.mp3\r\n");
    writeFile("playlist2.txt", "0\r\n");
    QTemporaryDir config, runtime; // the lock, held open for writing, would keep the folder from turning read-only
    const QString script = QStringLiteral(R"(
        set -e
        cd "$1"
        mount --bind . . && cd "$PWD"
        XDG_CONFIG_HOME="$2" XDG_RUNTIME_DIR="$3" ./tunsel & player=$!
        for i in $(seq 400); do [ -S "$3/Zozuderu.socket" ] && break; sleep 0.05; done
        XDG_RUNTIME_DIR="$3" ./tunsel # answered once the window exists
        sleep 1 # and its quit signals are caught
        mount -o remount,ro,bind .
        kill -TERM $player
        sleep 3
        if kill -0 $player 2>/dev/null; then echo still running; kill -KILL $player; fi
    )");
    QProcess unshare;
    unshare.setProcessEnvironment(env);
    unshare.start("unshare", {"--mount", "--propagation", "private", "bash", "-c", script, "bash", folder.path(), config.path(), runtime.path()});
    ASSERT_TRUE(unshare.waitForFinished(30000));
    if (unshare.exitCode() != 0)
        GTEST_SKIP() << "no mount namespace here: " << unshare.readAllStandardError().toStdString();
    EXPECT_EQ(unshare.readAllStandardOutput(), "still running\n") << "the close was abandoned: its message is open";
    EXPECT_FALSE(QFile::exists(config.filePath("tunsel"))) << "nothing was written anywhere else";
    EXPECT_EQ(readFile("playlist.txt"), "/m/a.mp3\r\n");
}

} // namespace
