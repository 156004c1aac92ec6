#include "StreamMix.h"

#include "BandCascade.h"
#include "Stream.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <utility>

namespace audio {

StreamMix::StreamMix(int mixRate) : m_mixRate(mixRate) {}

void StreamMix::restartAt(std::int64_t frame)
{
    ++m_moves;
    m_ringRead = 0;
    m_baseFrame = frame;
    m_mixedFrames = 0;
    m_ended = false;
    m_endUnheard = false;
}

void StreamMix::pause()
{
    if (m_activity == Activity::Playing)
        m_activity = Activity::Paused;
}

void StreamMix::stop()
{
    m_activity = Activity::Stopped;
    m_endUnheard = false;
}

std::int64_t StreamMix::sourceFramesFor(std::int64_t outFrames, const Stream& stream) const
{
    if (stream.sourceRate() == m_mixRate)
        return m_baseFrame + outFrames;
    return m_baseFrame + std::llround(double(outFrames) * stream.sourceRate() / m_mixRate);
}

std::int64_t StreamMix::crossingOf(std::int64_t frame, std::int64_t from, const Stream& stream) const
{
    // From an estimate at or before it, up to the first output frame whose successor lies past frame.
    std::int64_t m = std::max(from, std::int64_t(double(frame - m_baseFrame) * m_mixRate / stream.sourceRate()) - 1);
    while (sourceFramesFor(m + 1, stream) <= frame)
        ++m;
    return m;
}

std::int64_t StreamMix::positionFrames(std::int64_t heardFrame, const Stream& stream) const
{
    const std::int64_t unheard = std::max<std::int64_t>(0, m_mixedUntil - heardFrame);
    const std::int64_t heard = std::max<std::int64_t>(0, m_mixedFrames - unheard);
    return std::min(sourceFramesFor(heard, stream), stream.lengthFrames());
}

void StreamMix::setVolume(float volume)
{
    m_volume = std::clamp(volume, 0.0f, 1.0f);
    m_slideLength = m_slideDone = 0; // a direct set ends a running slide
}

void StreamMix::slideVolume(float target, int frames)
{
    target = std::clamp(target, 0.0f, 1.0f);
    if (frames <= 0) {
        setVolume(target);
        return;
    }
    m_slideFrom = m_volume;
    m_slideTo = target;
    m_slideLength = frames;
    m_slideDone = 0;
}

bool StreamMix::addBand(Handle fx, int priority)
{
    if (m_bandCount == kMaxBands)
        return false;
    // After every band of the same or a higher priority.
    int at = 0;
    while (at < m_bandCount && m_bands[size_t(at)].priority >= priority)
        ++at;
    for (int i = m_bandCount; i > at; --i)
        m_bands[size_t(i)] = m_bands[size_t(i - 1)];
    m_bands[size_t(at)] = Band {fx, priority, PeakingFilter(m_mixRate)};
    ++m_bandCount;
    return true;
}

bool StreamMix::removeBand(Handle fx)
{
    for (int i = 0; i < m_bandCount; ++i) {
        if (m_bands[size_t(i)].fx != fx)
            continue;
        for (int j = i; j + 1 < m_bandCount; ++j)
            m_bands[size_t(j)] = m_bands[size_t(j + 1)];
        --m_bandCount;
        return true;
    }
    return false;
}

PeakingFilter* StreamMix::band(Handle fx)
{
    return const_cast<PeakingFilter*>(std::as_const(*this).band(fx));
}

const PeakingFilter* StreamMix::band(Handle fx) const
{
    for (int i = 0; i < m_bandCount; ++i) {
        if (m_bands[size_t(i)].fx == fx)
            return &m_bands[size_t(i)].filter;
    }
    return nullptr;
}

void StreamMix::applyVolume(float* frames, int count)
{
    int i = 0;
    for (; i < count && m_slideDone < m_slideLength; ++i) {
        ++m_slideDone;
        // Computed from the start, not accumulated, so the slide is exactly linear.
        m_volume = m_slideFrom + (m_slideTo - m_slideFrom) * float(double(m_slideDone) / double(m_slideLength));
        frames[2 * i] *= m_volume;
        frames[2 * i + 1] *= m_volume;
    }
    const float volume = m_volume;
    for (float* f = frames + 2 * i; f < frames + 2 * count; ++f)
        *f *= volume;
}

void StreamMix::setOffPositionSyncs(std::int64_t before, int got, std::int64_t at, const Stream& stream,
                                    HeardSyncs& setOff)
{
    const std::int64_t from = sourceFramesFor(before, stream), to = sourceFramesFor(before + got, stream);
    for (const Stream::Sync& s : stream.syncs()) {
        if (s.type == SyncType::Position && s.frame >= from && s.frame < to)
            setOff.hold({{s.proc, s.handle, stream.handle(), m_moves, s.user}, at + crossingOf(s.frame, before, stream) - before, false});
    }
}

void StreamMix::setOffEnd(std::int64_t at, const Stream& stream, HeardSyncs& setOff)
{
    m_ended = true;
    m_activity = Activity::Stopped;
    bool held = true;
    for (const Stream::Sync& s : stream.syncs()) {
        if (s.type == SyncType::End)
            held = setOff.hold({{s.proc, s.handle, stream.handle(), 0, s.user}, at, true}) && held;
    }
    // Reads as playing until its last frame is heard, and as stopped when its end syncs run.
    m_endUnheard = held && setOff.hold({{nullptr, 0, stream.handle(), 0, nullptr}, at, true});
}

void StreamMix::mixInto(float* out, int frames, std::int64_t at, const Stream& stream, const FrameRing& ring,
                        HeardSyncs& setOff)
{
    assert(frames <= kMaxFrames);
    if (m_activity != Activity::Playing)
        return;
    float scratch[kMaxFrames * 2];
    const int got = ring.read(m_ringRead, scratch, frames);
    m_ringRead += std::uint64_t(got);
    PeakingFilter* bands[kMaxBands];
    for (int i = 0; i < m_bandCount; ++i)
        bands[i] = &m_bands[size_t(i)].filter;
    BandCascade::process({bands, size_t(m_bandCount)}, scratch, got);
    applyVolume(scratch, got);
    for (int i = 0; i < got * 2; ++i)
        out[i] += scratch[i];

    const std::int64_t before = m_mixedFrames;
    m_mixedFrames += got;
    if (got > 0)
        m_mixedUntil = at + got;
    setOffPositionSyncs(before, got, at, stream, setOff);
    // An empty ring is the end only once the decode side has nothing more to give; otherwise the
    // decoder has fallen behind and the gap stays silent. finished() is read before the ring, so that
    // a last piece written between the two reads is seen, never dropped.
    if (got < frames && !m_ended && ring.finished() && ring.available(m_ringRead) == 0)
        setOffEnd(at + got, stream, setOff);
}

} // namespace audio
