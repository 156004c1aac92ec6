/*
 * Blocks the thread reporting a stream's end until another thread has handled it. deliver numbers
 * the notice and posts a bare event; run, woken through the relay, advances and publishes that
 * number as finished. Closing releases the waiter and makes later events skip the advance.
 */
#include "TrackEndHandOff.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

namespace playback {

namespace {

// Runs what it is given whenever an event reaches it, on its own thread.
class Relay : public QObject {
public:
    explicit Relay(std::function<void()> run) : m_run(std::move(run)) {}

    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        m_run();
        return true;
    }

private:
    std::function<void()> m_run;
};

} // namespace

TrackEndHandOff::TrackEndHandOff(QObject* context, std::function<void(audio::Handle)> advance)
    : m_advance(std::move(advance)), m_relay(std::make_unique<Relay>([this] { run(); }))
{
    m_relay->moveToThread(context->thread());
}

TrackEndHandOff::~TrackEndHandOff() { close(); }

void TrackEndHandOff::deliver(audio::Handle stream)
{
    std::unique_lock lock(m_mutex);
    if (m_closed)
        return;
    const std::uint64_t ticket = ++m_posted;
    m_postedStream = stream;
    // Posted under the lock, so run cannot read the ticket before the wait releases it.
    QCoreApplication::postEvent(m_relay.get(), new QEvent(QEvent::User));
    const audio::ProcedureWaiting waiting;
    m_finishedChanged.wait(lock, [&] { return m_closed || m_finished >= ticket; });
}

void TrackEndHandOff::run()
{
    std::uint64_t ticket = 0;
    audio::Handle stream = 0;
    bool closed = false;
    {
        // Copied out so the lock is free during the advance, which may itself call close.
        std::lock_guard lock(m_mutex);
        ticket = m_posted;
        stream = m_postedStream;
        closed = m_closed || m_finished >= ticket;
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
        // Set under the lock, so a waiter cannot check the flag, miss the notify and sleep on.
        std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    m_finishedChanged.notify_all();
}

} // namespace playback
