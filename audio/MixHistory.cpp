/*
 * Mixes the streams block by block and keeps a copy of each stream's state at block starts, so
 * that sound already queued can be taken back and made again. mix() moves m_mixed on while keep()
 * fills a ring of m_slots copies per stream. For a change, takeBack() loads a Remix with the
 * states at an earlier boundary, mixTo() makes the sound from there, and commit() puts the result
 * in place if current() still holds. From begin() to finish() the remix pins the rings, so keep()
 * releases no frames it may read. m_floor is the earliest frame a later take-back may reach.
 */
#include "MixHistory.h"

#include "Stream.h"
#include "SyncThread.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace audio {

namespace {

constexpr std::int64_t kBlock = MixHistory::kBlockFrames;

// With blocks of 100 frames, 201 gives 300 and 200 stays 200. Callers clamp negative frames to 0
// first.
std::int64_t boundaryAtOrAfter(std::int64_t frame) { return (frame + kBlock - 1) / kBlock * kBlock; }

} // namespace

MixHistory::MixHistory(int reachFrames, SyncThread& syncs) : m_slots(0), m_syncs(syncs), m_heard(&syncs)
{
    setReach(reachFrames);
}

void MixHistory::setReach(int reachFrames)
{
    // Part blocks round up and two slots are added: a reach of 250 frames in blocks of 100 gives
    // 5. A reach of 0 turns the history off. Copies are indexed modulo m_slots, so each entry's
    // Kept must have been made by keptFor() with the same count.
    m_slots = reachFrames > 0 ? int((reachFrames + kBlock - 1) / kBlock) + 2 : 0;
}

// Allocates the copies ahead of time, so that keep() on the output's thread only assigns into
// them.
MixHistory::Kept MixHistory::keptFor(int mixRate) const
{
    Kept kept;
    kept.copies.resize(size_t(m_slots));
    for (Kept::Copy& copy : kept.copies)
        copy.state = std::make_unique<StreamMix>(mixRate);
    return kept;
}

void MixHistory::add(Stream& stream, Kept kept) { m_entries.push_back({&stream, std::move(kept)}); }

// Hands the copies back to the caller, who decides where their memory is freed; empty when the
// stream is not here.
MixHistory::Kept MixHistory::remove(const Stream& stream)
{
    Kept kept;
    const auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.stream == &stream; });
    if (it != m_entries.end()) {
        kept = std::move(it->kept);
        m_entries.erase(it);
    }
    return kept;
}

MixHistory::Entry* MixHistory::find(const Stream& stream)
{
    for (Entry& e : m_entries) {
        if (e.stream == &stream)
            return &e;
    }
    return nullptr;
}

bool MixHistory::anyPlaying() const
{
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [](const Entry& e) { return e.stream->mix().activity() == Activity::Playing; });
}

const StreamMix* MixHistory::keptAt(const Entry& entry, std::int64_t block) const
{
    if (m_slots == 0)
        return nullptr;
    // Blocks share slots (with 5 of them, 7 and 12 both use slot 2), so the stored number tells
    // whether the copy is still the one wanted.
    const Kept::Copy& copy = entry.kept.copies[size_t(block % m_slots)];
    return copy.block == block ? copy.state.get() : nullptr;
}

bool MixHistory::heardSince(const Entry& entry, std::int64_t block) const
{
    // Nothing plays now, so nothing has played since the block unless it played then: a change that
    // starts a stream takes effect no later than any take-back after it can reach, so none starts and
    // stops again after the block. The copy's own end not yet heard does not count: that end is
    // heard now, so it lies before the block.
    if (entry.stream->mix().activity() == Activity::Playing)
        return true;
    const StreamMix* kept = keptAt(entry, block);
    return kept && kept->playing();
}

std::int64_t MixHistory::earliestBoundary() const
{
    // The block starting at m_mixed has no copy yet, hence the -1. With blocks of 100, 5 slots and
    // 1000 frames mixed, block 9 is the last kept and 600 the earliest boundary.
    const std::int64_t lastKept = (m_mixed - 1) / kBlock;
    return std::max<std::int64_t>(0, (lastKept - m_slots + 2) * kBlock);
}

void MixHistory::keep(std::int64_t block)
{
    const bool pinned = m_pinned.load(std::memory_order_acquire);
    for (Entry& e : m_entries) {
        std::vector<Kept::Copy>& copies = e.kept.copies;
        // The copy after this one in the ring is the oldest kept from now on: what was read before it
        // is never read again.
        const Kept::Copy& oldest = copies[size_t((block + 1) % m_slots)];
        // After a take-back this slot can hold a copy from the mix that was replaced, at a later
        // block. Releasing up to its position would give up frames still to be read. While a remix
        // is pinned nothing is released either.
        if (!pinned && oldest.block >= 0 && oldest.block < block)
            e.stream->ring().release(oldest.state->ringPosition());
        Kept::Copy& copy = copies[size_t(block % m_slots)];
        copy.block = block;
        *copy.state = e.stream->mix();
    }
}

// The output's thread: never blocks, allocates or reads a file.
void MixHistory::mix(float* out, int frames)
{
    std::memset(out, 0, size_t(frames) * 2 * sizeof(float));
    while (frames > 0) {
        const int into = int(m_mixed % kBlock);
        if (into == 0 && m_slots > 0)
            keep(m_mixed / kBlock);
        // Each piece stops at a block boundary so that keep() sees the exact state there: from
        // frame 250, 200 frames in blocks of 100 are mixed as 50, 100 and 50.
        const int n = std::min(frames, int(kBlock) - into);
        for (Entry& e : m_entries) {
            StreamMix& state = e.stream->mix();
            FrameRing& ring = e.stream->ring();
            state.mixInto(out, n, m_mixed, *e.stream, ring, m_heard);
            ring.mixedTo(state.ringPosition());
            // Without a history nothing is read twice, so the producer may have the frames back at
            // once.
            if (m_slots == 0)
                ring.release(state.ringPosition());
        }
        m_mixed += n;
        out += size_t(n) * 2;
        frames -= n;
    }
}

void MixHistory::deliverUpTo(std::int64_t heardFrame)
{
    // A position sync heard after its stream moved belongs to what the move replaced: a fade-out that
    // it starts would fade what the move plays instead. Its stream may be gone: then nothing is
    // changed by it.
    const auto stale = [this](const HeardSyncs::Event& e) {
        if (e.end)
            return false;
        const auto it = std::find_if(m_entries.begin(), m_entries.end(),
                                     [&](const Entry& entry) { return entry.stream->handle() == e.sync.stream; });
        // A position sync is current only while its stream's moves() still equals the data the
        // event carries.
        return it == m_entries.end() || it->stream->mix().moves() != e.sync.data;
    };
    m_heard.deliverUpTo(heardFrame, m_syncs, stale, [this](Handle ended) {
        for (Entry& e : m_entries) {
            if (e.stream->handle() == ended)
                e.stream->mix().endHeard();
        }
    });
    m_syncs.wake();
}

void MixHistory::dropped(int frames)
{
    // Raised even if nothing can be rewound below, so a remix begun before the drop is no longer
    // current.
    ++m_generation;
    if (m_slots == 0)
        return;
    // With blocks of 100 and 1000 frames mixed, dropping 250 goes back to 800: the boundary at or
    // after 750.
    const std::int64_t from =
        std::max({boundaryAtOrAfter(std::max<std::int64_t>(0, m_mixed - frames)), m_floor, earliestBoundary()});
    if (from >= m_mixed)
        return;
    const std::int64_t block = from / kBlock;
    // Checked for all streams before any is changed; going back with only some of them would put
    // the streams out of step.
    for (const Entry& e : m_entries) {
        if (heardSince(e, block) && !keptAt(e, block))
            return;
    }
    for (Entry& e : m_entries) {
        if (!heardSince(e, block))
            continue;
        e.stream->mix() = *keptAt(e, block);
        e.stream->ring().mixedTo(e.stream->mix().ringPosition());
    }
    // The mix made again from here sets these events off once more; kept, they would be delivered
    // twice.
    m_heard.dropFrom(from);
    m_mixed = from;
    m_floor = from;
}

// On true, remix holds the states at the boundary, ready for mixTo(), and the rings stay pinned
// until its finish(). False means either that nothing queued is affected or that the queued sound
// cannot be replaced; only the latter raises m_floor.
bool MixHistory::takeBack(const Stream& changed, bool startsSound, int replaceable, Remix& remix)
{
    const Entry* changedEntry = find(changed);
    if (m_slots == 0 || !changedEntry)
        return false;
    const std::int64_t head = m_mixed;
    const std::int64_t from = std::max(replaceableFrom(replaceable), earliestBoundary());
    const std::int64_t block = from / kBlock;
    // A change to a stream that is not heard from there on changes nothing queued.
    if (from < head && !startsSound && !heardSince(*changedEntry, block))
        return false;
    bool possible = from < head;
    if (possible) {
        remix.begin(from, head, m_generation, m_pinned);
        for (Entry& e : m_entries) {
            const bool heard = heardSince(e, block);
            if (!heard && e.stream != &changed)
                continue;
            // A changed stream that was silent at the boundary has nothing to go back to, so it
            // starts from its present state. The others need their kept copy, and one missing copy
            // gives up the whole take-back.
            const StreamMix* state = heard ? keptAt(e, block) : &e.stream->mix();
            if (!(possible = state != nullptr))
                break;
            remix.add(*e.stream, *state);
        }
    }
    if (!possible) {
        remix.finish();
        // Made where the mix stands: no later take-back may go back before it and undo it.
        m_floor = std::max(m_floor, boundaryAtOrAfter(head));
    }
    return possible;
}

// Both dropped() and commit() raise the generation, so a remix outlives neither.
bool MixHistory::current(const Remix& remix) const { return remix.m_generation == m_generation; }

std::int64_t MixHistory::replaceableFrom(int replaceable) const
{
    // The result can lie past m_mixed: with blocks of 100, 1050 mixed and 30 replaceable it is
    // 1100, and takeBack() then finds nothing to replace.
    return std::max(boundaryAtOrAfter(std::max<std::int64_t>(0, m_mixed - replaceable)), m_floor);
}

void MixHistory::commit(Remix& remix, std::int64_t from)
{
    // Playback may have gone on since the remix began, so from can be later than its start. Begun
    // at 800 and put in at 1000, blocks of 100 skip two copies. from must be a boundary no earlier
    // than m_from, and the remix must reach m_mixed, which is not moved here.
    const size_t skipped = size_t((from - remix.m_from) / kBlock);
    for (size_t p = 0; p < remix.m_partCount; ++p) {
        Remix::Part& part = remix.m_parts[p];
        // The stream may have been removed while the remix was being made.
        Entry* entry = find(*part.stream);
        if (!entry)
            continue;
        // A stream that moved reads another ring: copies from before could never be gone back to.
        if (part.moved) {
            for (Kept::Copy& copy : entry->kept.copies)
                copy.block = -1;
        }
        entry->stream->mix() = part.state;
        part.ring->mixedTo(part.state.ringPosition());
        for (size_t i = skipped; i < part.keptCount; ++i) {
            const std::int64_t block = remix.m_from / kBlock + std::int64_t(i);
            Kept::Copy& copy = entry->kept.copies[size_t(block % m_slots)];
            copy.block = block;
            // Swapped rather than copied, so nothing is allocated or freed; the remix reuses the
            // old copy.
            std::swap(copy.state, part.kept[i]);
        }
    }
    // Drop first: the other way round, the remix's own events would go too.
    m_heard.dropFrom(from);
    m_heard.holdFrom(remix.m_setOff, from);
    m_floor = from;
    ++m_generation;
}

void MixHistory::moved(const Stream& stream)
{
    if (Entry* entry = find(stream)) {
        // No block is numbered -1, so keptAt() finds nothing until keep() stores new copies.
        for (Kept::Copy& copy : entry->kept.copies)
            copy.block = -1;
    }
}

void Remix::begin(std::int64_t from, std::int64_t target, std::uint64_t generation,
                              std::atomic<bool>& pinned)
{
    m_from = m_end = from;
    m_target = target;
    m_generation = generation;
    m_pinned = &pinned;
    pinned.store(true, std::memory_order_release);
    // The parts stay in m_parts beyond the count, so that add() can reuse the copies they own.
    m_partCount = 0;
    m_frames.clear();
    m_setOff.clear();
}

void Remix::add(Stream& stream, const StreamMix& state)
{
    if (m_partCount == m_parts.size())
        m_parts.push_back({&stream, &stream.ring(), state, {}, 0, false});
    else
        m_parts[m_partCount] = {&stream, &stream.ring(), state, std::move(m_parts[m_partCount].kept), 0, false};
    ++m_partCount;
}

void Remix::finish()
{
    // The pointer is cleared with the flag, so a second call does nothing and cannot unpin a later
    // remix.
    if (m_pinned)
        std::exchange(m_pinned, nullptr)->store(false, std::memory_order_release);
}

Remix::Part* Remix::part(const Stream& stream)
{
    for (size_t i = 0; i < m_partCount; ++i) {
        if (m_parts[i].stream == &stream)
            return &m_parts[i];
    }
    return nullptr;
}

// The stream must have been added: part() gives null for an unknown one, which is not checked here
// or in restartAt().
StreamMix& Remix::state(const Stream& stream) { return part(stream)->state; }

void Remix::restartAt(const Stream& stream, Move& move)
{
    Part* p = part(stream);
    p->ring = &move.ring();
    p->moved = true;
    // From here mixTo() reads the move's ring, and the moved flag makes commit() discard copies
    // that refer to the former one.
    p->state.restartAt(move.frame());
}

// Can be called again with a later frame to catch up with the output: it goes on from m_end and
// leaves what is already mixed. m_from is a boundary, so kept[i] belongs to block m_from / kBlock
// + i, which commit() relies on.
void Remix::mixTo(std::int64_t until)
{
    if (until <= m_end)
        return;
    m_frames.resize(size_t(until - m_from) * 2, 0.0f);
    for (std::int64_t at = m_end; at < until;) {
        if (at % kBlock == 0) {
            for (size_t i = 0; i < m_partCount; ++i) {
                Part& part = m_parts[i];
                if (part.keptCount == part.kept.size())
                    part.kept.push_back(std::make_unique<StreamMix>(part.state));
                else
                    *part.kept[part.keptCount] = part.state;
                ++part.keptCount;
            }
        }
        const int n = int(std::min(until - at, kBlock - at % kBlock));
        float* out = m_frames.data() + size_t(at - m_from) * 2;
        for (size_t i = 0; i < m_partCount; ++i)
            m_parts[i].state.mixInto(out, n, at, *m_parts[i].stream, *m_parts[i].ring, m_setOff);
        at += n;
    }
    m_end = until;
}

} // namespace audio
