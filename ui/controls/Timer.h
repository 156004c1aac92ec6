#pragma once

#include <QTimer>
#include <functional>

#include "RunHandler.h"

// A timer that runs onTimer on the user-interface thread at its interval while enabled.
class Timer : public QObject {
    Q_OBJECT
public:
    explicit Timer(int intervalMs, QObject* parent = nullptr) : QObject(parent)
    {
        m_timer.setInterval(intervalMs);
        connect(&m_timer, &QTimer::timeout, this, [this] { runHandler(onTimer); });
    }

    bool enabled() const { return m_timer.isActive(); }
    void setEnabled(bool enabled)
    {
        if (enabled == m_timer.isActive())
            return;
        enabled ? m_timer.start() : m_timer.stop();
    }
    int interval() const { return m_timer.interval(); }

    std::function<void()> onTimer;

private:
    QTimer m_timer;
};
