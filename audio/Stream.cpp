#include "Stream.h"

#include "BandCascade.h"

#include "StereoMix.h"

#include <algorithm>
#include <cmath>

namespace audio {

namespace {

constexpr int kDecodeChunk = 2048;
// Room for about 1.2 s at the mix rate: the decode thread keeps about a second ahead.
constexpr int kRingSeconds10 = 12;
constexpr int kMaxMixFrames = 8192;

} // namespace

Stream::Stream(Handle handle, std::unique_ptr<Decoder> decoder, int mixRate)
    : m_handle(handle), m_mixRate(mixRate), m_format(decoder->format()), m_length(decoder->lengthFrames()),
      m_decoder(std::move(decoder)), m_ring(mixRate * kRingSeconds10 / 10)
{
    if (m_format.rate != mixRate)
        m_resampler = std::make_unique<Resampler>(m_format.rate, mixRate);
    m_decoded.resize(size_t(kDecodeChunk) * size_t(m_format.channels));
    m_stereo.resize(size_t(kDecodeChunk) * 2);
    m_resampled.resize(size_t(kDecodeChunk) * 2);
    m_scratch.resize(size_t(kMaxMixFrames) * 2);
}

std::string Stream::refusal() const
{
    return "cannot resample " + std::to_string(m_format.rate) + " Hz to " + std::to_string(m_mixRate)
           + " Hz: " + (m_resampler ? m_resampler->error() : std::string());
}

void Stream::fill(int targetFrames)
{
    targetFrames = std::min(targetFrames, m_ring.capacity());
    while (!m_sourceDone.load(std::memory_order_relaxed) && m_ring.readable() < targetFrames) {
        if (m_stereoOffset == m_stereoFrames && !m_decoderDone) {
            const int got = m_decoder->read(m_decoded.data(), kDecodeChunk);
            m_decoderDone = got == 0;
            m_decodeFrame += got;
            toStereo(m_decoded.data(), m_format.channels, got, m_stereo.data());
            m_stereoOffset = 0;
            m_stereoFrames = got;
        }
        const int pending = m_stereoFrames - m_stereoOffset;
        const float* input = m_stereo.data() + size_t(m_stereoOffset) * 2;
        if (!m_resampler) {
            m_stereoOffset += m_ring.write(input, pending);
            if (m_decoderDone && m_stereoOffset == m_stereoFrames)
                endOfSource();
            continue;
        }
        const int room = std::min(m_ring.writable(), kDecodeChunk);
        if (room == 0)
            return;
        int consumed = 0;
        const bool flushing = m_decoderDone && pending == 0;
        const int made = m_resampler->process(flushing ? nullptr : input, flushing ? 0 : pending, consumed,
                                              m_resampled.data(), room);
        if (made < 0) {
            endOfSource(); // a resampler that fails ends the track where it is, like a decode error
            return;
        }
        m_stereoOffset += consumed;
        m_ring.write(m_resampled.data(), made);
        if (flushing && made == 0)
            endOfSource();
        else if (made == 0 && consumed == 0)
            return; // no progress this time: the next fill tries again, rather than spinning here
    }
}

bool Stream::seekDecoder(std::int64_t frame)
{
    // Until the move is complete, an empty ring must not read as the end of the track.
    m_sourceDone.store(false, std::memory_order_release);
    if (frame < m_length && !m_decoder->seek(frame)) {
        // Back to where decoding stood, so the track plays on as if the seek had not been asked for.
        if (!m_decoderDone && !m_decoder->seek(m_decodeFrame))
            m_decoderDone = true;
        return false;
    }
    if (m_resampler)
        m_resampler->reset();
    m_stereoOffset = m_stereoFrames = 0;
    m_decodeFrame = std::min(frame, m_length);
    // A seek to the very end decodes nothing more: the track ends as it would have by playing there.
    m_decoderDone = frame >= m_length;
    return true;
}

void Stream::restartMixAt(std::int64_t frame)
{
    m_ring.clear();
    m_sourceDone.store(false, std::memory_order_release);
    m_baseFrame = std::min(frame, m_length);
    m_mixedFrames = 0;
    m_ended = false;
}

std::int64_t Stream::sourceFramesFor(std::int64_t outFrames) const
{
    if (m_format.rate == m_mixRate)
        return m_baseFrame + outFrames;
    return m_baseFrame + std::llround(double(outFrames) * m_format.rate / m_mixRate);
}

std::int64_t Stream::positionFrames(int latencyFrames) const
{
    const std::int64_t heard = std::max<std::int64_t>(0, m_mixedFrames - (m_activity == Activity::Playing ? latencyFrames : 0));
    return std::min(sourceFramesFor(heard), m_length);
}

void Stream::play() { m_activity = Activity::Playing; }

void Stream::pause()
{
    if (m_activity == Activity::Playing)
        m_activity = Activity::Paused;
}

void Stream::stop() { m_activity = Activity::Stopped; }

void Stream::setVolume(float volume)
{
    m_volume = std::clamp(volume, 0.0f, 1.0f);
    m_slideLength = m_slideDone = 0; // a direct set ends a running slide
}

void Stream::slideVolume(float target, int frames)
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

Handle Stream::addSync(Handle sync, SyncType type, std::int64_t frame, SyncProc proc, void* user)
{
    m_syncs.push_back({sync, type, frame, proc, user});
    return sync;
}

void Stream::addEffect(Handle fx, int priority)
{
    // Higher priority runs first; equal priorities in the order they were added.
    auto at = std::find_if(m_effects.begin(), m_effects.end(), [&](const Effect& e) { return e.priority < priority; });
    m_effects.insert(at, Effect {fx, priority, std::make_unique<PeakingFilter>(m_mixRate)});
    listBands();
}

void Stream::listBands()
{
    m_bands.clear();
    for (const Effect& e : m_effects)
        m_bands.push_back(e.filter.get());
}

PeakingFilter* Stream::effect(Handle fx)
{
    for (auto& e : m_effects) {
        if (e.handle == fx)
            return e.filter.get();
    }
    return nullptr;
}

bool Stream::removeEffect(Handle fx)
{
    const bool removed = std::erase_if(m_effects, [&](const Effect& e) { return e.handle == fx; }) > 0;
    listBands();
    return removed;
}

void Stream::applyVolume(float* frames, int count)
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

void Stream::postPositionSyncs(std::int64_t from, std::int64_t to, SyncThread& syncs)
{
    for (const Sync& s : m_syncs) {
        if (s.type == SyncType::Position && s.frame >= from && s.frame < to)
            syncs.post({s.proc, s.handle, m_handle, 0, s.user});
    }
}

void Stream::mixInto(float* out, int frames, SyncThread& syncs)
{
    if (m_activity != Activity::Playing)
        return;
    int done = 0;
    while (done < frames) {
        const int want = std::min(frames - done, kMaxMixFrames);
        const int got = m_ring.read(m_scratch.data(), want);
        BandCascade::process(m_bands, m_scratch.data(), got);
        applyVolume(m_scratch.data(), got);
        float* dst = out + size_t(done) * 2;
        for (int i = 0; i < got * 2; ++i)
            dst[i] += m_scratch[size_t(i)];

        const std::int64_t before = sourceFramesFor(m_mixedFrames);
        m_mixedFrames += got;
        postPositionSyncs(before, sourceFramesFor(m_mixedFrames), syncs);
        done += got;

        if (got < want) {
            // An empty ring is the end only once the decode side has nothing more to give;
            // otherwise the decoder has fallen behind and the gap stays silent.
            // The decode side's "done" is read before the ring: a last chunk written between the two
            // reads is then still seen, never dropped.
            if (sourceDone() && m_ring.readable() == 0 && !m_ended) {
                m_ended = true;
                m_activity = Activity::Stopped; // reads as stopped before the end sync runs
                for (const Sync& s : m_syncs) {
                    if (s.type == SyncType::End)
                        syncs.post({s.proc, s.handle, m_handle, 0, s.user});
                }
            }
            return;
        }
    }
}

} // namespace audio
