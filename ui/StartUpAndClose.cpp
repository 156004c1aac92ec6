// Start-up (the sound output, the saved playlist, preferences and a one-off run's file) and the close
// that saves them.
#include "Dialogs.h"
#include "MainUnit.h"
#include "controls/SeekBar.h"
#include "playback/Player.h"
#include "playlist/Playlist.h"
#include "rules/PathNames.h"
#include "state/EqualizerSettings.h"
#include "state/PlayerState.h"

using Column = Playlist::Column;

// While the window is created: the sound output, then (unless this is a one-off run with a file) the
// saved path list and play order. Nothing is selected yet.
void TMainForm::FormCreate()
{
    if (!m_player->InitAudio())
        dialogs().showMessage(QStringLiteral("Error: ") + QStringLiteral("BASS_Init failed"));
    JvProgressBar1->setRange(0, 100);
    JvProgressBar1->setPosition(0);
    IsDragging = false;
    if (!m_commandLineFile.isEmpty())
        return;
    if (const auto paths = state::readPathList()) {
        m_playlist->restore(*paths, {});
        m_playlist->showFilesCount();
    }
    m_playlist->restoreOrder({});
    if (const auto order = state::readPlayOrder())
        m_playlist->restoreOrder(*order);
}

// When the window is first shown: the saved modes, volume and selection, then a one-off run's file.
void TMainForm::FormShow()
{
    if (const auto prefs = state::readPreferences()) {
        m_playlist->setLoop(prefs->loop);
        m_playlist->select(Column::Order, prefs->selectedOrder);
        m_player->setVolume(prefs->volume);
        // The saved shuffle mode comes back as a mode, not as a new order: the order read from the
        // list file stays as it was, and the displays say what the player does.
        m_playlist->setShuffle(prefs->shuffle);
        showShuffleMode();
        showLoopMode();
        if (m_playlist->count() > 0) {
            ListBox2Click();
            m_player->setCurrentOrderIndex(m_playlist->selected(Column::Order));
        }
    }
    if (!m_commandLineFile.isEmpty())
        AddSingleToPlayList();
}

// The file named on the command line: the only track of a one-off run, played at once. A playlist
// opened with the player (a file manager's "Open with") is loaded as Load Playlist loads it, and
// its first track plays.
void TMainForm::AddSingleToPlayList()
{
    if (paths::isPlaylist(m_commandLineFile)) {
        loadPlaylist(m_commandLineFile);
        if (m_playlist->count() > 0)
            SpeedButton1Click();
        return;
    }
    setShuffleFlag(false);
    m_playlist->setLoop(false);
    showShuffleMode();
    showLoopMode();
    const bool added = AddFileToList(m_commandLineFile);
    const int n = m_playlist->count();
    if (added)
        m_playlist->appendOrder(n - 1);
    m_playlist->select(Column::Paths, n - 1);
    m_playlist->select(Column::Order, m_playlist->orderCount() - 1);
    m_playlist->select(Column::Titles, m_playlist->selected(Column::Paths));
    m_playlist->showFilesCount();
    ListBox1Click();
    SpeedButton1Click();
}

// At close: the sound output goes first; then (unless this is a one-off run) the preferences, the
// path list and the play order, each written whole; then the equalizer's settings, last, so a problem
// with them costs none of the player's own files. An empty playlist is saved as empty, so a cleared
// list stays cleared. False when a file could not be written: the close is abandoned.
bool TMainForm::FormClose()
{
    m_player->releaseAudio();
    if (m_commandLineFile.isEmpty()) {
        const state::Preferences prefs {m_playlist->shuffle(), m_playlist->loop(), m_playlist->selected(Column::Order),
                                        m_playlist->selected(Column::Paths), m_player->volume()};
        if (const auto error = state::writePlayerState(prefs, m_playlist->paths(), m_playlist->orderTexts())) {
            dialogs().showMessage(*error);
            return false;
        }
    }
    // The equalizer's bands are the user's settings, not this run's playlist: a one-off run keeps
    // them too.
    if (!state::writeEqualizerSettings(m_player->bands())) {
        dialogs().showMessage(QStringLiteral("Unable to write to %1").arg(state::equalizerSettingsPath()));
        return false;
    }
    return true;
}
