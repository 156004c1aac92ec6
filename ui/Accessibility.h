#pragma once

#include <QString>

class QWidget;

// What a screen reader is told of the program's own controls beyond what Qt tells of its widgets: the
// value of a slider or the seek bar as its user reads it, and no control a person can never reach.
namespace accessibility {

// Once, before the first window is shown; later calls do nothing.
void install();

// Keeps widget out of what a screen reader is offered (a control that lies under another and that
// the keyboard cannot reach).
void keepOut(QWidget* widget);

} // namespace accessibility
