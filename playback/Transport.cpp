#include "FadeRules.h"
#include "Seams.h"
#include "audio/Engine.h"
#include "equalizer/Unit1.h"
#include "rules/Logging.h"
#include "rules/OrderEntry.h"
#include "ui/Dialogs.h"
#include "ui/MainUnit.h"
#include "ui/controls/CheckBox.h"
#include "ui/controls/Label.h"
#include "ui/controls/ListBox.h"
#include "ui/controls/SeekBar.h"
#include "ui/controls/Slider.h"
#include "ui/controls/Timer.h"

#include <QApplication>

using namespace playback;

// Stop: fade out, cut at about half volume, release the track.
void TMainForm::SpeedButton3Click()
{
    if (CurrentStream == 0)
        return;
    m_engine->slideVolume(CurrentStream, 0.0f, kFadeMs);
    player::Sleep(kStopWaitMs);
    m_engine->stop(CurrentStream);
    m_engine->freeStream(CurrentStream);
    CurrentStream = 0;
    JvProgressBar1->setPosition(0);
    LabelElapsed->setCaption(QStringLiteral("00:00"));
    LabelRemaining->setCaption(QStringLiteral("00:00"));
    Timer1->setEnabled(false);
}

// Pause/Resume; with nothing loaded it starts the selected track.
void TMainForm::SpeedButton6Click()
{
    if (CurrentStream == 0) {
        const int p = ListBox1->selectedIndex();
        if (p >= 0) {
            CurrentOrderIndex = p;
            PlayFile(ListBox1->entry(p));
        }
        return;
    }
    switch (m_engine->activity(CurrentStream)) {
    case audio::Activity::Playing:
        m_engine->slideVolume(CurrentStream, 0.0f, kPauseFadeMs);
        player::Sleep(kPauseFadeMs);
        PausePosition = std::uint64_t(m_engine->position(CurrentStream));
        m_engine->pause(CurrentStream);
        break;
    case audio::Activity::Paused:
        m_engine->setPosition(CurrentStream, std::int64_t(PausePosition));
        m_engine->play(CurrentStream, false);
        // Back to the volume the slider shows, not to full volume.
        m_engine->slideVolume(CurrentStream, sliderVolume(TrackBarVolume->position()), kPauseFadeMs);
        break;
    default:
        break;
    }
}

// Play: starts the selected track, or resumes a paused one; nothing while a track plays.
void TMainForm::SpeedButton1Click()
{
    if (!ShowEmpty() || trackPlaying())
        return;
    const bool loadedAndNotPaused =
        CurrentStream != 0 && m_engine->activity(CurrentStream) != audio::Activity::Paused;
    SpeedButton6Click();
    const int p = ListBox1->selectedIndex();
    if (p < 0)
        return;
    ListBox3->setSelectedIndex(p);
    // After a load or a resume just now, a second PlayFile would only set the volume at once, cutting
    // the fade-in short (and after a failed load, try again): it runs only when nothing else happened.
    if (loadedAndNotPaused)
        PlayFile(ListBox1->entry(p));
}

void TMainForm::loadOrderEntry(bool titleFromEntry, const QString& errorPrefix, bool withErrorText)
{
    try {
        ListBox2->setSelectedIndex(CurrentOrderIndex);
        ListBox1->setSelectedIndex(order::parse(ListBox2->entry(CurrentOrderIndex)));
        ListBox3->setSelectedIndex(titleFromEntry ? order::parse(ListBox2->entry(CurrentOrderIndex))
                                                  : ListBox1->selectedIndex());
        PlayFile(ListBox1->entry(ListBox1->selectedIndex()));
    } catch (const std::exception& e) {
        qCWarning(lcPlaylist, "play-order entry %d: %s", CurrentOrderIndex, e.what());
        SpeedButton3Click();
        dialogs().showMessage(errorPrefix + (withErrorText ? QString::fromStdString(e.what()) : QString()));
    }
}

// Next: the following play-order entry, wrapping to the first when the loop flag is set.
void TMainForm::SpeedButton4Click()
{
    const int n = ListBox1->entryCount();
    if (n == 0) {
        dialogs().showMessage(QStringLiteral("No Next song in the playlist."));
        return;
    }
    SpeedButton3Click();
    if (CurrentOrderIndex >= n - 1) {
        if (!CheckBox2->isChecked()) {
            dialogs().showMessage(QStringLiteral("No Next song in the playlist."));
            return;
        }
        CurrentOrderIndex = -1;
    }
    ++CurrentOrderIndex;
    loadOrderEntry(true, QStringLiteral("Error loading song!"), false);
}

// Previous: never wraps.
void TMainForm::SpeedButton5Click()
{
    SpeedButton3Click();
    if (CurrentOrderIndex > 0) {
        --CurrentOrderIndex;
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
    CurrentOrderIndex = 0;
    loadOrderEntry(false, QStringLiteral("Error loading song: "), true);
}

void TMainForm::LastClick()
{
    if (!ShowEmpty())
        return;
    SpeedButton3Click();
    CurrentOrderIndex = ListBox2->entryCount() - 1;
    loadOrderEntry(false, QStringLiteral("Error loading song: "), true);
}

// A double click plays the clicked title at once: the loaded track is released without a fade.
void TMainForm::ListBox3DblClick()
{
    const int t = ListBox3->selectedIndex();
    ListBox1->setSelectedIndex(t);
    ListBox3->entry(t); // with no title selected this ends the handler with the list error
    ListBox3->setSelectedIndex(t);
    if (CurrentStream != 0) {
        m_engine->stop(CurrentStream);
        m_engine->freeStream(CurrentStream);
        CurrentStream = 0;
    }
    if (ListBox1->selectedIndex() < 0)
        return;
    CurrentOrderIndex = ListBox1->selectedIndex();
    ListBox1Click();
    PlayFile(ListBox1->entry(t));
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
