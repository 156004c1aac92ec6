#pragma once

#include <QProgressBar>
#include <QString>
#include <functional>

// A progress bar used as the seek bar: minimum, maximum and position, and the three mouse events in the
// bar's own coordinates. Unlike QProgressBar, a position outside the range is clamped, not ignored.
class SeekBar : public QProgressBar {
    Q_OBJECT
public:
    explicit SeekBar(QWidget* parent = nullptr);

    int minimum() const { return QProgressBar::minimum(); }
    int maximum() const { return QProgressBar::maximum(); }
    int position() const { return value(); }
    void setMinimum(int minimum);
    void setMaximum(int maximum);
    void setPosition(int position);

    std::function<void(Qt::MouseButton, int x, int y)> onMouseDown;
    std::function<void(int x, int y)> onMouseMove;
    std::function<void(Qt::MouseButton, int x, int y)> onMouseUp;
    // How a screen reader reads a position (a time); the number itself when unset.
    std::function<QString(int position)> describeValue;
    static constexpr int spokenSign = 1;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};
