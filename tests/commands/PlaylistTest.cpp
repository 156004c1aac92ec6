#include "CommandsFixture.h"

#include <QDir>
#include <fstream>
#include <set>

namespace {

TEST_F(PlayerTest, BuilderMakesASequentialOrShuffledOrderAndSelectsItsFirstEntry)
{
    std::vector<std::filesystem::path> tracks;
    for (int i = 0; i < 5; ++i)
        tracks.push_back(track(std::to_string(i) + "-t.flac", 0.1));
    setPlaylist(tracks, {4, 3, 2, 1, 0});

    form->CheckBox1->setChecked(true); // the builder runs on the change
    const QStringList shuffled = entries(form->ListBox2);
    EXPECT_EQ(std::set<QString>(shuffled.begin(), shuffled.end()), (std::set<QString> {"0", "1", "2", "3", "4"}));
    const int first = shuffled.first().toInt();
    EXPECT_EQ(form->ListBox2->selectedIndex(), 0);
    EXPECT_EQ(form->ListBox1->selectedIndex(), first);
    EXPECT_EQ(form->ListBox3->selectedIndex(), first);
    EXPECT_EQ(form->player()->CurrentOrderIndex(), first);

    form->CheckBox1->setChecked(false);
    EXPECT_EQ(entries(form->ListBox2), QStringList({"0", "1", "2", "3", "4"}));
    EXPECT_EQ(form->ListBox1->selectedIndex(), 0);
    form->playlist()->restoreOrder({"9"});
    form->CheckBox1->setChecked(false); // already clear: no rebuild
    EXPECT_EQ(entries(form->ListBox2), QStringList({"9"}));
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(PlayerTest, BuilderLeavesTheOrderOfAnEmptyListAndReportsAMissingFirstFile)
{
    form->playlist()->restoreOrder({"7"});
    commands->buildPlayOrder();
    EXPECT_EQ(entries(form->ListBox2), QStringList({"7"}));
    form->playlist()->restoreOrder({});

    setPlaylist({dir / "gone.mp3", dir.path()});
    commands->buildPlayOrder();
    EXPECT_EQ(dialogs.messages, QStringList({"The file \r\n" + q(dir / "gone.mp3") + "\r\ndoes not exist!"}));
    EXPECT_EQ(form->ListBox1->entryCount(), 2);
}

TEST_F(PlayerTest, SelectionSyncsAndTheCountersTheyWrite)
{
    setPlaylist({"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"}, {2, 0, 1});
    const struct {
        const char* what;
        std::function<void()> act;
        int path, order;
        const char* memo;
        QStringList panels; // files, position, order
    } cases[] = {
        {"title 0 -> order entry 1", [&] { form->ListBox3->setSelectedIndex(0); commands->followTitleSelection(); }, 0, 1,
         "/m/a.mp3", {"Files = 3", "Pos=1/3", "Num=2/3"}},
        {"order entry 0 names path 2", [&] { form->ListBox2->setSelectedIndex(0); commands->followOrderSelection(); }, 2, 0,
         "/m/c.mp3", {"", "Pos=3/3", "Num=1/3"}}, // found at once: no entry passed over
        {"user click with nothing loaded", [&] { form->ListBox3->setSelectedIndex(1); commands->chooseTitle(); }, 1, 2,
         "/m/b.mp3", {"Files = 3", "Pos=2/3", "Num=3/3"}},
    };
    for (const auto& c : cases) {
        form->playlist()->clearCounters();
        c.act();
        EXPECT_EQ(form->ListBox1->selectedIndex(), c.path) << c.what;
        EXPECT_EQ(form->ListBox2->selectedIndex(), c.order) << c.what;
        EXPECT_EQ(form->Memo1->text(), c.memo) << c.what;
        EXPECT_EQ(QStringList({panel(0), panel(1), panel(2)}), c.panels) << c.what;
    }

    // A title missing from the order: the last entry ends up selected, only the files panel changes.
    form->playlist()->restoreOrder({"0", "1"});
    form->playlist()->clearCounters();
    form->playlist()->showOrderPosition(6);
    form->ListBox3->setSelectedIndex(2);
    commands->followTitleSelection();
    EXPECT_EQ(form->ListBox2->selectedIndex(), 1);
    EXPECT_EQ(panel(0), "Files = 3");
    EXPECT_EQ(panel(2), "Num=7/3");
}

TEST_F(PlayerTest, ShowEmptyClearsAndSaysSoEveryTime)
{
    form->Memo1->setText("x");
    form->playlist()->showFilesCount();
    ASSERT_EQ(panel(0), "Files = 0");
    EXPECT_FALSE(commands->ShowEmpty());
    EXPECT_FALSE(commands->ShowEmpty());
    EXPECT_EQ(dialogs.messages, QStringList(2, "Playlist is Empty Now.\r\nPlease Add Some Files."));
    EXPECT_TRUE(form->Memo1->text().isEmpty());
    EXPECT_TRUE(panel(0).isEmpty());
    setPlaylist({"/m/a.mp3"});
    EXPECT_TRUE(commands->ShowEmpty());
    EXPECT_EQ(dialogs.messages.size(), 2);
}

TEST_F(PlayerTest, AddFilesAppendsWithMessagesAndKeepsTheSelection)
{
    setPlaylist({"/m/a.mp3", "/m/b.mp3"}, {1, 0});
    form->playlist()->setShuffle(true); // shuffled before: new tracks follow, nothing is reshuffled
    form->ListBox3->setSelectedIndex(1);
    dialogs.fileChoices.push_back({"/m/A.MP3", "/m/c.flac", "/m/notes.txt", "/m/new\nline.mp3", "/m/d.mp3", "/m/c.flac"});
    const QString before = QDir::currentPath();
    commands->addFiles();
    EXPECT_EQ(QDir::currentPath(), before);
    EXPECT_EQ(dialogs.dialogsShown, QStringList({"open: Audio Files (*.mp3;*.flac)|*.mp3;*.flac"}));
    EXPECT_EQ(dialogs.messages, QStringList({"Improper Name : /m/notes.txt", "Improper Name : /m/new\nline.mp3"}));
    EXPECT_EQ(entries(form->ListBox1), QStringList({"/m/a.mp3", "/m/b.mp3", "/m/c.flac", "/m/d.mp3"}));
    EXPECT_EQ(entries(form->ListBox3), QStringList({"a.mp3", "b.mp3", "c.flac", "d.mp3"}));
    EXPECT_EQ(entries(form->ListBox2), QStringList({"1", "0", "2", "3"}));
    EXPECT_EQ(form->ListBox3->selectedIndex(), 1);
    EXPECT_EQ(form->Memo1->text(), "/m/b.mp3");
    EXPECT_EQ(panel(0), "Files = 4");

    // Cancelled: the counters and the selection are synced all the same.
    form->playlist()->clearCounters();
    commands->addFiles();
    EXPECT_EQ(panel(0), "Files = 4");
}

TEST_F(PlayerTest, AHandOffWhileTheAddFilesDialogIsOpenKeepsEveryOrderEntryOnce)
{
    setPlaylist({"/m/a.mp3", "/m/b.mp3"});
    form->ListBox3->setSelectedIndex(0);
    dialogs.whileOpen = [this] { commands->takeHandedOverFile("/m/handed.mp3"); };
    dialogs.fileChoices.push_back({"/m/c.mp3", "/m/d.mp3"});
    commands->addFiles();
    EXPECT_EQ(entries(form->ListBox1), QStringList({"/m/a.mp3", "/m/b.mp3", "/m/handed.mp3", "/m/c.mp3", "/m/d.mp3"}));
    EXPECT_EQ(entries(form->ListBox2), QStringList({"0", "1", "2", "3", "4"}));
}

// A track handed over while Add Files' refusal of another is on the screen has its order entry from the
// hand-off; Add Files gives out none for it, so every path has exactly one.
TEST_F(PlayerTest, AHandOffDuringAnAddFilesMessageKeepsEveryOrderEntryOnce)
{
    setPlaylist({"/m/a.mp3", "/m/b.mp3"});
    form->ListBox3->setSelectedIndex(0);
    dialogs.fileChoices.push_back({"/m/notes.txt", "/m/c.mp3"});
    dialogs.whileMessage = [this] { commands->takeHandedOverFile("/m/handed.mp3"); };
    commands->addFiles();
    EXPECT_EQ(entries(form->ListBox1), QStringList({"/m/a.mp3", "/m/b.mp3", "/m/handed.mp3", "/m/c.mp3"}));
    EXPECT_EQ(entries(form->ListBox2), QStringList({"0", "1", "2", "3"}));
}

TEST_F(PlayerTest, AddFilesIsRefusedWhileATrackIsLoaded)
{
    setPlaylist({track("a.flac", 3)});
    form->ListBox3->setSelectedIndex(0);
    form->ListBox1->setSelectedIndex(0);
    commands->play();
    ASSERT_NE(form->player()->CurrentStream(), 0u);
    commands->addFiles();
    EXPECT_EQ(dialogs.messages, QStringList({"Can Not Proceed Because Player Is Active"}));
    EXPECT_TRUE(dialogs.dialogsShown.isEmpty());
}

TEST_F(PlayerTest, AddFolderTakesTheFoldersOwnTracksAndClearsShuffle)
{
    const auto folder = dir / "music";
    std::filesystem::create_directories(folder / "sub");
    std::filesystem::create_directories(folder / "Live.mp3");
    // A name with a line break could not be saved one a line: it is passed over.
    // So is one whose name is not valid UTF-8: decoded, it would name no file.
    for (const char* f : {"song.MP3", "notes.txt", "09.mp3", "b.flac", "_intro.mp3", "sub/deep.mp3", "new\nline.mp3",
                          "01.mp3", "stra\xC3\x9F" "e.mp3", "STRASSE_b.mp3", "caf\xE9.mp3"})
        std::ofstream(folder / f) << "x";
    setPlaylist({"/old/x.mp3"});
    form->CheckBox1->setChecked(true);
    dialogs.messages.clear(); // the builder found /old/x.mp3 missing

    dialogs.folderChoices.push_back(q(folder));
    commands->addFolder();
    // In name order, letter case ignored as the design's file system compares: each unit in upper case,
    // so "_" comes after the letters, and "ß" (no upper case of its own) after "S".
    EXPECT_EQ(entries(form->ListBox3), QStringList({"01.mp3", "09.mp3", "b.flac", "Live.mp3", "song.MP3", "STRASSE_b.mp3",
                                                    QString::fromUtf8("stra\xC3\x9F" "e.mp3"), "_intro.mp3"}));
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(form->ListBox1->entry(i), q(folder) + "/" + form->ListBox3->entry(i));
        EXPECT_EQ(form->ListBox2->entry(i), QString::number(i));
    }
    EXPECT_FALSE(form->CheckBox1->isChecked());
    EXPECT_EQ(form->JvLabel1->caption(), "Shuffle X");
    EXPECT_FALSE(form->ShuffleBtn->pressed());
    EXPECT_FALSE(form->Action10->checked());
    EXPECT_EQ(form->ListBox1->selectedIndex(), 0);
    EXPECT_EQ(form->player()->CurrentOrderIndex(), 0);
    EXPECT_EQ(form->Memo1->text(), form->ListBox1->entry(0));
    EXPECT_EQ(QStringList({panel(0), panel(1), panel(2)}), QStringList({"Files = 8", "Pos=1/8", "Num=1/8"}));
    EXPECT_EQ(dialogs.dialogsShown.last(), "folder: Select a Folder");

    // A folder without tracks empties the playlist and says so.
    std::filesystem::create_directories(dir / "empty");
    dialogs.folderChoices.push_back(q(dir / "empty"));
    commands->addFolder();
    EXPECT_EQ(form->ListBox1->entryCount(), 0);
    EXPECT_TRUE(form->Memo1->text().isEmpty());
    EXPECT_TRUE(panel(0).isEmpty());
    EXPECT_EQ(dialogs.messages.last(), "Failed To Load " + q(dir / "empty"));
}

TEST_F(PlayerTest, HandOffAppendsClearsTheFlagsAndPlaysNothing)
{
    setPlaylist({"/m/a.mp3", "/m/b.mp3"}, {1, 0});
    form->CheckBox2->setChecked(true);
    form->playlist()->setShuffle(true);

    commands->takeHandedOverFile("/m/A.mp3"); // already listed: nothing at all
    EXPECT_EQ(form->ListBox1->entryCount(), 2);
    EXPECT_TRUE(form->CheckBox2->isChecked());

    commands->takeHandedOverFile("/m/new\nline.mp3"); // could not be saved one a line: passed over
    EXPECT_EQ(form->ListBox1->entryCount(), 2);

    commands->takeHandedOverFile("/docs/readme.txt"); // no extension test
    EXPECT_EQ(entries(form->ListBox1), QStringList({"/m/a.mp3", "/m/b.mp3", "/docs/readme.txt"}));
    EXPECT_EQ(entries(form->ListBox2), QStringList({"0", "1", "2"})); // rebuilt: the flag was set
    EXPECT_FALSE(form->CheckBox1->isChecked());
    EXPECT_FALSE(form->CheckBox2->isChecked());
    EXPECT_EQ(form->JvLabel1->caption(), "Shuffle X");
    EXPECT_EQ(form->JvLabel2->caption(), "Loop X");
    EXPECT_FALSE(form->Action11->checked());
    EXPECT_EQ(panel(0), "Files = 3");
    EXPECT_EQ(form->player()->CurrentStream(), 0u);
    EXPECT_EQ(dialogs.messages, QStringList({"The file \r\n/m/a.mp3\r\ndoes not exist!"}));
}

// The first file handed to an empty playlist is selected: Play plays it, and the selection saved at
// close names it.
TEST_F(PlayerTest, AFileHandedToAnEmptyPlaylistIsSelected)
{
    const auto a = track("a.flac", 3), b = track("b.flac", 3);
    EXPECT_EQ(form->JvLabel1->caption(), "Shuffle");
    commands->takeHandedOverFile(q(a));
    // The flags were already clear: the indicators say so all the same.
    EXPECT_EQ(form->JvLabel1->caption(), "Shuffle X");
    EXPECT_EQ(form->JvLabel2->caption(), "Loop X");
    EXPECT_EQ(form->ListBox1->selectedIndex(), 0);
    EXPECT_EQ(form->ListBox2->selectedIndex(), 0);
    EXPECT_EQ(form->ListBox3->selectedIndex(), 0);
    commands->takeHandedOverFile(q(b)); // to a playlist that has entries: the selection stays
    EXPECT_EQ(form->ListBox3->selectedIndex(), 0);
    commands->play();
    EXPECT_EQ(playing(), q(a));
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

// A playlist opened with the player from a file manager, as the first start or handed to the running
// copy, is loaded rather than listed as a track that could never play.
TEST_F(PlayerTest, APlaylistOnTheCommandLineOrHandedOverIsLoaded)
{
    const auto a = track("a.flac", 3), b = track("b.flac", 3);
    std::ofstream(dir / "set.M3U") << "b.flac\n" << a.string() << "\n";
    start(q(dir / "set.M3U"));
    commands->AddSingleToPlayList();
    EXPECT_EQ(entries(form->ListBox1), QStringList({q(b), q(a)}));
    EXPECT_EQ(playing(), q(b));
    EXPECT_TRUE(dialogs.messages.isEmpty());

    commands->stop();
    std::ofstream(dir / "other.m3u") << a.string() << "\n";
    commands->takeHandedOverFile(q(dir / "other.m3u"));
    EXPECT_EQ(entries(form->ListBox1), QStringList({q(a)}));
    EXPECT_EQ(form->player()->CurrentStream(), 0u) << "loaded, not played";
}

TEST_F(PlayerTest, CommandLineFileBecomesTheOnlyTrackAndPlays)
{
    const auto song = track("only.flac", 3);
    start(q(song));
    form->CheckBox2->setChecked(true);
    commands->AddSingleToPlayList();
    EXPECT_EQ(entries(form->ListBox1), QStringList({q(song)}));
    EXPECT_EQ(entries(form->ListBox2), QStringList({"0"}));
    EXPECT_FALSE(form->CheckBox1->isChecked());
    EXPECT_FALSE(form->CheckBox2->isChecked());
    EXPECT_EQ(form->JvLabel2->caption(), "Loop X");
    EXPECT_NE(form->player()->CurrentStream(), 0u);
    EXPECT_EQ(playing(), q(song));
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

} // namespace
