#pragma once

#include "Types.h"

#include <chrono>
#include <memory>
#include <thread>

namespace audio {

struct SyncEvent {
    SyncProc proc = nullptr;
    Handle sync = 0;
    Handle stream = 0;
    std::uint32_t data = 0;
    void* user = nullptr;
};

// Runs sync procedures in the order they fired, on a thread of their own: a procedure may block
// (the player's end procedure waits for its user-interface thread), which must never hold up the
// output. Events are posted from the mix without locking or allocating.
class SyncThread {
public:
    SyncThread();
    ~SyncThread(); // shuts down

    // Waits for a procedure that is running to return; events not yet run, and any posted later,
    // are dropped. A procedure that waits for the calling thread must be let go first, or this never
    // returns. Posting stays safe afterwards, so the mix may go on until its output is stopped.
    void shutdown();

    // Mix side (one poster at a time). Drops the event when the queue is full.
    void post(const SyncEvent& event);
    // Mix side: wakes the thread once for everything posted since the last wake.
    void wake();
    // How many events were ever posted (mix side).
    std::uint64_t posted() const;
    // Waits until every posted procedure has returned or waits for another thread (ProcedureWaiting),
    // or the timeout has passed; false then.
    bool waitIdle(std::chrono::milliseconds timeout);

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
    std::uint64_t m_wokenUpTo = 0; // mix side
};

} // namespace audio
