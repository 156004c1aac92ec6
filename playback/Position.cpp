#include "FadeRules.h"
#include "TimeFormat.h"
#include "audio/Engine.h"
#include "ui/MainUnit.h"
#include "ui/controls/Label.h"
#include "ui/controls/SeekBar.h"
#include "ui/controls/Slider.h"

#include <algorithm>

using namespace playback;

// Every 500 ms while a track is loaded: elapsed time, remaining time (one tick behind), seek bar.
void TMainForm::Timer1Timer()
{
    if (IsDragging || CurrentStream == 0 || !m_engine)
        return;
    const long long elapsed = playback::roundHalfEven(m_engine->bytesToSeconds(CurrentStream, m_engine->position(CurrentStream)));
    LabelElapsed->setCaption(playback::formatTime(elapsed));
    const long long remaining = JvProgressBar1->maximum() - JvProgressBar1->position();
    LabelRemaining->setCaption(playback::formatTime(remaining));
    JvProgressBar1->setPosition(
        int(playback::roundHalfEven(m_engine->bytesToSeconds(CurrentStream, m_engine->position(CurrentStream)))));
}

void TMainForm::JvProgressBar1MouseDown(Qt::MouseButton, int, int) { IsDragging = true; }

void TMainForm::JvProgressBar1MouseMove(int x, int)
{
    if (!IsDragging)
        return;
    const double seconds = JvProgressBar1->maximum() * (double(x) / JvProgressBar1->width());
    const long long p = playback::roundHalfEven(seconds);
    JvProgressBar1->setPosition(int(std::clamp<long long>(p, JvProgressBar1->minimum(), JvProgressBar1->maximum())));
}

void TMainForm::JvProgressBar1MouseUp(Qt::MouseButton, int, int)
{
    if (IsDragging)
        IsDragging = false;
    if (CurrentStream == 0 || !m_engine)
        return;
    const double target = JvProgressBar1->position();
    m_engine->setPosition(CurrentStream, m_engine->secondsToBytes(CurrentStream, target));
    // Back before the fade point once the fade-out has started, the track would otherwise play on
    // silent (or go on fading to silence): it fades back in. Decided by whether the fade-out fired,
    // not by the volume, which is anywhere between full and 0 while the fade runs.
    audio::Handle fadedOut = CurrentStream;
    if (target < m_fadePoint && m_fadedOutStream.compare_exchange_strong(fadedOut, 0))
        m_engine->slideVolume(CurrentStream, sliderVolume(TrackBarVolume->position()), kFadeMs);
}

void TMainForm::TrackBarVolumeChange()
{
    if (!m_engine)
        return;
    const float v = CurrentStream != 0 ? sliderVolume(TrackBarVolume->position()) : 0.0f;
    m_engine->setVolume(CurrentStream, v);
}
