#pragma once

#include "HeardSyncs.h"
#include "StreamMix.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace audio {

class MixHistory;
class Move;
class Stream;
class SyncThread;

// The mix from a boundary, made again with a change in it, off the output's lock. One serves change
// after change: its room stays, so a drag's every step finds it ready.
class Remix {
public:
    std::int64_t from() const { return m_from; }
    // Mixed again up to here.
    std::int64_t end() const { return m_end; }
    // Where the output's queue ended when the take-back was made.
    std::int64_t target() const { return m_target; }
    // The state of a stream heard from the boundary on, or of the stream being changed, as it is
    // at the boundary: the change is made to this.
    StreamMix& state(const Stream& stream);
    // A stream that moves reads the move's ring, from the move's frame on.
    void restartAt(const Stream& stream, Move& move);
    // Mixes up to output frame until; the rings must hold what it reads.
    void mixTo(std::int64_t until);
    const std::vector<float>& frames() const { return m_frames; }
    // Taken in or given up: the rings' frames it read may be let go again.
    void finish();

private:
    friend class MixHistory;
    struct Part {
        Stream* stream;
        FrameRing* ring;
        StreamMix state;
        // At each boundary from m_from on, the first keptCount; each its own allocation, so that a
        // commit hands them to the history by exchanging pointers rather than copying them under the
        // output's lock.
        std::vector<std::unique_ptr<StreamMix>> kept;
        size_t keptCount;
        bool moved; // reads a ring other than the one the mix reads now
    };
    void begin(std::int64_t from, std::int64_t target, std::uint64_t generation, std::atomic<bool>& pinned);
    void add(Stream& stream, const StreamMix& state);
    Part* part(const Stream& stream);

    std::int64_t m_from = 0, m_end = 0, m_target = 0;
    std::uint64_t m_generation = 0;
    std::atomic<bool>* m_pinned = nullptr; // held while this may still read rings
    std::vector<Part> m_parts;             // the first m_partCount are this remix's
    size_t m_partCount = 0;
    std::vector<float> m_frames;
    HeardSyncs m_setOff;
};

// What was mixed, and from where it can be made again: the streams being mixed, the output frames
// mixed so far, the syncs they set off that wait to be heard, and, on an output that can replace what
// it queued, a copy of every stream's StreamMix at each block boundary still within reach.
//
// A change that must be heard at once takes the mix back to the first block boundary the output can
// still replace, makes the change there, mixes again up to where the output's queue ends (off the
// output's lock: a Remix), and the output replaces the end of its queue with that.
//
// The rule, kept here and nowhere else: a take-back puts back the copy kept at its boundary for every
// stream heard since, and drops every sync the mix set off from there on; the mix made in its place
// sets them off again, each at its own frame. That holds for any state the mix keeps, because the mix
// keeps its state in StreamMix alone (mixInto sees the rest of a stream read-only). And no take-back goes
// back before the point where an earlier change took effect (the floor), so no change is undone.
//
// A stream not heard since the boundary (paused, stopped, not started, its end already heard) is not
// put back: nothing of it was mixed since, so it already is as it was then, with every change since.
//
// Every call but Remix's own is made with the output's lock held, except where it says otherwise.
class MixHistory {
public:
    static constexpr int kBlockFrames = StreamMix::kMaxFrames;

    // Copies of one stream's StreamMix, by block. Made off the lock when a stream is created; each
    // copy is an allocation of its own, which a commit exchanges with a remix's.
    struct Kept {
        struct Copy {
            std::int64_t block = -1;
            std::unique_ptr<StreamMix> state;
        };
        std::vector<Copy> copies; // a ring, by block number
    };

    // reachFrames: how far behind what is mixed an output may ever take back (0: it takes nothing back).
    // Syncs that find the holder full go to syncs at once.
    MixHistory(int reachFrames, SyncThread& syncs);

    // Before any stream is added: how far behind what is mixed the output may take back.
    void setReach(int reachFrames);

    // Off the lock: room for a new stream's copies.
    Kept keptFor(int mixRate) const;
    void add(Stream& stream, Kept kept);
    // Returns the stream's copies, to be let go outside the lock.
    Kept remove(const Stream& stream);

    std::int64_t mixed() const { return m_mixed; }
    bool anyPlaying() const;
    // The output's mix procedure.
    void mix(float* out, int frames);
    // Hands on the syncs set off up to heardFrame, and marks the ends heard.
    void deliverUpTo(std::int64_t heardFrame);
    // The earliest frame a held sync waits for; -1 when none does.
    std::int64_t nextHeard() const { return m_heard.next(); }
    // The output lost the last frames it was given without playing them (the sound server went away,
    // or its queue was dropped): the mix goes back to where they start, to be made again when the
    // output asks for sound.
    void dropped(int frames);

    // A change to changed (startsSound: a change that makes it heard). With replaceable frames at the
    // end of the output's queue, begins remix from the boundary to make the change in; false when
    // nothing queued would change (the change is then made as things stand), or when nothing queued can
    // be replaced (made as things stand, and no later take-back goes before it).
    bool takeBack(const Stream& changed, bool startsSound, int replaceable, Remix& remix);
    // Nothing took the mix back since the remix began.
    bool current(const Remix& remix) const;
    // The first boundary the output can replace from, with replaceable frames at the end of its queue.
    std::int64_t replaceableFrom(int replaceable) const;
    // Takes in what the remix made from a boundary on (its start, or later when the output has played
    // on while it was made: the change is heard from there), up to what is mixed: the states, copies
    // and syncs.
    void commit(Remix& remix, std::int64_t from);
    // A change made as things stand moved the stream to another ring: its copies are of no use.
    void moved(const Stream& stream);

private:
    struct Entry {
        Stream* stream;
        Kept kept;
    };
    const StreamMix* keptAt(const Entry& entry, std::int64_t block) const;
    bool heardSince(const Entry& entry, std::int64_t block) const;
    Entry* find(const Stream& stream);
    void keep(std::int64_t block);
    std::int64_t earliestBoundary() const;

    int m_slots; // block boundaries kept per stream; 0 when nothing is taken back
    SyncThread& m_syncs;
    std::vector<Entry> m_entries;
    std::int64_t m_mixed = 0;
    HeardSyncs m_heard;
    std::int64_t m_floor = 0;       // no take-back goes before this
    std::uint64_t m_generation = 0; // counts take-backs
    // A remix is being made: ring frames are not released meanwhile, as it may still read them.
    std::atomic<bool> m_pinned {false};
};

} // namespace audio
