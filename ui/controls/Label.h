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
    void setCaption(const QString& caption) { setText(caption); }

    std::function<void()> onClick;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QLabel::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            runHandler(onClick);
    }
};
