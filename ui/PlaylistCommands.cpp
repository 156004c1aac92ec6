// Add Files, Add Folder, Load Playlist, Save Playlist As, Clear List and Delete.
#include "Dialogs.h"
#include "MainUnit.h"
#include "WorkingDirectory.h"
#include "controls/Memo.h"
#include "playback/Player.h"
#include "playlist/FolderTracks.h"
#include "playlist/M3uPlaylist.h"
#include "playlist/Playlist.h"
#include "rules/Logging.h"
#include "rules/PathNames.h"

#include <QDir>

using Column = Playlist::Column;

namespace {
const QString kPlaylistFilter = QStringLiteral("Playlist Files (*.m3u)|*.m3u");
const QString kPlaylistSuffix = QStringLiteral("m3u");
const QString kPlayerActive = QStringLiteral("Can Not Proceed Because Player Is Active");
} // namespace

bool TMainForm::AddFileToList(const QString& path)
{
    if (!paths::isTrack(path) || paths::hasLineBreak(path)) {
        dialogs().showMessage(QStringLiteral("Improper Name : ") + path);
        return false;
    }
    if (m_playlist->find(path) >= 0) {
        dialogs().showMessage(path + QStringLiteral(" Already Listed"));
        return false;
    }
    m_playlist->append(path);
    return true;
}

// Add Files: appends the chosen tracks, each with the next play-order entry, shuffled or not.
void TMainForm::AddFolder2Click()
{
    addFiles([] { return dialogs().openFiles(QStringLiteral("Audio Files (*.mp3;*.flac)|*.mp3;*.flac")); });
}

// Add Files' rules, for the tracks chosen in its dialog or dropped on the window.
void TMainForm::addFiles(const std::function<QStringList()>& choose)
{
    if (m_player->CurrentStream() != 0) {
        dialogs().showMessage(kPlayerActive);
        return;
    }
    KeepWorkingDirectory keep;
    const int s = m_playlist->count() == 0 ? 0 : m_playlist->selected(Column::Titles);
    const QStringList chosen = choose();
    // Counted only now: a second start may have handed over a track while the dialog was open, and
    // its order entry must not be given out twice.
    int c = m_playlist->orderCount();
    for (const QString& file : chosen) {
        if (m_playlist->find(file) >= 0)
            continue;
        // Only what this command added gets an entry: a track handed over while a refusal's message
        // was open has its own already.
        if (AddFileToList(file))
            m_playlist->appendOrder(c++);
        else
            c = m_playlist->orderCount();
    }
    if (m_playlist->count() > 0) {
        m_playlist->refreshCounters();
        m_playlist->select(Column::Titles, s);
        ListBox3Click();
    }
}

// Add Folder: the folder's own tracks replace the playlist, in the order the listing gives them.
void TMainForm::AddFolder1Click()
{
    KeepWorkingDirectory keep;
    const QString folder = dialogs().chooseFolder(QStringLiteral("Select a Folder"));
    if (!folder.isEmpty())
        addFolder(folder);
}

// Add Folder's rules, for the folder chosen in its dialog or dropped on the window.
void TMainForm::addFolder(const QString& folder)
{
    m_playlist->replace(folder_tracks::read(folder));
    if (m_playlist->count() == 0) {
        clearAfterFailedLoad();
        dialogs().showMessage(QStringLiteral("Failed To Load ") + folder);
        return;
    }
    startReplacedPlaylist();
}

// After Add Folder or Load Playlist replaced the playlist: its first entry selected, in list order.
void TMainForm::startReplacedPlaylist()
{
    for (Column column : {Column::Order, Column::Paths, Column::Titles})
        m_playlist->select(column, 0);
    m_player->setCurrentOrderIndex(0);
    setShuffleFlag(false);
    showShuffleMode();
    Memo1->setText(m_playlist->path(0));
    m_playlist->refreshCounters();
}

// After Add Folder or Load Playlist found nothing to take: the counters and the full-path box are
// emptied.
void TMainForm::clearAfterFailedLoad()
{
    m_playlist->clearCounters();
    Memo1->clear();
}

// Load Playlist: the playlist's existing files that are not yet listed replace the playlist, in order.
void TMainForm::LoadPlaylist1Click()
{
    KeepWorkingDirectory keep;
    const QString playlist = dialogs().openFile(QStringLiteral("Open Playlist"), kPlaylistFilter, kPlaylistSuffix);
    if (!playlist.isEmpty())
        loadPlaylist(playlist);
}

// Load Playlist's rules, for the playlist chosen in its dialog, dropped on the window, handed over by
// a second start or named on the command line.
void TMainForm::loadPlaylist(const QString& playlist)
{
    const m3u::Read read = m3u::read(playlist);
    if (read.openError) {
        dialogs().showMessage(*read.openError);
        return;
    }
    m_playlist->replace(read.paths);
    if (m_playlist->count() == 0) {
        clearAfterFailedLoad();
        qCWarning(lcPlaylist, "%s: no line names an existing file not yet listed", qUtf8Printable(playlist));
        dialogs().showMessage(QStringLiteral("Failed To Load The Playlist\r\n") + playlist + QStringLiteral("\r\n\r\n")
                              + read.lastLine + QStringLiteral(" Not Found"));
        return;
    }
    startReplacedPlaylist();
}

// Save Playlist As: every path, in list order, one a line.
void TMainForm::SavePlayListAs()
{
    if (!ShowEmpty())
        return;
    KeepWorkingDirectory keep;
    const QString target = dialogs().saveFile(QStringLiteral("Save Playlist"), kPlaylistFilter, kPlaylistSuffix,
                                              QDir::currentPath());
    if (target.isEmpty())
        return;
    if (const auto error = m3u::write(target, m_playlist->paths()))
        dialogs().showMessage(*error);
}

// Clear List: empties the playlist; refused while a track is loaded.
void TMainForm::Button2Click()
{
    if (m_player->CurrentStream() != 0) {
        dialogs().showMessage(kPlayerActive);
        return;
    }
    m_playlist->clear();
    Memo1->clear();
    m_playlist->clearCounters();
}

// Delete: removes the selected track after asking; the play order is then built anew.
void TMainForm::DeleteSelectedSong1Click()
{
    if (!ShowEmpty())
        return;
    const int i = m_playlist->selected(Column::Paths);
    const int j = m_playlist->selected(Column::Order);
    if (!dialogs().askYesNo(QStringLiteral("Remove \"") + m_playlist->path(i) + QStringLiteral("\"\r\nFrom The Play List ?")))
        return;
    m_playlist->removePath(i);
    m_playlist->removeOrder(j);
    if (!ShowEmpty())
        return;
    CheckBox1Click();
    ListBox2Click();
    m_playlist->refreshCounters();
}
