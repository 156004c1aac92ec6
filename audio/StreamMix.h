#pragma once

#include "FrameRing.h"
#include "HeardSyncs.h"
#include "PeakingFilter.h"
#include "Types.h"

#include <array>
#include <cstdint>

namespace audio {

class Stream;

// One stream's mix side, as a value: everything the mix changes as it runs (where it reads, how far it
// has played, the volume and its slide, the bands' filters) and everything a call changes for the mix
// (play state, volume, bands). mixInto sees the rest of the stream read-only, so no state the mix
// keeps can live anywhere else: a copy of this value is all it takes to make the mix again from where
// the copy was taken (MixHistory). A copy never allocates.
class StreamMix {
public:
    static constexpr int kMaxBands = 16;
    // A mix call covers at most this many frames (a block of the mix's history).
    static constexpr int kMaxFrames = 512;

    explicit StreamMix(int mixRate);

    // Adds frames (at most kMaxFrames) to out, read from ring where this stands; at is the output frame
    // of out's first. Syncs it sets off are held in setOff, each stamped with the output frame at which
    // it was set off.
    void mixInto(float* out, int frames, std::int64_t at, const Stream& stream, const FrameRing& ring,
                 HeardSyncs& setOff);

    // As heard: a stream whose last frame is mixed but not yet heard still plays.
    Activity activity() const { return m_endUnheard ? Activity::Playing : m_activity; }
    // Being mixed: playing, and not yet at its end.
    bool playing() const { return m_activity == Activity::Playing; }
    // Played to its last frame since it was created or last moved, and heard to it.
    bool ended() const { return m_ended && !m_endUnheard; }
    // Its last frame has been heard.
    void endHeard() { m_endUnheard = false; }
    // Where in its ring it reads next.
    std::uint64_t ringPosition() const { return m_ringRead; }

    // A move: counts from source frame frame on, read from the start of a fresh ring that holds it.
    void restartAt(std::int64_t frame);
    // The moves made since the stream was created. A position sync is set off with the count of the
    // moment (its data): once the count has changed, what set it off has been replaced by what the
    // move plays.
    std::uint32_t moves() const { return m_moves; }
    void play() { m_activity = Activity::Playing; }
    void pause();
    void stop();

    // The source frame heard when the output has played up to heardFrame (an output frame).
    std::int64_t positionFrames(std::int64_t heardFrame, const Stream& stream) const;

    void setVolume(float volume);
    void slideVolume(float target, int frames);
    float volume() const { return m_volume; }

    // Higher priority runs first; equal priorities in the order they were added. False when the stream
    // has kMaxBands already.
    bool addBand(Handle fx, int priority);
    bool removeBand(Handle fx);
    PeakingFilter* band(Handle fx);
    const PeakingFilter* band(Handle fx) const;
    int bandCount() const { return m_bandCount; }

private:
    struct Band {
        Handle fx = 0;
        int priority = 0;
        PeakingFilter filter;
    };

    std::int64_t sourceFramesFor(std::int64_t outFrames, const Stream& stream) const;
    // The output frame, counted like mixedFrames, at which playback crosses source frame frame.
    std::int64_t crossingOf(std::int64_t frame, std::int64_t from, const Stream& stream) const;
    void applyVolume(float* frames, int count);
    void setOffPositionSyncs(std::int64_t before, int got, std::int64_t at, const Stream& stream, HeardSyncs& setOff);
    void setOffEnd(std::int64_t at, const Stream& stream, HeardSyncs& setOff);

    int m_mixRate;
    Activity m_activity = Activity::Stopped;
    bool m_ended = false;
    bool m_endUnheard = false;        // the last frame is mixed, and not yet heard
    std::uint64_t m_ringRead = 0;
    std::uint32_t m_moves = 0;
    std::int64_t m_baseFrame = 0;     // source frame at the last move
    std::int64_t m_mixedFrames = 0;   // output frames mixed since then
    std::int64_t m_mixedUntil = 0;    // the output frame after the last one it mixed
    float m_volume = 1.0f;
    float m_slideFrom = 0, m_slideTo = 0;
    std::int64_t m_slideLength = 0, m_slideDone = 0;
    std::array<Band, kMaxBands> m_bands; // the first m_bandCount, in the order they run
    int m_bandCount = 0;
};

} // namespace audio
