// How the title list, the path list and the play order select together.
#include "Commands.h"

#include "playback/Player.h"
#include "playlist/Playlist.h"
#include "rules/PathNames.h"

namespace commands {

using Column = Playlist::Column;

QString Commands::FileNameFromPath(const QString& path) { return paths::fileName(path); }

bool Commands::ShowEmpty()
{
    // The count alone decides, so a filled playlist returns before any display is touched.
    if (m_playlist.count() > 0)
        return true;
    emit fullPathShown({});
    m_playlist.clearCounters();
    m_user.showMessage(QStringLiteral("Playlist is Empty Now.\r\nPlease Add Some Files."));
    return false;
}

void Commands::followTitleSelection()
{
    run([this] {
        // The path row comes first because both the full-path box and the play-order lookup are
        // worked out from p.
        const int p = m_playlist.selectPathOfTitle();
        emit fullPathShown(m_playlist.path(p));
        m_playlist.selectOrderOfPath(p);
    });
}

void Commands::followOrderSelection()
{
    run([this] {
        // With the order 2, 0, 1 and its first entry selected, v is 2, so path and title row 2 are
        // selected before the title-driven sync runs.
        const int v = m_playlist.orderPosition(m_playlist.selected(Column::Order));
        m_playlist.select(Column::Paths, v);
        m_playlist.select(Column::Titles, m_playlist.selected(Column::Paths));
        followTitleSelection();
    });
}

void Commands::chooseTitle()
{
    run([this] {
        const int t = m_playlist.selected(Column::Titles);
        if (m_player.CurrentStream() != 0)
            return;
        followTitleSelection();
        // The path selection ends on row t, read before the sync, whichever row selectPathOfTitle
        // picked.
        m_playlist.select(Column::Paths, t);
    });
}

} // namespace commands
