// The shuffle and loop toggles, and the play-order builder a change of the shuffle flag runs.
#include "Commands.h"

#include "playback/Player.h"
#include "playlist/PlayOrder.h"
#include "playlist/Playlist.h"

#include <QFileInfo>

namespace commands {

using Column = Playlist::Column;

// Stops, builds the play order anew (random or in list order) and plays its first entry.
void Commands::toggleShuffle()
{
    run([this] {
        if (!ShowEmpty())
            return;
        stop();
        const bool on = !m_playlist.shuffle();
        setShuffleFlag(on);
        showShuffleMode();
        m_user.showMessage(on ? QStringLiteral("Shuffle Mode ON") : QStringLiteral("Shuffle Mode OFF"));
        m_playlist.select(Column::Order, 0);
        followOrderSelection();
        m_user.showMessage(QStringLiteral("PlayList Order Rearranged.\r\nCliick OK To start Play"));
        play();
    });
}

// Only the flag and its displays change; a playing track plays on.
void Commands::toggleLoop()
{
    run([this] {
        if (!ShowEmpty())
            return;
        const bool on = !m_playlist.loop();
        m_playlist.setLoop(on);
        showLoopMode();
        m_user.showMessage(on ? QStringLiteral("Loop Mode ON") : QStringLiteral("Loop Mode OFF"));
    });
}

void Commands::setShuffleFlag(bool on)
{
    run([&] {
        if (m_playlist.shuffle() == on)
            return;
        m_playlist.setShuffle(on);
        buildPlayOrder();
    });
}

// Sequential, or a fresh random permutation when the shuffle flag is set. Its first entry becomes the
// selected track.
void Commands::buildPlayOrder()
{
    run([this] {
        const int n = m_playlist.count();
        if (n == 0)
            return;
        m_playlist.setOrder(play_order::build(n, m_playlist.shuffle(), play_order::freshSeed()));
        m_playlist.select(Column::Order, 0);
        m_playlist.select(Column::Paths, m_playlist.orderPosition(0));
        m_playlist.select(Column::Titles, m_playlist.selected(Column::Paths));
        m_player.setCurrentOrderIndex(m_playlist.selected(Column::Titles));

        const QString path = m_playlist.path(m_playlist.selected(Column::Paths));
        if (!QFileInfo(path).isFile())
            m_user.showMessage(QStringLiteral("The file \r\n") + path + QStringLiteral("\r\ndoes not exist!"));
    });
}

void Commands::showShuffleMode() { emit shuffleModeShown(m_playlist.shuffle()); }

void Commands::showLoopMode() { emit loopModeShown(m_playlist.loop()); }

} // namespace commands
