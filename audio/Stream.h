#pragma once

#include "Decoder.h"
#include "FrameRing.h"
#include "HeardSyncs.h"
#include "PeakingFilter.h"
#include "Resampler.h"
#include "SyncThread.h"
#include "Types.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace audio {

// One playing file. Two sides meet in the frame ring:
// - the decode side (decode thread, or the rendering thread offline), under decodeMutex: decoder,
//   stereo conversion, resampler; it keeps the ring topped up;
// - the mix side, under the output's lock: play state, volume and its slide, effects, syncs and the
//   count of frames heard. API calls change mix-side state while holding that lock.
//
// On an output that can take back what it has queued, the mix side keeps what it was at each of the
// last historyBlocks block boundaries (and the ring keeps the frames read since the oldest), so the
// mix can go back to a boundary and be made again with a change in it.
class Stream {
public:
    // The ring holds aheadFrames, what the decode side keeps in hand, and a little more.
    Stream(Handle handle, std::unique_ptr<Decoder> decoder, int mixRate, int aheadFrames, int historyBlocks = 0,
           int blockFrames = 0);

    // False when the stream cannot be played (its resampler did not start); refusal() says why.
    bool ready() const { return !m_resampler || m_resampler->valid(); }
    std::string refusal() const;

    Handle handle() const { return m_handle; }
    int sourceRate() const { return m_format.rate; }
    // What the decoder reported, until decoding ends short of it (a file cut short, a frame that
    // cannot be decoded): then where it ended, which is where playing to the end ends.
    std::int64_t lengthFrames() const { return m_length.load(std::memory_order_acquire); }

    // Decode side.
    void fill(int targetFrames);
    bool sourceDone() const { return m_sourceDone.load(std::memory_order_acquire); }
    std::mutex& decodeMutex() { return m_decodeMutex; }
    // Moves the decoder to frame (the length itself: to the end). It reads the file, so it is called
    // with decodeMutex held and never the output lock; restartMixAt then completes the move. False
    // when the decoder refused: the stream then plays on from where it was.
    bool seekDecoder(std::int64_t frame);

    // Mix side, with the output lock held. The mix starts at output frame at.
    // Syncs set off wait in syncs until heard; any that find no room there go to direct at once.
    void mixInto(float* out, int frames, std::int64_t at, HeardSyncs& syncs, SyncThread& direct);
    // As heard: a stream whose last frame is mixed but not yet heard still plays.
    Activity activity() const { return m_state.endUnheard ? Activity::Playing : m_state.activity; }
    // Its last frame has been heard.
    void endHeard() { m_state.endUnheard = false; }
    // Keeps the mix side as it is at the start of block (a block boundary of the output's frames).
    void keep(std::int64_t block);
    // Nothing of it has been mixed since the start of block.
    bool silentSince(std::int64_t block) const;
    // Whether goBackTo(block) can be done: the block is kept, or the stream has been silent since.
    bool canGoBackTo(std::int64_t block) const;
    // Goes back to the mix side as it was at the start of block, unless the stream has been silent
    // since (then it already is as it was, with any change made meanwhile).
    void goBackTo(std::int64_t block);
    // Drops what was decoded before a seek and counts from frame; with decodeMutex and the output
    // lock held, right after seekDecoder.
    void restartMixAt(std::int64_t frame);
    void play();
    // Played to its last frame since it was created or last moved, and heard to it.
    bool ended() const { return m_state.ended && !m_state.endUnheard; }
    void pause();
    void stop();
    // The source frame heard when the output has played up to heardFrame (an output frame).
    std::int64_t positionFrames(std::int64_t heardFrame) const;
    void setVolume(float volume);
    void slideVolume(float target, int frames);
    float volume() const { return m_state.volume; }
    Handle addSync(Handle sync, SyncType type, std::int64_t frame, SyncProc proc, void* user);
    void addEffect(Handle fx, int priority);
    PeakingFilter* effect(Handle fx);
    bool removeEffect(Handle fx);

private:
    void listBands(); // m_bands from m_effects
    void endOfSource() { m_sourceDone.store(true, std::memory_order_release); }
    void applyVolume(float* frames, int count);
    void postPositionSyncs(std::int64_t from, std::int64_t to, std::int64_t at, HeardSyncs& syncs, SyncThread& direct);
    bool hold(HeardSyncs& syncs, SyncThread& direct, const HeardSyncs::Event& event);
    std::int64_t sourceFramesFor(std::int64_t outFrames) const;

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
    std::atomic<bool> m_sourceDone {false};

    FrameRing m_ring;

    // Mix side.
    struct MixState {
        Activity activity = Activity::Stopped;
        bool ended = false;
        bool endUnheard = false;          // the last frame is mixed, and not yet heard
        std::int64_t baseFrame = 0;       // source frame at the last seek
        std::int64_t mixedFrames = 0;     // output frames mixed since then
        std::int64_t mixedUntil = 0;      // the output frame after the last one it mixed
        float volume = 1.0f;
        float slideFrom = 0, slideTo = 0;
        std::int64_t slideLength = 0, slideDone = 0;
    };
    MixState m_state;
    // What the mix side was at a block boundary.
    struct Kept {
        std::int64_t block = -1;
        MixState state;
        std::uint64_t ringRead = 0;
        std::vector<PeakingFilter> bands; // in the order the effects run
        bool whole = false;               // every band fitted
    };
    std::vector<Kept> m_kept; // a ring, by block number
    const Kept* keptAt(std::int64_t block) const;
    struct Sync {
        Handle handle;
        SyncType type;
        std::int64_t frame;
        SyncProc proc;
        void* user;
    };
    std::vector<Sync> m_syncs;
    struct Effect {
        Handle handle;
        int priority;
        std::unique_ptr<PeakingFilter> filter;
    };
    std::vector<Effect> m_effects; // in the order they run
    std::vector<PeakingFilter*> m_bands; // their filters, in the same order
    std::vector<float> m_scratch;
};

} // namespace audio
