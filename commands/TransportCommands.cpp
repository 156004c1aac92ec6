// Play, Pause/Resume, Stop, Next, Previous, First, Last, a double click on a title, a track's end,
// a seek and the volume.
#include "Commands.h"

#include "playback/Player.h"
#include "playlist/PlayOrder.h"
#include "playlist/Playlist.h"
#include "rules/Logging.h"

namespace commands {

using Column = Playlist::Column;

void Commands::PlayFile(const QString& path)
{
    run([&] {
        if (m_player.CurrentStream() == 0)
            emit seekBarRewound();
        const int orderIndex = m_playlist.selected(Column::Order);
        m_playlist.showOrderPosition(orderIndex);
        // A new track's counters are written once it plays, before its fade-in.
        const auto showCounters = [&] {
            m_playlist.showFilesCount();
            m_playlist.showOrderPosition(orderIndex);
            m_playlist.showSelectedPosition();
        };
        if (!m_player.PlayFile(path, orderIndex, showCounters))
            m_user.showMessage(QStringLiteral("Error loading song!"));
    });
}

// Fade out, cut at about half volume, release the track.
void Commands::stop()
{
    run([this] {
        if (m_player.CurrentStream() == 0)
            return;
        m_player.stop();
        emit positionCleared();
    });
}

// With nothing loaded it starts the selected track.
void Commands::pauseOrResume()
{
    run([this] {
        if (m_player.CurrentStream() == 0) {
            const int p = m_playlist.selected(Column::Paths);
            if (p >= 0) {
                m_player.setCurrentOrderIndex(p);
                PlayFile(m_playlist.path(p));
            }
            return;
        }
        m_player.pauseOrResume();
    });
}

// Starts the selected track, or resumes a paused one; nothing while a track plays.
void Commands::play()
{
    run([this] {
        if (!ShowEmpty() || m_player.trackPlaying())
            return;
        const bool loaded = m_player.CurrentStream() != 0;
        const bool paused = loaded && m_player.state() == Player::State::Paused;
        pauseOrResume();
        const int p = m_playlist.selected(Column::Paths);
        if (p < 0)
            return;
        m_playlist.select(Column::Titles, p);
        // A second PlayFile after a load just now would change nothing (and after a failed load it would
        // try again); after a resume it would set the volume at once, cutting the fade-in short, so only
        // its first step, the order panel, is taken.
        if (loaded && !paused)
            PlayFile(m_playlist.path(p));
        else if (paused)
            m_playlist.showOrderPosition(m_playlist.selected(Column::Order));
    });
}

void Commands::loadOrderEntry(bool titleFromEntry, const QString& errorPrefix, bool withErrorText)
{
    const int index = m_player.CurrentOrderIndex();
    try {
        m_playlist.select(Column::Order, index);
        m_playlist.select(Column::Paths, m_playlist.orderPosition(index));
        m_playlist.select(Column::Titles,
                          titleFromEntry ? m_playlist.orderPosition(index) : m_playlist.selected(Column::Paths));
        PlayFile(m_playlist.path(m_playlist.selected(Column::Paths)));
    } catch (const std::exception& e) {
        qCWarning(lcPlaylist, "play-order entry %d: %s", index, e.what());
        stop();
        m_user.showMessage(errorPrefix + (withErrorText ? QString::fromStdString(e.what()) : QString()));
    }
}

// The following play-order entry, wrapping to the first when the loop flag is set.
void Commands::next()
{
    run([this] {
        const int n = m_playlist.count();
        if (n == 0) {
            m_user.showMessage(QStringLiteral("No Next song in the playlist."));
            return;
        }
        stop();
        const auto following = play_order::next(m_player.CurrentOrderIndex(), n, m_playlist.loop());
        if (!following) {
            m_user.showMessage(QStringLiteral("No Next song in the playlist."));
            return;
        }
        m_player.setCurrentOrderIndex(*following);
        loadOrderEntry(true, QStringLiteral("Error loading song!"), false);
    });
}

// Never wraps.
void Commands::previous()
{
    run([this] {
        stop();
        if (m_player.CurrentOrderIndex() > 0) {
            m_player.setCurrentOrderIndex(m_player.CurrentOrderIndex() - 1);
            loadOrderEntry(false, QStringLiteral("Error loading song: "), true);
            return;
        }
        m_user.showMessage(QStringLiteral("No previous song in the playlist."));
    });
}

void Commands::first()
{
    run([this] {
        if (!ShowEmpty())
            return;
        stop();
        m_player.setCurrentOrderIndex(0);
        loadOrderEntry(false, QStringLiteral("Error loading song: "), true);
    });
}

void Commands::last()
{
    run([this] {
        if (!ShowEmpty())
            return;
        stop();
        m_player.setCurrentOrderIndex(m_playlist.orderCount() - 1);
        loadOrderEntry(false, QStringLiteral("Error loading song: "), true);
    });
}

// The loaded track is released without a fade.
void Commands::playChosenTitle()
{
    run([this] {
        const int t = m_playlist.selected(Column::Titles);
        m_playlist.select(Column::Paths, t);
        m_playlist.title(t); // with no title selected this ends the command with the list error
        m_playlist.select(Column::Titles, t);
        m_player.stopAtOnce();
        if (m_playlist.selected(Column::Paths) < 0)
            return;
        m_player.setCurrentOrderIndex(m_playlist.selected(Column::Paths));
        followTitleSelection();
        PlayFile(m_playlist.path(t));
    });
}

// The next entry, the first again when looping, or the end.
void Commands::advanceAfterTrackEnd()
{
    run([this] {
        switch (play_order::afterTrackEnd(m_player.CurrentOrderIndex(), m_playlist.count(), m_playlist.loop())) {
        case play_order::AfterTrackEnd::Next:
            next();
            break;
        case play_order::AfterTrackEnd::FirstAgain:
            m_player.setCurrentOrderIndex(-1);
            next();
            break;
        case play_order::AfterTrackEnd::EndOfPlaylist:
            stop();
            m_user.showMessage(QStringLiteral("End of playlist."));
            break;
        }
    });
}

void Commands::seekTo(double seconds)
{
    run([&] { m_player.seekTo(seconds); });
}

void Commands::setVolume(int position)
{
    run([&] { m_player.setVolume(position); });
}

} // namespace commands
