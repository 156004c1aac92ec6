#pragma once

#include "Decoder.h"
#include "FrameRing.h"
#include "Resampler.h"
#include "StreamMix.h"
#include "Types.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace audio {

// A stream's move under way (a seek, a start over): the source frame it goes to and the fresh ring its
// new place is decoded into. The call that made it holds it, with the stream's decode mutex, until its
// own change completes it; no other call can decode into it, complete it or read from it.
class Move {
public:
    std::int64_t frame() const { return m_frame; }
    FrameRing& ring() { return *m_ring; }

private:
    friend class Stream;
    Move(std::int64_t frame, std::unique_ptr<FrameRing> ring) : m_frame(frame), m_ring(std::move(ring)) {}
    std::int64_t m_frame;
    std::unique_ptr<FrameRing> m_ring;
};

// One playing file. Two sides meet in its frame ring:
// - the decode side (the decode thread, or the calling thread for a move and offline), under
//   decodeMutex: decoder, stereo conversion, resampler; it keeps the ring topped up;
// - the mix side, its StreamMix, changed under the output's lock by the mix and by calls, or off it in
//   a copy (MixHistory::Remix). The mix reads the rest of the stream (the ring, the syncs, the length)
//   and never changes it.
class Stream {
public:
    struct Sync {
        Handle handle;
        SyncType type;
        std::int64_t frame;
        SyncProc proc;
        void* user;
    };

    // ringFrames: what the ring holds (what the decode side keeps in hand, what a take-back may read
    // again, and a little more).
    Stream(Handle handle, std::unique_ptr<Decoder> decoder, int mixRate, int ringFrames);

    // False when the stream cannot be played (its resampler did not start); refusal() says why.
    bool ready() const { return !m_resampler || m_resampler->valid(); }
    std::string refusal() const;

    Handle handle() const { return m_handle; }
    int sourceRate() const { return m_format.rate; }
    // What the decoder reported, until decoding ends short of it (a file cut short, a frame that
    // cannot be decoded): then where it ended, which is where playing to the end ends.
    std::int64_t lengthFrames() const { return m_length.load(std::memory_order_acquire); }

    // Decode side, with decodeMutex held.
    std::mutex& decodeMutex() { return m_decodeMutex; }
    // Keeps aheadFrames decoded beyond what the mix has read.
    void fill(int aheadFrames);
    // Makes sure frames are decoded from position on: in the ring the mix reads, or in a move's.
    void fillFrom(std::uint64_t position, int frames, Move* move = nullptr);
    // A move to frame (the length itself: to the end). It reads the file, so it is never done under the
    // output's lock. The new place is decoded into the move's own ring (fill(move, ...)), which the mix
    // goes on to read once the change that restarts it completes the move; the mix plays on from the
    // old ring meanwhile. Until then the decoder stands at the new place: a move, once made, must be
    // completed. Nothing when the decoder refused: the stream then plays on from where it was.
    std::optional<Move> moveTo(std::int64_t frame);
    // Keeps aheadFrames decoded in a move's ring.
    void fill(Move& move, int aheadFrames);
    // With decodeMutex and the output's lock held: the mix reads the move's ring from now on. Returns
    // the old ring, to be let go after the lock.
    std::unique_ptr<FrameRing> completeMove(Move&& move);

    // What the mix reads: with the output's lock held, or by a remix made while changes are held off.
    FrameRing& ring() { return *m_ring; }
    const FrameRing& ring() const { return *m_ring; }
    const std::vector<Sync>& syncs() const { return m_syncs; }
    // With the output's lock held.
    void addSync(const Sync& sync) { m_syncs.push_back(sync); }
    StreamMix& mix() { return m_mix; }
    const StreamMix& mix() const { return m_mix; }

private:
    // Decodes one more piece into ring, the one the decoder's place belongs to; false when nothing more
    // can go in now.
    bool decodeMore(FrameRing& ring);

    const Handle m_handle;
    const int m_mixRate;
    SourceFormat m_format;
    std::atomic<std::int64_t> m_length; // lowered only by the decode side

    // Decode side.
    std::mutex m_decodeMutex;
    std::unique_ptr<Decoder> m_decoder;
    std::unique_ptr<Resampler> m_resampler;
    std::vector<float> m_decoded; // source channels
    std::vector<float> m_stereo;  // converted, not yet passed on
    int m_stereoOffset = 0;
    int m_stereoFrames = 0;
    std::vector<float> m_resampled;
    bool m_decoderDone = false;
    std::int64_t m_decodeFrame = 0; // the source frame the decoder reads next

    std::unique_ptr<FrameRing> m_ring;
    std::vector<Sync> m_syncs;
    StreamMix m_mix;
};

} // namespace audio
