// What a second start of the program hands over: a file for the playlist, and the window to the front.
#include "MainUnit.h"
#include "controls/Memo.h"
#include "playback/Player.h"
#include "playlist/Playlist.h"
#include "rules/PathNames.h"

using Column = Playlist::Column;

// Appended without a test of its extension, never played. A playlist handed over replaces the
// playlist as Load Playlist does; as an entry it could never play. The first entry of an empty
// playlist becomes the selected one, so Play plays it and the close saves a selection that names it.
void TMainForm::WMCopyData(const QString& path)
{
    if (paths::isPlaylist(path)) {
        loadPlaylist(path);
        return;
    }
    if (path.isEmpty() || m_playlist->find(path) >= 0)
        return;
    if (paths::hasLineBreak(path)) {
        paths::passOverLineBreak(path);
        return;
    }
    const bool wasEmpty = m_playlist->count() == 0;
    m_playlist->append(path);
    m_playlist->appendOrder(m_playlist->count() - 1);
    if (wasEmpty) {
        for (Column column : {Column::Paths, Column::Order, Column::Titles})
            m_playlist->select(column, 0);
        m_player->setCurrentOrderIndex(0);
        Memo1->setText(path);
    }
    setShuffleFlag(false);
    showShuffleMode();
    m_playlist->refreshCounters();
    m_playlist->setLoop(false);
    showLoopMode();
}

void TMainForm::bringToFront()
{
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}
