// The time labels, the seek bar and the volume slider.
#include "MainUnit.h"
#include "controls/Label.h"
#include "controls/SeekBar.h"
#include "controls/Slider.h"
#include "playback/Player.h"
#include "playback/TimeFormat.h"

#include <algorithm>

// Every 500 ms while a track is loaded: elapsed time, remaining time (one tick behind), seek bar.
void TMainForm::Timer1Timer()
{
    if (IsDragging || m_player->CurrentStream() == 0 || !m_player->engine())
        return;
    const long long elapsed = playback::roundHalfEven(m_player->positionSeconds());
    LabelElapsed->setCaption(playback::formatTime(elapsed));
    const long long remaining = JvProgressBar1->maximum() - JvProgressBar1->position();
    LabelRemaining->setCaption(playback::formatTime(remaining));
    JvProgressBar1->setPosition(int(elapsed));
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

// The release seeks to where the bar shows, in whole seconds.
void TMainForm::JvProgressBar1MouseUp(Qt::MouseButton, int, int)
{
    if (IsDragging)
        IsDragging = false;
    m_player->seekTo(JvProgressBar1->position());
}

void TMainForm::TrackBarVolumeChange() { m_player->setVolume(TrackBarVolume->position()); }
