#pragma once

#include "SyncThread.h"

#include <cstdint>
#include <vector>

namespace audio {

// Syncs the mix has set off, held until what set them off is heard. A sound server may queue seconds
// of mixed sound; a track's fade point or end that fired when it is mixed would fire that much early.
// Each event carries the output frame at which it was set off (frames counted since the output
// opened): the frame at which playback crosses a position sync's position, the frame after a stream's
// last one for its end. It goes to the sync thread once playback has reached that frame.
//
// The mix's own holder has a fixed capacity and never allocates; an event that finds it full is handed
// on at once (early rather than never). One without somewhere to hand events on (a mix being made
// again off the output's lock) grows instead.
class HeardSyncs {
public:
    struct Event {
        SyncEvent sync; // sync.proc is null for a stream's end that no sync waits for
        std::int64_t frame = 0;
        bool end = false; // the stream's last frame: the stream reads as playing until it is heard
    };

    explicit HeardSyncs(SyncThread* overflow = nullptr) : m_overflow(overflow) { m_events.reserve(kCapacity); }

    // False when the event could not be held and was handed on at once.
    bool hold(const Event& event)
    {
        if (m_overflow && m_events.size() == kCapacity) {
            if (event.sync.proc)
                m_overflow->post(event.sync);
            return false;
        }
        m_events.push_back(event);
        return true;
    }

    // The mix from frame on is being taken back: what it set off goes with it, and the mix made in
    // its place sets it off again.
    void dropFrom(std::int64_t frame)
    {
        std::erase_if(m_events, [&](const Event& e) { return e.frame >= frame; });
    }

    void clear() { m_events.clear(); }

    // Holds what another holder held from frame on, in its order.
    void holdFrom(const HeardSyncs& other, std::int64_t frame)
    {
        for (const Event& e : other.m_events) {
            if (e.frame >= frame)
                hold(e);
        }
    }

    // Hands on, in the order they were set off, the events up to and including frame, but for those
    // stale(event) says belong to what no longer plays; calls ended with the stream of each end among
    // them.
    template <typename Stale, typename Ended>
    void deliverUpTo(std::int64_t frame, SyncThread& syncs, Stale&& stale, Ended&& ended)
    {
        size_t kept = 0;
        for (const Event& e : m_events) {
            if (e.frame > frame) {
                m_events[kept++] = e;
                continue;
            }
            if (e.sync.proc && !stale(e))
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

    const std::vector<Event>& events() const { return m_events; }

private:
    static constexpr size_t kCapacity = 1024;
    SyncThread* m_overflow;
    std::vector<Event> m_events;
};

} // namespace audio
