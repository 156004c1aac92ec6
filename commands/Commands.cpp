// The commands' frame: how one runs and shows its error, how a command from outside waits its turn,
// what is asked of the window, start-up and the close that saves.
#include "Commands.h"

#include "playback/Player.h"
#include "playlist/Playlist.h"
#include "state/EqualizerSettings.h"
#include "state/PlayerState.h"

#include <QThread>
#include <QTimer>
#include <exception>
#include <utility>

namespace commands {

using Column = Playlist::Column;

Commands::Commands(Playlist& playlist, Player& player, Dialogs& user, state::Folder stateFolder,
                   const QString& commandLineFile, QObject* parent)
    : QObject(parent), m_playlist(playlist), m_player(player), m_user(user), m_stateFolder(std::move(stateFolder)),
      m_commandLineFile(commandLineFile)
{
    connect(&m_player, &Player::trackEnded, this, &Commands::advanceAfterTrackEnd);
}

void Commands::run(const std::function<void()>& steps)
{
    // A box's event loop is a level of its own: what runs there is no step of the command that opened it.
    const int loopLevel = QThread::currentThread()->loopLevel();
    if (loopLevel == m_runningAtLoopLevel) {
        steps();
        return;
    }
    const int outer = std::exchange(m_runningAtLoopLevel, loopLevel);
    QString error;
    try {
        steps();
    } catch (const std::exception& e) {
        error = QString::fromStdString(e.what());
    } catch (...) {
        error = QStringLiteral("Unknown error.");
    }
    m_runningAtLoopLevel = outer;
    if (!error.isEmpty())
        m_user.showMessage(error);
}

bool Commands::post(std::function<void()> command)
{
    if (m_user.anyOpen() || m_closed)
        return false;
    QTimer::singleShot(0, this, [this, command = std::move(command)] {
        // A box may have opened between the request and now; and a command behind a close finds the
        // sound released.
        if (!m_user.anyOpen() && !m_closed)
            command();
    });
    return true;
}

void Commands::bringWindowToFront() { emit windowToFrontAsked(); }
void Commands::exit() { emit exitAsked(); }
void Commands::showEqualizer() { emit equalizerAsked(); }

// The sound output, then (unless this is a one-off run with a file) the saved path list and play
// order. Nothing is selected yet.
void Commands::startUp()
{
    run([this] {
        if (!m_player.InitAudio())
            m_user.showMessage(QStringLiteral("Error: ") + QStringLiteral("BASS_Init failed"));
        if (!m_commandLineFile.isEmpty())
            return;
        if (const auto paths = state::readPathList(m_stateFolder)) {
            m_playlist.restore(*paths, {});
            m_playlist.showFilesCount();
        }
        m_playlist.restoreOrder({});
        if (const auto order = state::readPlayOrder(m_stateFolder))
            m_playlist.restoreOrder(*order);
    });
}

void Commands::restoreSession()
{
    run([this] {
        if (const auto prefs = state::readPreferences(m_stateFolder)) {
            m_playlist.setLoop(prefs->loop);
            m_playlist.select(Column::Order, prefs->selectedOrder);
            m_player.setVolume(prefs->volume);
            // The saved shuffle mode comes back as a mode, not as a new order: the order read from the
            // list file stays as it was, and the displays say what the player does.
            m_playlist.setShuffle(prefs->shuffle);
            showShuffleMode();
            showLoopMode();
            if (m_playlist.count() > 0) {
                followOrderSelection();
                m_player.setCurrentOrderIndex(m_playlist.selected(Column::Order));
            }
        }
        if (!m_commandLineFile.isEmpty())
            AddSingleToPlayList();
    });
}

// The sound output goes first; then (unless this is a one-off run) the preferences, the path list and
// the play order, each written whole; then the equalizer's settings, last, so a problem with them
// costs none of the player's own files. An empty playlist is saved as empty, so a cleared list stays
// cleared.
bool Commands::saveAtClose()
{
    m_player.releaseAudio();
    if (m_commandLineFile.isEmpty()) {
        const state::Preferences prefs {m_playlist.shuffle(), m_playlist.loop(), m_playlist.selected(Column::Order),
                                        m_playlist.selected(Column::Paths), m_player.volume()};
        if (const auto error = state::writePlayerState(m_stateFolder, prefs, m_playlist.paths(), m_playlist.orderTexts())) {
            m_user.showMessage(*error);
            return false;
        }
    }
    // The equalizer's bands are the user's settings, not this run's playlist: a one-off run keeps
    // them too.
    if (!state::writeEqualizerSettings(m_stateFolder, m_player.bands())) {
        m_user.showMessage(QStringLiteral("Unable to write to %1").arg(state::equalizerSettingsPath(m_stateFolder)));
        return false;
    }
    m_closed = true;
    return true;
}

} // namespace commands
