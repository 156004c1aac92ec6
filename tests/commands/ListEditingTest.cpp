/*
 * Runs the commands that edit the playlist or switch its modes through scripted dialogs, then
 * reads the outcome off the form and the recorded messages. A test queues file names or answers
 * first, because the command asks for them while it runs. ListBox1 holds full paths, ListBox3
 * their file names in the same order, and ListBox2 the play order, as indexes into ListBox1
 * written as text. To choose a track, a test selects a title and calls followTitleSelection(),
 * which carries the choice over to the path and the order entry that the commands work on.
 */
#include "CommandsFixture.h"

#include <QFile>
#include <fstream>
#include <set>

namespace {

class ListEditingTest : public PlayerTest {
protected:
    // An empty file that exists: a line naming it is taken like a track.
    QString touch(const std::string& name)
    {
        // Opening the stream creates the file and the temporary closes it at the end of the
        // statement, so it exists before its path is returned. A missing parent folder would fail
        // silently.
        std::ofstream(dir / name) << "";
        return q(dir / name);
    }
    void writeBytes(const std::string& name, const QByteArray& bytes)
    {
        // Opened without the Text flag, so CRLF, bare LF and bytes that are not UTF-8 reach the
        // disk exactly as given. The destructor closes the file, so a load that follows sees all
        // of it.
        QFile file(q(dir / name));
        // A failed ASSERT leaves only this helper; the calling test carries on with the failure
        // recorded.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    void load(const QString& playlist)
    {
        // Queued before the call: loadPlaylist() without an argument asks for the name through a
        // dialog, which takes this choice.
        dialogs.fileNameChoices.push_back(playlist);
        commands->loadPlaylist();
    }
    // Sorts its own copy, so a caller can check which indexes a shuffled order holds and still use
    // the order itself.
    QStringList sorted(QStringList list)
    {
        list.sort();
        return list;
    }
};

TEST_F(ListEditingTest, SaveThenLoadGivesTheSameListInListOrderWithShuffleCleared)
{
    const QString a = touch("a.mp3"), b = touch("b.flac"), c = touch("c.mp3");
    // The play order 2, 0, 1 would start with b.flac; the file must start with c.mp3, which shows
    // that saving follows the list and not the play order.
    setPlaylist({dir / "c.mp3", dir / "a.mp3", dir / "b.flac"}, {2, 0, 1});
    form->ListBox1->setSelectedIndex(1);
    dialogs.fileNameChoices.push_back(q(dir / "list.m3u"));
    commands->savePlaylistAs();
    // The part from " in " onwards is cut off before comparing.
    EXPECT_EQ(dialogs.dialogsShown.last().section(" in ", 0, 0), "save: Save Playlist Playlist Files (*.m3u)|*.m3u .m3u");
    QFile saved(q(dir / "list.m3u"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), (c + "\r\n" + a + "\r\n" + b + "\r\n").toUtf8());

    // Set on the playlist rather than through the check box, so the load has a shuffle flag to
    // clear.
    form->playlist()->setShuffle(true);
    commands->clearList();
    load(q(dir / "list.m3u"));
    EXPECT_EQ(dialogs.dialogsShown.last(), "open: Open Playlist Playlist Files (*.m3u)|*.m3u .m3u");
    EXPECT_EQ(entries(form->ListBox1), QStringList({c, a, b}));
    EXPECT_EQ(entries(form->ListBox3), QStringList({"c.mp3", "a.mp3", "b.flac"}));
    EXPECT_EQ(entries(form->ListBox2), QStringList({"0", "1", "2"}));
    EXPECT_EQ(form->ListBox1->selectedIndex(), 0);
    EXPECT_EQ(form->ListBox2->selectedIndex(), 0);
    EXPECT_EQ(form->player()->CurrentOrderIndex(), 0);
    EXPECT_FALSE(form->CheckBox1->isChecked());
    EXPECT_EQ(form->JvLabel1->caption(), "Shuffle X");
    EXPECT_EQ(form->Memo1->text(), c);
    EXPECT_EQ(QStringList({panel(0), panel(1), panel(2)}), QStringList({"Files = 3", "Pos=1/3", "Num=1/3"}));
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

// A name as long as the file system allows is saved: the temporary file beside it has a short name.
TEST_F(ListEditingTest, SaveToTheLongestNameAFolderTakes)
{
    // No such file is created: saving writes the path without asking whether it exists.
    setPlaylist({"/m/a.mp3"});
    const QString target = q(dir.path()) + "/" + QString(251, 'L') + ".m3u"; // 255 bytes
    dialogs.fileNameChoices.push_back(target);
    commands->savePlaylistAs();
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('\n').toStdString();
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), "/m/a.mp3\r\n");
}

// Four of the lines become entries. The "#" lines, the blank one and the missing file are passed
// over, and the upper-case copy of a's path adds nothing. notes.txt is taken, so the extension
// does not matter here, and sub/x.mp3 is found from the playlist's own folder. The last line has
// no line end and its byte E9 is not valid UTF-8 there, so it names the file only when read as
// Latin-1.
TEST_F(ListEditingTest, LoadTakesOnlyExistingFilesNotYetListed)
{
    const QString a = touch("a.mp3"), notes = touch("notes.txt");
    std::filesystem::create_directory(dir / "sub");
    const QString inSub = q(dir / "sub" / "x.mp3");
    std::ofstream(dir / "sub" / "x.mp3") << "";
    const QString latin1 = touch("caf\xC3\xA9.mp3"); // the file name in UTF-8, the line in Latin-1
    writeBytes("mixed.m3u", "#EXTM3U\r\n#EXTINF:123,Artist - Title\r\n" + a.toUtf8() + "\r\n" + a.toUpper().toUtf8()
                                + "\r\n\r\n" + notes.toUtf8() + "\n" + q(dir / "missing.mp3").toUtf8() + "\nsub/x.mp3\r\n"
                                + q(dir.path()).toUtf8() + "/caf\xE9.mp3");
    load(q(dir / "mixed.m3u"));
    EXPECT_EQ(entries(form->ListBox1), QStringList({a, notes, inSub, latin1}));
    EXPECT_EQ(entries(form->ListBox2), QStringList({"0", "1", "2", "3"}));
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

// Playlists made on Windows name files with backslashes, relative to the playlist; a file named once
// relative and once absolute, or through "." and "..", is one entry, stored without them.
TEST_F(ListEditingTest, LoadReadsWindowsLinesAndStoresPathsNormalised)
{
    std::filesystem::create_directories(dir / "Album" / "CD 1");
    std::filesystem::create_directories(dir / "lists");
    for (const char* f : {"Album/01 - Song.mp3", "Album/CD 1/02.flac", "Album/back\\slash.mp3"})
        std::ofstream(dir / f) << "";
    const QString song = q(dir / "Album" / "01 - Song.mp3");
    // Five lines give three entries: the third and fourth lead to the same song as the first. The
    // last names a file with a real backslash in its name; turning that into a slash would look
    // for slash.mp3 in a folder "back" that does not exist.
    writeBytes("lists/win.m3u", "..\\Album\\01 - Song.mp3\r\n..\\Album\\CD 1\\02.flac\r\n" + song.toUtf8() + "\r\n"
                                    "../Album/./01 - Song.mp3\r\n" + q(dir / "lists" / ".." / "Album" / "back\\slash.mp3").toUtf8()
                                    + "\r\n");
    load(q(dir / "lists" / "win.m3u"));
    EXPECT_EQ(entries(form->ListBox1),
              QStringList({song, q(dir / "Album" / "CD 1" / "02.flac"), q(dir / "Album" / "back\\slash.mp3")}));
    // The title is what follows the last slash; a backslash kept in a path does not split it.
    EXPECT_EQ(entries(form->ListBox3), QStringList({"01 - Song.mp3", "02.flac", "back\\slash.mp3"}));
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(ListEditingTest, LoadThatTakesNothingEmptiesThePlaylistAndQuotesTheLastLine)
{
    // Gives the first case an entry to lose; the later cases start from the list it emptied.
    setPlaylist({dir / "old.mp3"});
    const struct {
        const char* name;
        QByteArray bytes;
        QString lastLine;
    } cases[] = {{"empty.m3u", "", ""},
                 {"missing.m3u", "/no/such/one.mp3\r\n/no/such/two.mp3", "/no/such/two.mp3"},
                 // a line no path can be: quoted in part
                 {"long.m3u", "/m/a.mp3\n" + QByteArray(100000, 'x'), QString(300, 'x') + "..."}};
    for (const auto& c : cases) {
        dialogs.messages.clear();
        writeBytes(c.name, c.bytes);
        load(q(dir / c.name));
        EXPECT_EQ(form->ListBox1->entryCount(), 0) << c.name;
        EXPECT_TRUE(form->Memo1->text().isEmpty());
        EXPECT_TRUE(panel(0).isEmpty());
        EXPECT_EQ(dialogs.messages, QStringList({"Failed To Load The Playlist\r\n" + q(dir / c.name) + "\r\n\r\n"
                                                 + c.lastLine + " Not Found"}));
    }

    // A playlist that cannot be opened: the system's words, and the playlist untouched.
    setPlaylist({dir / "kept.mp3"});
    dialogs.messages.clear();
    load(q(dir / "no-such.m3u"));
    EXPECT_EQ(form->ListBox1->entryCount(), 1);
    // ASSERT, because the next line indexes the first message. Only its beginning is compared,
    // since the rest is the system's text.
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].startsWith("Cannot open file \"" + q(dir / "no-such.m3u") + "\". "));
}

TEST_F(ListEditingTest, DeleteAsksThenRebuildsTheOrderAndSelectsItsFirstEntry)
{
    setPlaylist({"/m/a.mp3", "/m/b.mp3", "/m/c.mp3", "/m/d.mp3"});
    form->ListBox3->setSelectedIndex(1);
    commands->followTitleSelection();
    // False declines the question: the message is shown, but all four entries stay.
    dialogs.answers = {false};
    commands->deleteSelected();
    EXPECT_EQ(dialogs.messages, QStringList({"Remove \"/m/b.mp3\"\r\nFrom The Play List ?"}));
    EXPECT_EQ(form->ListBox1->entryCount(), 4);

    dialogs.answers = {true};
    commands->deleteSelected();
    EXPECT_EQ(entries(form->ListBox1), QStringList({"/m/a.mp3", "/m/c.mp3", "/m/d.mp3"}));
    EXPECT_EQ(entries(form->ListBox3), QStringList({"a.mp3", "c.mp3", "d.mp3"}));
    // Indexes are renumbered after a removal: c.mp3 was path 2 and is now path 1, so an order left
    // as it was would point past the end.
    EXPECT_EQ(entries(form->ListBox2), QStringList({"0", "1", "2"}));
    EXPECT_EQ(form->ListBox1->selectedIndex(), 0);
    EXPECT_EQ(panel(0), "Files = 3");

    // With shuffle on the rest gets a fresh random order, and its first entry is selected.
    form->CheckBox1->setChecked(true);
    dialogs.answers = {true};
    commands->deleteSelected();
    // The order is random, so only its contents are fixed: two tracks left, indexes 0 and 1. The
    // selected path must be the one its first entry names.
    const QStringList order = entries(form->ListBox2);
    EXPECT_EQ(sorted(order), QStringList({"0", "1"}));
    EXPECT_EQ(form->ListBox1->selectedIndex(), order[0].toInt());

    // The last track: the question, then the empty playlist.
    form->CheckBox1->setChecked(false);
    // One answer for each of the two deletions below, which take the list from two tracks to one
    // and then to none.
    dialogs.answers = {true, true};
    commands->deleteSelected();
    ASSERT_EQ(form->ListBox1->entryCount(), 1);
    // Read before the deletion, as the question has to name a track that is gone afterwards.
    const QString last = form->ListBox1->entry(0);
    dialogs.messages.clear();
    commands->deleteSelected();
    EXPECT_EQ(dialogs.messages, QStringList({"Remove \"" + last + "\"\r\nFrom The Play List ?",
                                             "Playlist is Empty Now.\r\nPlease Add Some Files."}));
    EXPECT_EQ(form->ListBox2->entryCount(), 0);
    EXPECT_TRUE(form->Memo1->text().isEmpty());
}

TEST_F(ListEditingTest, ClearListIsRefusedWhileATrackIsLoaded)
{
    setPlaylist({track("a.flac", 4)});
    form->ListBox3->setSelectedIndex(0);
    commands->followTitleSelection();
    commands->play();
    commands->clearList();
    EXPECT_EQ(dialogs.messages, QStringList({"Can Not Proceed Because Player Is Active"}));
    EXPECT_EQ(form->ListBox1->entryCount(), 1);

    // Stop unloads the track, and with nothing loaded the same command goes through.
    commands->stop();
    commands->clearList();
    EXPECT_EQ(form->ListBox1->entryCount(), 0);
    EXPECT_EQ(form->ListBox2->entryCount(), 0);
    EXPECT_TRUE(form->Memo1->text().isEmpty());
    EXPECT_TRUE(panel(0).isEmpty() && panel(1).isEmpty() && panel(2).isEmpty());
}

TEST_F(ListEditingTest, ShuffleStopsRebuildsTellsInOrderThenPlaysTheFirstOfTheNewOrder)
{
    setPlaylist({track("a.flac", 6, 300), track("b.flac", 6, 400), track("c.flac", 6, 500), track("d.flac", 6, 600)});
    form->ListBox3->setSelectedIndex(2);
    commands->followTitleSelection();
    commands->play();
    // Drops the waits of the play above, leaving only those the toggle causes.
    waits.clear();
    commands->toggleShuffle();
    EXPECT_EQ(waits, std::vector<int>({1000, 1500})); // Stop, then Play's load
    EXPECT_EQ(dialogs.messages, QStringList({"Shuffle Mode ON", "PlayList Order Rearranged.\r\nCliick OK To start Play"}));
    const QStringList order = entries(form->ListBox2);
    EXPECT_EQ(sorted(order), QStringList({"0", "1", "2", "3"}));
    // Whatever the shuffle gave, the path shown follows its first entry: an order of 2, 0, 3, 1
    // would show path 2, c.flac.
    EXPECT_EQ(form->Memo1->text(), form->ListBox1->entry(order[0].toInt()));
    EXPECT_NE(form->player()->CurrentStream(), 0u);
    EXPECT_EQ(form->JvLabel1->caption(), QString::fromUtf8("Shuffle ✓"));
    EXPECT_TRUE(form->Action10->checked());

    dialogs.messages.clear();
    commands->toggleShuffle();
    EXPECT_EQ(dialogs.messages.first(), "Shuffle Mode OFF");
    EXPECT_EQ(entries(form->ListBox2), QStringList({"0", "1", "2", "3"}));
    // Back in list order the first entry is path 0, so a.flac is shown whichever track was
    // playing.
    EXPECT_EQ(form->Memo1->text().section('/', -1), "a.flac");
    EXPECT_EQ(form->JvLabel1->caption(), "Shuffle X");
    EXPECT_FALSE(form->Action10->checked());
}

TEST_F(ListEditingTest, LoopToggleChangesOnlyTheFlagAndItsDisplays)
{
    setPlaylist({track("a.flac", 6)});
    form->ListBox3->setSelectedIndex(0);
    commands->followTitleSelection();
    commands->play();
    // Kept to compare after both toggles: the same handle and no recorded waits show that the
    // track was neither stopped nor loaded again.
    const audio::Handle playing = form->player()->CurrentStream();
    waits.clear();
    commands->toggleLoop();
    EXPECT_TRUE(form->CheckBox2->isChecked());
    EXPECT_EQ(form->JvLabel2->caption(), QString::fromUtf8("Loop ✓"));
    EXPECT_TRUE(form->Action11->checked());
    commands->toggleLoop();
    EXPECT_FALSE(form->CheckBox2->isChecked());
    EXPECT_EQ(form->JvLabel2->caption(), "Loop X");
    EXPECT_EQ(dialogs.messages, QStringList({"Loop Mode ON", "Loop Mode OFF"}));
    EXPECT_EQ(form->player()->CurrentStream(), playing); // plays on
    EXPECT_TRUE(waits.empty());

    // Either toggle on an empty playlist: only the empty-playlist message.
    commands->stop();
    // Has to follow the stop, since clearing is refused while a track is loaded.
    commands->clearList();
    dialogs.messages.clear();
    commands->toggleLoop();
    commands->toggleShuffle();
    // The same message twice, one from each toggle, and no "Mode ON" text: the empty list is
    // noticed before either flag changes.
    EXPECT_EQ(dialogs.messages, QStringList(2, "Playlist is Empty Now.\r\nPlease Add Some Files."));
    EXPECT_FALSE(form->CheckBox1->isChecked());
    EXPECT_FALSE(form->CheckBox2->isChecked());
}

} // namespace
