// The time labels and the seek bar.
#include "MainWindow.h"
#include "commands/Commands.h"
#include "controls/Label.h"
#include "controls/SeekBar.h"
#include "playback/Player.h"
#include "playback/TimeFormat.h"

#include <algorithm>

// The remaining time is taken from where the bar stood before this tick: one tick behind.
void MainWindow::showPosition()
{
    if (IsDragging || player()->CurrentStream() == 0 || !player()->engine())
        return;
    const long long elapsed = playback::roundHalfEven(player()->positionSeconds());
    LabelElapsed->setCaption(playback::formatTime(elapsed));
    const long long remaining = JvProgressBar1->maximum() - JvProgressBar1->position();
    LabelRemaining->setCaption(playback::formatTime(remaining));
    JvProgressBar1->setPosition(int(elapsed));
}

void MainWindow::seekDragStarted(Qt::MouseButton, int, int) { IsDragging = true; }

void MainWindow::seekDragMoved(int x, int)
{
    if (!IsDragging)
        return;
    const double seconds = JvProgressBar1->maximum() * (double(x) / JvProgressBar1->width());
    const long long p = playback::roundHalfEven(seconds);
    JvProgressBar1->setPosition(int(std::clamp<long long>(p, JvProgressBar1->minimum(), JvProgressBar1->maximum())));
}

// The release seeks to where the bar shows, in whole seconds.
void MainWindow::seekDragReleased(Qt::MouseButton, int, int)
{
    if (IsDragging)
        IsDragging = false;
    m_commands.seekTo(JvProgressBar1->position());
}
