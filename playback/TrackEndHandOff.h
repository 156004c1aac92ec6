#pragma once

#include "audio/Types.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class QObject;

namespace playback {

// Carries a track's end from the engine's sync thread to the user-interface thread, and keeps the
// sync thread waiting until the advance has run there, as the player's design asks. Closing drops
// every notice not yet run and lets go of the one that waits, so the engine can be released behind it
// (its shutdown waits for the sync thread).
class TrackEndHandOff {
public:
    // advance runs on context's thread with the stream whose end was notified.
    TrackEndHandOff(QObject* context, std::function<void(audio::Handle)> advance);
    ~TrackEndHandOff();
    TrackEndHandOff(const TrackEndHandOff&) = delete;
    TrackEndHandOff& operator=(const TrackEndHandOff&) = delete;

    // Sync thread: hands the end over and returns once it has run, or at once when closed.
    void deliver(audio::Handle stream);
    // User-interface thread: nothing handed over runs any more, and nobody waits for it.
    void close();

private:
    // Context's thread: runs the notice that waits.
    void run();

    std::function<void(audio::Handle)> m_advance;
    // Lives on context's thread; a bare event wakes it there. The notice itself goes through m_mutex,
    // so a thread checker sees the hand-off, which Qt's own event queue hides from it.
    std::unique_ptr<QObject> m_relay;
    std::mutex m_mutex;
    std::condition_variable m_finishedChanged;
    bool m_closed = false;
    std::uint64_t m_posted = 0;
    audio::Handle m_postedStream = 0; // of the notice m_posted
    std::uint64_t m_finished = 0;
};

} // namespace playback
