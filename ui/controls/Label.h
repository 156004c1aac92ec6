#pragma once

#include <QLabel>
#include <QMouseEvent>
#include <functional>

#include "RunHandler.h"

// A caption that can be set, and clicked where the window binds onClick (the First and Last labels).
class Label : public QLabel {
    Q_OBJECT
public:
    explicit Label(const QString& caption, QWidget* parent = nullptr) : QLabel(caption, parent) {}

    QString caption() const { return text(); }
    // A label that sizes itself keeps its left edge, or its right edge when right-aligned.
    void setCaption(const QString& caption)
    {
        setText(caption);
        if (m_autoSize)
            fitCaption();
    }
    void setAutoSize(bool autoSize)
    {
        m_autoSize = autoSize;
        if (autoSize)
            fitCaption();
    }

    std::function<void()> onClick;

private:
    void fitCaption()
    {
        const int right = geometry().right();
        adjustSize();
        if (alignment() & Qt::AlignRight)
            move(right - width() + 1, y());
    }

    bool m_autoSize = false;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QLabel::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            runHandler(onClick);
    }
};
