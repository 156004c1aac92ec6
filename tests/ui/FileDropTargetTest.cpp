/*
 * Checks what a drag and drop onto the player window does: which drops are taken, which action the
 * pointer shows, and what the playlist holds afterwards. Real files and folders are made below the
 * fixture's dir, because the outcome depends on whether a path exists and what kind it is. One
 * test asks file_drop::classify() directly; the others send drag and drop events to the native
 * window and read the list boxes, panels and recorded messages. A test must put the current
 * entries into playlistWhenDropped before it calls drop(), which compares against them.
 */
#include "commands/CommandsFixture.h"
#include "playlist/FileDrop.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QWindow>
#include <fstream>

namespace {

class FileDropTest : public PlayerTest {
protected:
    // Makes the parent folders first, so a name such as "music/one.mp3" needs no earlier folder()
    // call. The single byte written is not playable audio.
    QUrl touch(const std::string& name)
    {
        std::filesystem::create_directories((dir / name).parent_path());
        std::ofstream(dir / name) << "x";
        return QUrl::fromLocalFile(q(dir / name));
    }
    QUrl folder(const std::string& name)
    {
        std::filesystem::create_directories(dir / name);
        return QUrl::fromLocalFile(q(dir / name));
    }

    // Events go, as the platform delivers them, to the native window, which finds the widget under
    // the pointer: here the title list, where a user drops.
    QWindow* window()
    {
        // Called for its effect: winId() makes Qt create the native window, and windowHandle()
        // returns null while there is none.
        form->winId();
        return form->windowHandle();
    }
    // geometry() is relative to the parent. The list is a direct child of the window, so its
    // centre serves as a window position without mapping.
    QPoint overTheList() const { return form->ListBox3->geometry().center(); }

    // What the pointer shows while the drag is over the window: the action the drop would take, or
    // none when the window refuses it.
    std::optional<Qt::DropAction> dragOver(const QList<QUrl>& urls, Qt::DropActions offered)
    {
        QMimeData mime;
        mime.setUrls(urls);
        QDragEnterEvent enter(overTheList(), offered, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window(), &enter);
        // Ends the drag again, so that no drag is left in progress for the next call.
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(window(), &leave);
        // A refused event still carries a drop action, so acceptance has to be asked first.
        if (!enter.isAccepted())
            return std::nullopt;
        return enter.dropAction();
    }
    // Drags over the window and drops, then lets the window handle the drop, which it does only once
    // the drop event is over.
    void drop(const QList<QUrl>& urls)
    {
        // The events hold only a pointer to the mime data, so it must outlive them.
        QMimeData mime;
        mime.setUrls(urls);
        const auto offered = Qt::CopyAction | Qt::MoveAction;
        QDragEnterEvent enter(overTheList(), offered, &mime, Qt::LeftButton, Qt::NoModifier);
        // The window chooses the widget that will receive the drop while it handles this event; a
        // drop without it would reach no widget.
        QCoreApplication::sendEvent(window(), &enter);
        QDropEvent event(overTheList(), offered, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window(), &event);
        EXPECT_TRUE(event.isAccepted());
        // Move is offered too, but the answer must be copy: a source told that its files were
        // moved may delete them.
        EXPECT_EQ(event.dropAction(), Qt::CopyAction);
        EXPECT_EQ(entries(form->ListBox1), playlistWhenDropped) << "handled during the drop itself";
        QCoreApplication::processEvents();
    }

    QStringList playlistWhenDropped;
};

TEST_F(FileDropTest, WhatIsDroppedDecidesWhichCommandTakesIt)
{
    using file_drop::Kind;
    // B.FLAC and list.M3U show that extensions are matched whatever their case.
    const QUrl a = touch("a.mp3"), b = touch("B.FLAC"), notes = touch("notes.txt"), list = touch("list.M3U");
    const QUrl music = folder("music"), other = folder("other");
    const struct {
        const char* what;
        QList<QUrl> urls;
        Kind kind;
    } cases[] = {
        {"tracks", {a, b}, Kind::Files},
        {"tracks with another file", {notes, a}, Kind::Files},
        {"only other files", {notes}, Kind::Refused},
        {"a folder", {music}, Kind::Folder},
        {"two folders", {music, other}, Kind::Refused},
        {"a folder and a track", {music, a}, Kind::Refused},
        {"a playlist", {list}, Kind::Playlist},
        {"a playlist and a track", {list, a}, Kind::Refused},
        {"a web address", {QUrl("https://example.com/a.mp3")}, Kind::Refused},
        {"a track and a missing one", {a, QUrl::fromLocalFile(q(dir / "gone.mp3"))}, Kind::Refused},
        {"nothing", {}, Kind::Refused},
    };
    for (const auto& c : cases) {
        const auto drop = file_drop::classify(c.urls);
        EXPECT_EQ(drop.kind, c.kind) << c.what;
        // An accepted drop keeps every path: {notes, a} gives two paths, notes.txt included. The
        // command reports the unsuitable one later.
        if (drop.kind != Kind::Refused) {
            EXPECT_EQ(drop.paths.size(), c.urls.size()) << c.what;
        }
    }
}

// Copy is preferred, then link, and a source that offers only a move is refused. Unsuitable urls
// are refused even when a copy is offered.
TEST_F(FileDropTest, ThePointerShowsACopyOrARefusalNeverAMove)
{
    const QUrl a = touch("a.mp3");
    EXPECT_EQ(dragOver({a}, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction), Qt::CopyAction);
    EXPECT_EQ(dragOver({a}, Qt::MoveAction | Qt::LinkAction), Qt::LinkAction);
    EXPECT_EQ(dragOver({a}, Qt::MoveAction), std::nullopt);
    EXPECT_EQ(dragOver({touch("notes.txt")}, Qt::CopyAction), std::nullopt);
    EXPECT_EQ(dragOver({QUrl("https://example.com/a.mp3")}, Qt::CopyAction), std::nullopt);
}

TEST_F(FileDropTest, DroppedTracksTakeAddFilesRulesAndMessages)
{
    const auto listed = track("listed.flac", 2);
    setPlaylist({listed});
    form->ListBox3->setSelectedIndex(0);
    playlistWhenDropped = entries(form->ListBox1);
    const QUrl a = touch("a.mp3"), b = touch("b.flac"), notes = touch("notes.txt");
    // Of the four urls, a.mp3 and b.flac are appended in drop order, notes.txt is reported and
    // listed.flac is already there, which makes 1 + 2 = 3 files.
    drop({a, notes, b, QUrl::fromLocalFile(q(listed))});
    EXPECT_EQ(entries(form->ListBox1), QStringList({q(listed), q(dir / "a.mp3"), q(dir / "b.flac")}));
    EXPECT_EQ(entries(form->ListBox2), QStringList({"0", "1", "2"}));
    EXPECT_EQ(dialogs.messages, QStringList({"Improper Name : " + q(dir / "notes.txt")}));
    EXPECT_TRUE(dialogs.dialogsShown.isEmpty());
    EXPECT_EQ(panel(0), "Files = 3");
    EXPECT_EQ(form->ListBox3->selectedIndex(), 0);

    // With a track loaded, as Add Files: refused, with its message.
    form->ListBox1->setSelectedIndex(0);
    commands->play();
    // The refusal below depends on a loaded stream, so the test ends here if play() loaded none.
    ASSERT_NE(form->player()->CurrentStream(), 0u);
    dialogs.messages.clear();
    playlistWhenDropped = entries(form->ListBox1);
    drop({touch("c.mp3")});
    EXPECT_EQ(dialogs.messages, QStringList({"Can Not Proceed Because Player Is Active"}));
    EXPECT_EQ(entries(form->ListBox1), playlistWhenDropped);
}

TEST_F(FileDropTest, ADroppedFolderOrPlaylistReplacesThePlaylistAsItsCommandDoes)
{
    setPlaylist({"/m/old.mp3"});
    playlistWhenDropped = entries(form->ListBox1);
    touch("music/one.mp3");
    touch("music/cover.jpg");
    drop({folder("music")});
    EXPECT_EQ(entries(form->ListBox1), QStringList({q(dir / "music" / "one.mp3")}));
    EXPECT_EQ(form->Memo1->text(), q(dir / "music" / "one.mp3"));
    EXPECT_EQ(QStringList({panel(0), panel(1), panel(2)}), QStringList({"Files = 1", "Pos=1/1", "Num=1/1"}));

    playlistWhenDropped = entries(form->ListBox1);
    // An empty folder also replaces the list: the old entry goes, nothing takes its place, and the
    // count is 0.
    drop({folder("empty")});
    EXPECT_EQ(form->ListBox1->entryCount(), 0);
    EXPECT_EQ(dialogs.messages.last(), "Failed To Load " + q(dir / "empty"));

    const QUrl a = touch("a.mp3"), b = touch("b.mp3");
    // The relative b.mp3 is resolved against the folder of set.m3u and the absolute path is taken
    // as it stands. The directive line and the missing file give no entry, so two remain, in file
    // order.
    std::ofstream(dir / "set.m3u") << "#EXTM3U\nb.mp3\n" << a.toLocalFile().toStdString() << "\nmissing.mp3\n";
    playlistWhenDropped = entries(form->ListBox1);
    drop({QUrl::fromLocalFile(q(dir / "set.m3u"))});
    EXPECT_EQ(entries(form->ListBox1), QStringList({b.toLocalFile(), a.toLocalFile()}));
    EXPECT_EQ(entries(form->ListBox2), QStringList({"0", "1"}));
    EXPECT_TRUE(dialogs.dialogsShown.isEmpty());
}

} // namespace
