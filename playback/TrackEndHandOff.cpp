#include "TrackEndHandOff.h"

#include <QMetaObject>
#include <QObject>

namespace playback {

TrackEndHandOff::TrackEndHandOff(QObject* context, std::function<void(audio::Handle)> advance)
    : m_context(context), m_advance(std::move(advance))
{
}

TrackEndHandOff::~TrackEndHandOff() { close(); }

void TrackEndHandOff::deliver(audio::Handle stream)
{
    std::unique_lock lock(m_mutex);
    if (m_closed)
        return;
    const std::uint64_t ticket = ++m_posted;
    QMetaObject::invokeMethod(m_context, [this, ticket, stream] { run(ticket, stream); }, Qt::QueuedConnection);
    m_finishedChanged.wait(lock, [&] { return m_closed || m_finished >= ticket; });
}

void TrackEndHandOff::run(std::uint64_t ticket, audio::Handle stream)
{
    bool closed = false;
    {
        std::lock_guard lock(m_mutex);
        closed = m_closed;
    }
    // The advance may show a message box: the sync thread keeps waiting all that time, by design.
    if (!closed)
        m_advance(stream);
    {
        std::lock_guard lock(m_mutex);
        m_finished = ticket;
    }
    m_finishedChanged.notify_all();
}

void TrackEndHandOff::close()
{
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    m_finishedChanged.notify_all();
}

} // namespace playback
