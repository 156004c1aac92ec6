#pragma once

#include <QSlider>
#include <QString>
#include <functional>

#include "RunHandler.h"

// A slider whose position setter clamps into the range and runs onChange whenever the position then
// differs, from code exactly as from the user.
class Slider : public QSlider {
    Q_OBJECT
public:
    Slider(Qt::Orientation orientation, int minimum, int maximum, int position, QWidget* parent = nullptr)
        : QSlider(orientation, parent)
    {
        setRange(minimum, maximum);
        setValue(position);
        connect(this, &QSlider::valueChanged, this, [this] { runHandler(onChange); });
    }

    int position() const { return value(); }
    // An error of the change handler this runs ends the caller, as it would without Qt in between.
    void setPosition(int position)
    {
        setValue(position);
        rethrowNestedHandlerError();
    }

    std::function<void()> onChange;
    // How a screen reader reads a position (a percentage, a gain); the number itself when unset.
    std::function<QString(int position)> describeValue;
    // -1 where the value a screen reader gives is minus the position (a gain shown top up).
    int spokenSign = 1;
};
