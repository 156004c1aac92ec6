// How the title list, the path list and the play order select together, and the play-order builder.
#include "Dialogs.h"
#include "MainUnit.h"
#include "controls/Memo.h"
#include "playback/Player.h"
#include "playlist/PlayOrder.h"
#include "playlist/Playlist.h"
#include "rules/PathNames.h"

#include <QFileInfo>

using Column = Playlist::Column;

QString TMainForm::FileNameFromPath(const QString& path) { return paths::fileName(path); }

bool TMainForm::ShowEmpty()
{
    if (m_playlist->count() > 0)
        return true;
    Memo1->clear();
    m_playlist->clearCounters();
    dialogs().showMessage(QStringLiteral("Playlist is Empty Now.\r\nPlease Add Some Files."));
    return false;
}

void TMainForm::setShuffleFlag(bool on)
{
    if (m_playlist->shuffle() == on)
        return;
    m_playlist->setShuffle(on);
    CheckBox1Click();
}

// The play-order builder: sequential, or a fresh random permutation when the shuffle flag is set.
// Its first entry becomes the selected track.
void TMainForm::CheckBox1Click()
{
    const int n = m_playlist->count();
    if (n == 0)
        return;
    m_playlist->setOrder(play_order::build(n, m_playlist->shuffle(), play_order::freshSeed()));
    m_playlist->select(Column::Order, 0);
    m_playlist->select(Column::Paths, m_playlist->orderPosition(0));
    m_playlist->select(Column::Titles, m_playlist->selected(Column::Paths));
    m_player->setCurrentOrderIndex(m_playlist->selected(Column::Titles));

    const QString path = m_playlist->path(m_playlist->selected(Column::Paths));
    if (!QFileInfo(path).isFile())
        dialogs().showMessage(QStringLiteral("The file \r\n") + path + QStringLiteral("\r\ndoes not exist!"));
}

// Selection sync from the title list: the path list, the full-path box, the play order and the
// counters follow.
void TMainForm::ListBox1Click()
{
    const int p = m_playlist->selectPathOfTitle();
    Memo1->setText(m_playlist->path(p));
    m_playlist->selectOrderOfPath(p);
}

// Selection sync from the play order.
void TMainForm::ListBox2Click()
{
    const int v = m_playlist->orderPosition(m_playlist->selected(Column::Order));
    m_playlist->select(Column::Paths, v);
    m_playlist->select(Column::Titles, m_playlist->selected(Column::Paths));
    ListBox1Click();
}

// A user's selection in the title list; while a track is loaded only the highlight moves.
void TMainForm::ListBox3Click()
{
    const int t = m_playlist->selected(Column::Titles);
    if (m_player->CurrentStream() != 0)
        return;
    ListBox1Click();
    m_playlist->select(Column::Paths, t);
}
