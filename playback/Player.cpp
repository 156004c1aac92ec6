#include "FadeRules.h"
#include "Seams.h"
#include "TimeFormat.h"
#include "audio/Engine.h"
#include "equalizer/Unit1.h"
#include "rules/OrderEntry.h"
#include "ui/Dialogs.h"
#include "ui/MainUnit.h"
#include "ui/controls/CheckBox.h"
#include "ui/controls/ListBox.h"
#include "ui/controls/Memo.h"
#include "ui/controls/RunHandler.h"
#include "ui/controls/SeekBar.h"
#include "ui/controls/Slider.h"
#include "ui/controls/Timer.h"

#include "audio/LastError.h"
#include "rules/Logging.h"

using namespace playback;

void TMainForm::InitAudio()
{
    m_engine = player::openEngine();
    m_syncEngine = m_engine.get();
    if (!m_engine) {
        qCWarning(lcAudio, "no sound output: %s", audio::lastError().c_str());
        dialogs().showMessage(QStringLiteral("Error: ") + QStringLiteral("BASS_Init failed"));
    }
    // The device buffer is set when the output opens. FLAC is built into the engine, so there is no
    // add-on to load and no message about one.
}

// At close, and again when the window is destroyed. Afterwards every handler finds no track loaded
// and no engine, so nothing can reach a released engine, even when a close is abandoned and the
// window stays.
void TMainForm::releaseAudio()
{
    // First let go of a track's end notice waiting for this thread, and drop any not yet run: the
    // engine's shutdown waits for its sync thread.
    m_trackEnds.close();
    if (m_engine && CurrentStream != 0) {
        m_engine->stop(CurrentStream);
        m_engine->freeStream(CurrentStream);
    }
    CurrentStream = 0;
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
    const float volume = sliderVolume(TrackBarVolume->position());
    if (CurrentStream != 0) {
        m_engine->setVolume(CurrentStream, volume);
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
        qCWarning(lcAudio, "cannot play %s: %s", qUtf8Printable(path),
                  m_engine ? audio::lastError().c_str() : "no sound output");
        dialogs().showMessage(QStringLiteral("Error loading song!"));
        return;
    }
    m_loadedTrack = path;
    const double length = m_engine->bytesToSeconds(CurrentStream, m_engine->length(CurrentStream));
    TotalDuration = length;
    JvProgressBar1->setMaximum(int(playback::roundHalfEven(length)));
    JvProgressBar1->setMinimum(0);
    m_fadePoint = length - kFadeOutBeforeEndSeconds;
    Timer1->setEnabled(true);
    m_engine->setSync(CurrentStream, audio::SyncType::Position, m_engine->secondsToBytes(CurrentStream, m_fadePoint),
                      &TMainForm::FadeOutSyncProc, this);
    m_engine->setSync(CurrentStream, audio::SyncType::End, 0, &TMainForm::SongEndedCallback, this);
    m_engine->setVolume(CurrentStream, 0.0f);
    CurrentOrderIndex = ListBox2->selectedIndex();
    // The bands are in place before the first frame plays.
    if (m_equalizerWindow)
        m_equalizerWindow->SetEqualizer(CurrentStream);
    if (!m_engine->play(CurrentStream, false))
        qCWarning(lcAudio, "cannot start %s: %s", qUtf8Printable(path), audio::lastError().c_str());
    setFilesPanel();
    setOrderPanel(ListBox2->selectedIndex());
    setPositionPanel();
    // Fades in to the volume the slider shows, not to full volume, so the slider means what it says.
    m_engine->slideVolume(CurrentStream, volume, kFadeMs);
    Memo1->setText(path);
}

// On the engine's sync thread, four seconds before the end (and again whenever playback passes there).
void TMainForm::FadeOutSyncProc(audio::Handle, audio::Handle channel, std::uint32_t, void* user)
{
    auto* form = static_cast<TMainForm*>(user);
    if (audio::Engine* engine = form->m_syncEngine.load()) {
        engine->slideVolume(channel, 0.0f, kFadeMs);
        form->m_fadedOutStream = channel;
    }
}

// On the engine's sync thread, once the track has played to its end: the advance runs on the
// user-interface thread, and this thread waits until it has, as the player's design asks.
void TMainForm::SongEndedCallback(audio::Handle, audio::Handle channel, std::uint32_t, void* user)
{
    static_cast<TMainForm*>(user)->m_trackEnds.deliver(channel);
}

// A track's end notice, on the user-interface thread. It can arrive late: a track that ends while
// Stop, Next, Previous, First or Last waits is handed over only after that command, which has already
// moved on. Only the end of the loaded track advances the playlist.
void TMainForm::trackEnded(audio::Handle stream)
{
    runHandler([this, stream] {
        if (m_engine && stream == CurrentStream)
            AdvanceAfterTrackEnd();
    });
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
