#pragma once

#include "SyncThread.h"

#include <cstdint>
#include <vector>

namespace audio {

// Syncs the mix has set off, held until what set them off is heard. A sound server may queue seconds
// of mixed sound; a track's fade point or end that fires when it is mixed would fire that much early.
// Each event carries the output frame it belongs to (frames counted since the output opened) and goes
// to the sync thread once playback has reached it. Mix side: under the output's lock, no allocation.
class HeardSyncs {
public:
    struct Event {
        SyncEvent sync; // sync.proc is null for a stream's end that no sync waits for
        std::int64_t frame = 0;
        bool end = false; // the stream's last frame: the stream reads as playing until it is heard
    };

    HeardSyncs() { m_events.reserve(kCapacity); }

    // False when the queue is full; the caller then hands the event on at once.
    bool hold(const Event& event)
    {
        if (m_events.size() == kCapacity)
            return false;
        m_events.push_back(event);
        return true;
    }

    // The mix from frame on is being taken back and made again: what it set off goes with it.
    void dropFrom(std::int64_t frame)
    {
        std::erase_if(m_events, [&](const Event& e) { return e.frame >= frame; });
    }

    // Hands on, in the order they were set off, the events up to and including frame; calls ended
    // with the stream of each end among them.
    template <typename Ended>
    void deliverUpTo(std::int64_t frame, SyncThread& syncs, Ended&& ended)
    {
        size_t kept = 0;
        for (const Event& e : m_events) {
            if (e.frame > frame) {
                m_events[kept++] = e;
                continue;
            }
            if (e.sync.proc)
                syncs.post(e.sync);
            if (e.end)
                ended(e.sync.stream);
        }
        m_events.resize(kept);
    }

    // The earliest frame still waited for; -1 when none is.
    std::int64_t next() const
    {
        std::int64_t first = -1;
        for (const Event& e : m_events) {
            if (first < 0 || e.frame < first)
                first = e.frame;
        }
        return first;
    }

private:
    static constexpr size_t kCapacity = 1024;
    std::vector<Event> m_events;
};

} // namespace audio
