#pragma once

#include "Decoder.h"
#include "FrameRing.h"
#include "Resampler.h"
#include "StreamMix.h"
#include "Types.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace audio {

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
    // Makes sure frames are decoded from position on (in the ring a move fills, while it is under way).
    void fillFrom(std::uint64_t position, int frames);
    // A move to frame (the length itself: to the end). It reads the file, so it is never done under the
    // output's lock. The new place is decoded into a fresh ring, which the mix goes on to read once the
    // change that restarts it is made (completeMove); the mix plays on from the old one meanwhile. False
    // when the decoder refused: the stream then plays on from where it was.
    bool moveTo(std::int64_t frame);
    // The fresh ring of a move under way, else nullptr.
    FrameRing* movedRing() { return m_movedRing.get(); }
    // With decodeMutex and the output's lock held: the mix reads the fresh ring from now on. Returns
    // the old ring, to be let go after the lock.
    std::unique_ptr<FrameRing> completeMove();

    // What the mix reads: with the output's lock held, or by a remix made while changes are held off.
    FrameRing& ring() { return *m_ring; }
    const FrameRing& ring() const { return *m_ring; }
    const std::vector<Sync>& syncs() const { return m_syncs; }
    // With the output's lock held.
    void addSync(const Sync& sync) { m_syncs.push_back(sync); }
    StreamMix& mix() { return m_mix; }
    const StreamMix& mix() const { return m_mix; }

private:
    // Decodes one more piece into the ring being filled; false when nothing more can go in now.
    bool decodeMore();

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
    FrameRing* m_filling;            // m_ring, or the fresh ring of a move under way

    std::unique_ptr<FrameRing> m_ring;
    std::unique_ptr<FrameRing> m_movedRing;
    std::vector<Sync> m_syncs;
    StreamMix m_mix;
};

} // namespace audio
