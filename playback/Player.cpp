#include "Seams.h"
#include "TimeFormat.h"
#include "audio/Engine.h"
#include "playlist/OrderEntry.h"
#include "ui/Dialogs.h"
#include "ui/MainUnit.h"
#include "ui/controls/CheckBox.h"
#include "ui/controls/ListBox.h"
#include "ui/controls/Memo.h"
#include "ui/controls/RunHandler.h"
#include "ui/controls/SeekBar.h"
#include "ui/controls/Slider.h"
#include "ui/controls/Timer.h"

#include <QMetaObject>

namespace {
constexpr double kFadeOutBeforeEnd = 4.0;
constexpr int kFadeMs = 2000;
constexpr int kWaitBeforeLoadMs = 1500;
} // namespace

void TMainForm::InitAudio()
{
    m_engine = player::openEngine();
    m_syncEngine = m_engine.get();
    if (!m_engine)
        dialogs().showMessage(QStringLiteral("Error: ") + QStringLiteral("BASS_Init failed"));
    // The device buffer (10 ms) is set when the output opens. FLAC is built into the engine, so
    // there is no add-on to load and no message about one.
}

void TMainForm::releaseAudio()
{
    if (m_engine && CurrentStream != 0) {
        m_engine->stop(CurrentStream);
        m_engine->freeStream(CurrentStream);
    }
    m_syncEngine = nullptr;
    m_engine.reset();
}

bool TMainForm::trackPlaying() const
{
    return m_engine && CurrentStream != 0 && m_engine->activity(CurrentStream) == audio::Activity::Playing;
}

// Loads and starts a track with its fade-in; with a track loaded it only applies the slider's
// volume and resumes a pause.
void TMainForm::PlayFile(const QString& path)
{
    setOrderPanel(ListBox2->selectedIndex());
    const float sliderVolume = float(TrackBarVolume->position()) / 100.0f;
    if (CurrentStream != 0) {
        m_engine->setVolume(CurrentStream, sliderVolume);
        if (m_engine->activity(CurrentStream) == audio::Activity::Paused) {
            m_engine->setPosition(CurrentStream, std::int64_t(PausePosition));
            m_engine->play(CurrentStream, false);
        }
        return;
    }

    JvProgressBar1->setPosition(0);
    player::Sleep(kWaitBeforeLoadMs);
    CurrentStream = m_engine ? m_engine->createStream(path.toStdU16String()) : 0;
    if (CurrentStream == 0) {
        dialogs().showMessage(QStringLiteral("Error loading song!"));
        return;
    }
    const double length = m_engine->bytesToSeconds(CurrentStream, m_engine->length(CurrentStream));
    TotalDuration = length;
    JvProgressBar1->setMaximum(int(playback::roundHalfEven(length)));
    JvProgressBar1->setMinimum(0);
    m_fadePoint = length - kFadeOutBeforeEnd;
    Timer1->setEnabled(true);
    m_engine->setSync(CurrentStream, audio::SyncType::Position, m_engine->secondsToBytes(CurrentStream, m_fadePoint),
                      &TMainForm::FadeOutSyncProc, this);
    m_engine->setSync(CurrentStream, audio::SyncType::End, 0, &TMainForm::SongEndedCallback, this);
    m_engine->setVolume(CurrentStream, 0.0f);
    CurrentOrderIndex = ListBox2->selectedIndex();
    m_engine->play(CurrentStream, false);
    setFilesPanel();
    setOrderPanel(ListBox2->selectedIndex());
    setPositionPanel();
    // Fades in to the volume the slider shows, not to full volume, so the slider means what it says.
    m_engine->slideVolume(CurrentStream, sliderVolume, kFadeMs);
    Memo1->setText(path);
}

// On the engine's sync thread, four seconds before the end.
void TMainForm::FadeOutSyncProc(audio::Handle, audio::Handle channel, std::uint32_t, void* user)
{
    if (audio::Engine* engine = static_cast<TMainForm*>(user)->m_syncEngine.load())
        engine->slideVolume(channel, 0.0f, kFadeMs);
}

// On the engine's sync thread, once the track has played to its end: the advance runs on the
// user-interface thread, and this thread waits until it has, as the player's design asks.
void TMainForm::SongEndedCallback(audio::Handle, audio::Handle, std::uint32_t, void* user)
{
    auto* form = static_cast<TMainForm*>(user);
    QMetaObject::invokeMethod(
        form, [form] { runHandler([form] { form->AdvanceAfterTrackEnd(); }); }, Qt::BlockingQueuedConnection);
}

void TMainForm::AdvanceAfterTrackEnd()
{
    const int n = ListBox1->entryCount();
    if (n - 1 > CurrentOrderIndex) {
        SpeedButton4Click();
    } else if (CheckBox2->isChecked()) {
        CurrentOrderIndex = -1;
        SpeedButton4Click();
    } else {
        SpeedButton3Click();
        dialogs().showMessage(QStringLiteral("End of playlist."));
    }
}
