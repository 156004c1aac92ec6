/*
 * Runs posted procedures one at a time, in posting order, on a thread of its own. post() copies an
 * event into a fixed ring and wake() releases the semaphore the thread sleeps on; each wake drains
 * whatever the ring holds. The counters only grow, and a slot is the counter modulo the capacity.
 */
#include "SyncThread.h"

#include <pthread.h>

#include <array>
#include <atomic>
#include <chrono>
#include <semaphore>
#include <thread>

namespace audio {

struct SyncThread::Shared {
    static constexpr size_t kCapacity = 1024;
    std::array<SyncEvent, kCapacity> events;
    std::atomic<std::uint64_t> written {0};
    std::atomic<std::uint64_t> taken {0};
    std::counting_semaphore<> pending {0};
    std::atomic<bool> stop {false};
    // Trails taken while a procedure runs, so waitIdle() also waits for the procedure to return.
    std::atomic<std::uint64_t> finished {0};
    // The running procedure waits for another thread (ProcedureWaiting).
    std::atomic<bool> procedureWaits {false};
};

namespace {
// The sync thread's own, while it runs.
thread_local SyncThread::Shared* t_syncThread = nullptr;
} // namespace

ProcedureWaiting::ProcedureWaiting()
{
    // Null on every thread but the sync thread, where this then does nothing.
    if (t_syncThread)
        t_syncThread->procedureWaits.store(true, std::memory_order_release);
}

ProcedureWaiting::~ProcedureWaiting()
{
    if (t_syncThread)
        t_syncThread->procedureWaits.store(false, std::memory_order_release);
}

SyncThread::SyncThread() : m_shared(std::make_shared<Shared>())
{
    m_thread = std::thread([shared = m_shared] {
        pthread_setname_np(pthread_self(), "tunsel-syncs");
        t_syncThread = shared.get();
        while (true) {
            shared->pending.acquire();
            while (!shared->stop.load()) {
                const std::uint64_t t = shared->taken.load(std::memory_order_relaxed);
                if (t == shared->written.load(std::memory_order_acquire))
                    break;
                const SyncEvent event = shared->events[t % Shared::kCapacity];
                // Lets post() reuse the slot, so the event has to be copied out first.
                shared->taken.store(t + 1, std::memory_order_release);
                event.proc(event.sync, event.stream, event.data, event.user);
                shared->finished.store(t + 1, std::memory_order_release);
            }
            if (shared->stop.load())
                break;
        }
    });
}

SyncThread::~SyncThread() { shutdown(); }

void SyncThread::shutdown()
{
    if (!m_thread.joinable())
        return;
    // Set before the release, so the woken thread sees it; events still queued are not run.
    m_shared->stop.store(true);
    m_shared->pending.release();
    m_thread.join();
}

void SyncThread::post(const SyncEvent& event)
{
    // The relaxed load relies on one poster at a time: two at once would claim the same slot.
    const std::uint64_t w = m_shared->written.load(std::memory_order_relaxed);
    // A full ring drops the new event rather than block: written 1030 and taken 6 leave 1024
    // untaken.
    if (w - m_shared->taken.load(std::memory_order_acquire) >= Shared::kCapacity)
        return;
    m_shared->events[w % Shared::kCapacity] = event;
    m_shared->written.store(w + 1, std::memory_order_release);
}

void SyncThread::wake()
{
    // Only when something was posted: a wake costs a system call, and the mix runs every few ms.
    const std::uint64_t written = m_shared->written.load(std::memory_order_relaxed);
    if (written == m_wokenUpTo)
        return;
    // Several posts share one release: going from 5 to 8 wakes the thread once for three events.
    m_wokenUpTo = written;
    m_shared->pending.release();
}

std::uint64_t SyncThread::posted() const { return m_shared->written.load(std::memory_order_relaxed); }

bool SyncThread::waitIdle(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // A procedure that itself waits for another thread counts as idle, or the two could wait on
    // each other.
    while (m_shared->finished.load(std::memory_order_acquire) != m_shared->written.load(std::memory_order_acquire)
           && !m_shared->procedureWaits.load(std::memory_order_acquire)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return true;
}

} // namespace audio
