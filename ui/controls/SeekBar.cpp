#include "SeekBar.h"

#include "RunHandler.h"

#include <QMouseEvent>
#include <algorithm>

SeekBar::SeekBar(QWidget* parent) : QProgressBar(parent)
{
    setTextVisible(false);
    setMouseTracking(true); // move events arrive with no button pressed, as the player's drag expects
}

// QProgressBar resets a position that falls outside a new range; the seek bar keeps it, clamped.
void SeekBar::setMinimum(int minimum)
{
    const int position = value();
    QProgressBar::setMinimum(minimum);
    setPosition(position);
}

void SeekBar::setMaximum(int maximum)
{
    const int position = value();
    QProgressBar::setMaximum(maximum);
    setPosition(position);
}

void SeekBar::setPosition(int position)
{
    setValue(std::clamp(position, QProgressBar::minimum(), std::max(QProgressBar::minimum(), QProgressBar::maximum())));
}

void SeekBar::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (onMouseDown)
        runHandler([&] { onMouseDown(event->button(), p.x(), p.y()); });
}

void SeekBar::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (onMouseMove)
        runHandler([&] { onMouseMove(p.x(), p.y()); });
}

void SeekBar::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (onMouseUp)
        runHandler([&] { onMouseUp(event->button(), p.x(), p.y()); });
}
