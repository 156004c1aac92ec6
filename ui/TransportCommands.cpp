// Play, Pause/Resume, Stop, Next, Previous, First, Last, a double click on a title, a track's end,
// Exit and the Equalizer command.
#include "Dialogs.h"
#include "EqualizerWindow.h"
#include "MainUnit.h"
#include "controls/Label.h"
#include "controls/SeekBar.h"
#include "controls/Timer.h"
#include "playback/Player.h"
#include "playlist/PlayOrder.h"
#include "playlist/Playlist.h"
#include "rules/Logging.h"

#include <QApplication>

using Column = Playlist::Column;

// Loads and starts a track; with a track loaded it only applies the volume and resumes a pause.
void TMainForm::PlayFile(const QString& path)
{
    if (m_player->CurrentStream() == 0)
        JvProgressBar1->setPosition(0);
    if (!m_player->PlayFile(path))
        dialogs().showMessage(QStringLiteral("Error loading song!"));
}

// Stop: fade out, cut at about half volume, release the track.
void TMainForm::SpeedButton3Click()
{
    if (m_player->CurrentStream() == 0)
        return;
    m_player->stop();
    JvProgressBar1->setPosition(0);
    LabelElapsed->setCaption(QStringLiteral("00:00"));
    LabelRemaining->setCaption(QStringLiteral("00:00"));
    Timer1->setEnabled(false);
}

// Pause/Resume; with nothing loaded it starts the selected track.
void TMainForm::SpeedButton6Click()
{
    if (m_player->CurrentStream() == 0) {
        const int p = m_playlist->selected(Column::Paths);
        if (p >= 0) {
            m_player->setCurrentOrderIndex(p);
            PlayFile(m_playlist->path(p));
        }
        return;
    }
    m_player->pauseOrResume();
}

// Play: starts the selected track, or resumes a paused one; nothing while a track plays.
void TMainForm::SpeedButton1Click()
{
    if (!ShowEmpty() || m_player->trackPlaying())
        return;
    const bool loadedAndNotPaused = m_player->CurrentStream() != 0 && m_player->state() != Player::State::Paused;
    SpeedButton6Click();
    const int p = m_playlist->selected(Column::Paths);
    if (p < 0)
        return;
    m_playlist->select(Column::Titles, p);
    // After a load or a resume just now, a second PlayFile would only set the volume at once, cutting
    // the fade-in short (and after a failed load, try again): it runs only when nothing else happened.
    if (loadedAndNotPaused)
        PlayFile(m_playlist->path(p));
}

void TMainForm::loadOrderEntry(bool titleFromEntry, const QString& errorPrefix, bool withErrorText)
{
    const int index = m_player->CurrentOrderIndex();
    try {
        m_playlist->select(Column::Order, index);
        m_playlist->select(Column::Paths, m_playlist->orderPosition(index));
        m_playlist->select(Column::Titles,
                           titleFromEntry ? m_playlist->orderPosition(index) : m_playlist->selected(Column::Paths));
        PlayFile(m_playlist->path(m_playlist->selected(Column::Paths)));
    } catch (const std::exception& e) {
        qCWarning(lcPlaylist, "play-order entry %d: %s", index, e.what());
        SpeedButton3Click();
        dialogs().showMessage(errorPrefix + (withErrorText ? QString::fromStdString(e.what()) : QString()));
    }
}

// Next: the following play-order entry, wrapping to the first when the loop flag is set.
void TMainForm::SpeedButton4Click()
{
    const int n = m_playlist->count();
    if (n == 0) {
        dialogs().showMessage(QStringLiteral("No Next song in the playlist."));
        return;
    }
    SpeedButton3Click();
    const auto next = play_order::next(m_player->CurrentOrderIndex(), n, m_playlist->loop());
    if (!next) {
        dialogs().showMessage(QStringLiteral("No Next song in the playlist."));
        return;
    }
    m_player->setCurrentOrderIndex(*next);
    loadOrderEntry(true, QStringLiteral("Error loading song!"), false);
}

// Previous: never wraps.
void TMainForm::SpeedButton5Click()
{
    SpeedButton3Click();
    if (m_player->CurrentOrderIndex() > 0) {
        m_player->setCurrentOrderIndex(m_player->CurrentOrderIndex() - 1);
        loadOrderEntry(false, QStringLiteral("Error loading song: "), true);
        return;
    }
    dialogs().showMessage(QStringLiteral("No previous song in the playlist."));
}

void TMainForm::FirstClick()
{
    if (!ShowEmpty())
        return;
    SpeedButton3Click();
    m_player->setCurrentOrderIndex(0);
    loadOrderEntry(false, QStringLiteral("Error loading song: "), true);
}

void TMainForm::LastClick()
{
    if (!ShowEmpty())
        return;
    SpeedButton3Click();
    m_player->setCurrentOrderIndex(m_playlist->orderCount() - 1);
    loadOrderEntry(false, QStringLiteral("Error loading song: "), true);
}

// A double click plays the clicked title at once: the loaded track is released without a fade.
void TMainForm::ListBox3DblClick()
{
    const int t = m_playlist->selected(Column::Titles);
    m_playlist->select(Column::Paths, t);
    m_playlist->title(t); // with no title selected this ends the handler with the list error
    m_playlist->select(Column::Titles, t);
    m_player->stopAtOnce();
    if (m_playlist->selected(Column::Paths) < 0)
        return;
    m_player->setCurrentOrderIndex(m_playlist->selected(Column::Paths));
    ListBox1Click();
    PlayFile(m_playlist->path(t));
}

// The loaded track played to its end: the next entry, the first again when looping, or the end.
void TMainForm::AdvanceAfterTrackEnd()
{
    switch (play_order::afterTrackEnd(m_player->CurrentOrderIndex(), m_playlist->count(), m_playlist->loop())) {
    case play_order::AfterTrackEnd::Next:
        SpeedButton4Click();
        break;
    case play_order::AfterTrackEnd::FirstAgain:
        m_player->setCurrentOrderIndex(-1);
        SpeedButton4Click();
        break;
    case play_order::AfterTrackEnd::EndOfPlaylist:
        SpeedButton3Click();
        dialogs().showMessage(QStringLiteral("End of playlist."));
        break;
    }
}

void TMainForm::SpeedButton7Click()
{
    close();
    QApplication::quit();
}

void TMainForm::Action12Execute()
{
    if (TForm1* equalizer = equalizerWindow()) {
        equalizer->show();
        equalizer->raise();
        equalizer->activateWindow();
    }
}
