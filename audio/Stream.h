#pragma once

#include "Decoder.h"
#include "FrameRing.h"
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
class Stream {
public:
    Stream(Handle handle, std::unique_ptr<Decoder> decoder, int mixRate);

    // False when the stream cannot be played (its resampler did not start); refusal() says why.
    bool ready() const { return !m_resampler || m_resampler->valid(); }
    std::string refusal() const;

    Handle handle() const { return m_handle; }
    int sourceRate() const { return m_format.rate; }
    std::int64_t lengthFrames() const { return m_length; }

    // Decode side.
    void fill(int targetFrames);
    bool sourceDone() const { return m_sourceDone.load(std::memory_order_acquire); }
    std::mutex& decodeMutex() { return m_decodeMutex; }
    // Moves the decoder to frame (the length itself: to the end). It reads the file, so it is called
    // with decodeMutex held and never the output lock; restartMixAt then completes the move. False
    // when the decoder refused: the stream then plays on from where it was.
    bool seekDecoder(std::int64_t frame);

    // Mix side, with the output lock held.
    void mixInto(float* out, int frames, SyncThread& syncs);
    Activity activity() const { return m_activity; }
    // Drops what was decoded before a seek and counts from frame; with decodeMutex and the output
    // lock held, right after seekDecoder.
    void restartMixAt(std::int64_t frame);
    void play();
    // Played to its last frame since it was created or last moved.
    bool ended() const { return m_ended; }
    void pause();
    void stop();
    std::int64_t positionFrames(int latencyFrames) const;
    void setVolume(float volume);
    void slideVolume(float target, int frames);
    float volume() const { return m_volume; }
    Handle addSync(Handle sync, SyncType type, std::int64_t frame, SyncProc proc, void* user);
    void addEffect(Handle fx, int priority);
    PeakingFilter* effect(Handle fx);
    bool removeEffect(Handle fx);

private:
    void listBands(); // m_bands from m_effects
    void endOfSource() { m_sourceDone.store(true, std::memory_order_release); }
    void applyVolume(float* frames, int count);
    void postPositionSyncs(std::int64_t from, std::int64_t to, SyncThread& syncs);
    std::int64_t sourceFramesFor(std::int64_t outFrames) const;

    const Handle m_handle;
    const int m_mixRate;
    SourceFormat m_format;
    std::int64_t m_length;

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
    Activity m_activity = Activity::Stopped;
    bool m_ended = false;
    std::int64_t m_baseFrame = 0;     // source frame at the last seek
    std::int64_t m_mixedFrames = 0;   // output frames mixed since then
    float m_volume = 1.0f;
    float m_slideFrom = 0, m_slideTo = 0;
    std::int64_t m_slideLength = 0, m_slideDone = 0;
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
