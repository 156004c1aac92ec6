#include "TimeFormat.h"
#include "audio/Engine.h"
#include "ui/MainUnit.h"
#include "ui/controls/Label.h"
#include "ui/controls/SeekBar.h"
#include "ui/controls/Slider.h"

#include <algorithm>

namespace {
constexpr int kFadeInMs = 2000;
}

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
    const bool wasFadedOut = m_engine->volume(CurrentStream) == 0.0f && target < m_fadePoint;
    m_engine->setPosition(CurrentStream, m_engine->secondsToBytes(CurrentStream, target));
    // Back before the fade point after the fade-out ran, the track would otherwise play on silent.
    if (wasFadedOut)
        m_engine->slideVolume(CurrentStream, float(TrackBarVolume->position()) / 100.0f, kFadeInMs);
}

void TMainForm::TrackBarVolumeChange()
{
    if (!m_engine)
        return;
    const float v = CurrentStream != 0 ? float(TrackBarVolume->position()) / 100.0f : 0.0f;
    m_engine->setVolume(CurrentStream, v);
}
