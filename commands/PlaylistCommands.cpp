// Add Files, Add Folder, Load Playlist, Save Playlist As, Clear List and Delete, past their dialogs for
// what a drop gives; the file named on the command line and the one a second start hands over.
#include "Commands.h"

#include "WorkingDirectory.h"
#include "playback/Player.h"
#include "playlist/FolderTracks.h"
#include "playlist/M3uPlaylist.h"
#include "playlist/Playlist.h"
#include "rules/Logging.h"
#include "rules/PathNames.h"

#include <QDir>

namespace commands {

using Column = Playlist::Column;

namespace {
const QString kPlaylistFilter = QStringLiteral("Playlist Files (*.m3u)|*.m3u");
const QString kPlaylistSuffix = QStringLiteral("m3u");
const QString kPlayerActive = QStringLiteral("Can Not Proceed Because Player Is Active");
} // namespace

bool Commands::AddFileToList(const QString& path)
{
    if (!paths::isTrack(path) || paths::hasLineBreak(path)) {
        m_user.showMessage(QStringLiteral("Improper Name : ") + path);
        return false;
    }
    if (m_playlist.find(path) >= 0) {
        m_user.showMessage(path + QStringLiteral(" Already Listed"));
        return false;
    }
    m_playlist.append(path);
    return true;
}

// Appends the chosen tracks, each with the next play-order entry, shuffled or not.
void Commands::addFiles()
{
    addFilesSteps([this] { return m_user.openFiles(QStringLiteral("Audio Files (*.mp3;*.flac)|*.mp3;*.flac")); });
}

void Commands::addFiles(const QStringList& files)
{
    addFilesSteps([&] { return files; });
}

void Commands::addFilesSteps(const std::function<QStringList()>& choose)
{
    run([&] {
        if (m_player.CurrentStream() != 0) {
            m_user.showMessage(kPlayerActive);
            return;
        }
        KeepWorkingDirectory keep;
        const int s = m_playlist.count() == 0 ? 0 : m_playlist.selected(Column::Titles);
        const QStringList chosen = choose();
        // Counted only now: a second start may have handed over a track while the dialog was open, and
        // its order entry must not be given out twice.
        int c = m_playlist.orderCount();
        for (const QString& file : chosen) {
            if (m_playlist.find(file) >= 0)
                continue;
            // Only what this command added gets an entry: a track handed over while a refusal's message
            // was open has its own already.
            if (AddFileToList(file))
                m_playlist.appendOrder(c++);
            else
                c = m_playlist.orderCount();
        }
        if (m_playlist.count() > 0) {
            m_playlist.refreshCounters();
            m_playlist.select(Column::Titles, s);
            chooseTitle();
        }
    });
}

// The folder's own tracks replace the playlist, in the order the listing gives them.
void Commands::addFolder()
{
    run([this] {
        KeepWorkingDirectory keep;
        const QString folder = m_user.chooseFolder(QStringLiteral("Select a Folder"));
        if (!folder.isEmpty())
            addFolderSteps(folder);
    });
}

void Commands::addFolder(const QString& folder)
{
    run([&] { addFolderSteps(folder); });
}

void Commands::addFolderSteps(const QString& folder)
{
    m_playlist.replace(folder_tracks::read(folder));
    if (m_playlist.count() == 0) {
        clearAfterFailedLoad();
        m_user.showMessage(QStringLiteral("Failed To Load ") + folder);
        return;
    }
    startReplacedPlaylist();
}

// After Add Folder or Load Playlist replaced the playlist: its first entry selected, in list order. The
// indicator says so before the flag is cleared, whose rebuilt order may report a missing first file.
void Commands::startReplacedPlaylist()
{
    for (Column column : {Column::Order, Column::Paths, Column::Titles})
        m_playlist.select(column, 0);
    m_player.setCurrentOrderIndex(0);
    emit shuffleModeShown(false);
    setShuffleFlag(false);
    emit fullPathShown(m_playlist.path(0));
    m_playlist.refreshCounters();
}

// After Add Folder or Load Playlist found nothing to take: the counters and the full-path box are
// emptied.
void Commands::clearAfterFailedLoad()
{
    m_playlist.clearCounters();
    emit fullPathShown({});
}

// The playlist's existing files that are not yet listed replace the playlist, in order.
void Commands::loadPlaylist()
{
    run([this] {
        KeepWorkingDirectory keep;
        const QString file = m_user.openFile(QStringLiteral("Open Playlist"), kPlaylistFilter, kPlaylistSuffix);
        if (!file.isEmpty())
            loadPlaylistSteps(file);
    });
}

void Commands::loadPlaylist(const QString& playlistFile)
{
    run([&] { loadPlaylistSteps(playlistFile); });
}

void Commands::loadPlaylistSteps(const QString& playlistFile)
{
    const m3u::Read read = m3u::read(playlistFile);
    if (read.openError) {
        m_user.showMessage(*read.openError);
        return;
    }
    m_playlist.replace(read.paths);
    if (m_playlist.count() == 0) {
        clearAfterFailedLoad();
        qCWarning(lcPlaylist, "%s: no line names an existing file not yet listed", qUtf8Printable(playlistFile));
        m_user.showMessage(QStringLiteral("Failed To Load The Playlist\r\n") + playlistFile + QStringLiteral("\r\n\r\n")
                           + read.lastLine + QStringLiteral(" Not Found"));
        return;
    }
    startReplacedPlaylist();
}

// Every path, in list order, one a line.
void Commands::savePlaylistAs()
{
    run([this] {
        if (!ShowEmpty())
            return;
        KeepWorkingDirectory keep;
        const QString target = m_user.saveFile(QStringLiteral("Save Playlist"), kPlaylistFilter, kPlaylistSuffix,
                                               QDir::currentPath());
        if (target.isEmpty())
            return;
        if (const auto error = m3u::write(target, m_playlist.paths()))
            m_user.showMessage(*error);
    });
}

// Refused while a track is loaded.
void Commands::clearList()
{
    run([this] {
        if (m_player.CurrentStream() != 0) {
            m_user.showMessage(kPlayerActive);
            return;
        }
        m_playlist.clear();
        emit fullPathShown({});
        m_playlist.clearCounters();
    });
}

// Removes the selected track after asking; the play order is then built anew.
void Commands::deleteSelected()
{
    run([this] {
        if (!ShowEmpty())
            return;
        const int i = m_playlist.selected(Column::Paths);
        const int j = m_playlist.selected(Column::Order);
        if (!m_user.askYesNo(QStringLiteral("Remove \"") + m_playlist.path(i)
                             + QStringLiteral("\"\r\nFrom The Play List ?")))
            return;
        m_playlist.removePath(i);
        m_playlist.removeOrder(j);
        if (!ShowEmpty())
            return;
        buildPlayOrder();
        followOrderSelection();
        m_playlist.refreshCounters();
    });
}

// A playlist opened with the player (a file manager's "Open with") is loaded as Load Playlist loads it,
// and its first track plays.
void Commands::AddSingleToPlayList()
{
    run([this] {
        if (paths::isPlaylist(m_commandLineFile)) {
            loadPlaylistSteps(m_commandLineFile);
            if (m_playlist.count() > 0)
                play();
            return;
        }
        setShuffleFlag(false);
        m_playlist.setLoop(false);
        showShuffleMode();
        showLoopMode();
        const bool added = AddFileToList(m_commandLineFile);
        const int n = m_playlist.count();
        if (added)
            m_playlist.appendOrder(n - 1);
        m_playlist.select(Column::Paths, n - 1);
        m_playlist.select(Column::Order, m_playlist.orderCount() - 1);
        m_playlist.select(Column::Titles, m_playlist.selected(Column::Paths));
        m_playlist.showFilesCount();
        followTitleSelection();
        play();
    });
}

// Appended without a test of its extension, never played. A playlist handed over replaces the
// playlist as Load Playlist does; as an entry it could never play. The first entry of an empty
// playlist becomes the selected one, so Play plays it and the close saves a selection that names it.
void Commands::takeHandedOverFile(const QString& path)
{
    run([&] {
        if (paths::isPlaylist(path)) {
            loadPlaylistSteps(path);
            return;
        }
        if (path.isEmpty() || m_playlist.find(path) >= 0)
            return;
        if (paths::hasLineBreak(path)) {
            paths::passOverLineBreak(path);
            return;
        }
        const bool wasEmpty = m_playlist.count() == 0;
        m_playlist.append(path);
        m_playlist.appendOrder(m_playlist.count() - 1);
        if (wasEmpty) {
            for (Column column : {Column::Paths, Column::Order, Column::Titles})
                m_playlist.select(column, 0);
            m_player.setCurrentOrderIndex(0);
            emit fullPathShown(path);
        }
        // Shown before the flag is cleared, whose rebuilt order may report a missing first file.
        emit shuffleModeShown(false);
        setShuffleFlag(false);
        m_playlist.refreshCounters();
        m_playlist.setLoop(false);
        showLoopMode();
    });
}

} // namespace commands
