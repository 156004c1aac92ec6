#include "Stream.h"

#include "BandCascade.h"

#include "StereoMix.h"

#include <algorithm>
#include <cmath>

namespace audio {

namespace {

constexpr int kDecodeChunk = 2048;
// Room beyond what the decode side keeps in hand, in fifths of a second.
constexpr int kRingSlackFifths = 1;
constexpr int kMaxMixFrames = 8192;
// Bands kept per block boundary without allocating; a stream with more is not taken back.
constexpr size_t kKeptBands = 16;

} // namespace

Stream::Stream(Handle handle, std::unique_ptr<Decoder> decoder, int mixRate, int aheadFrames, int historyBlocks,
               int blockFrames)
    : m_handle(handle), m_mixRate(mixRate), m_format(decoder->format()), m_length(decoder->lengthFrames()),
      m_decoder(std::move(decoder)),
      m_ring(aheadFrames + mixRate * kRingSlackFifths / 5 + historyBlocks * blockFrames),
      m_kept(size_t(historyBlocks))
{
    for (Kept& k : m_kept)
        k.bands.reserve(kKeptBands);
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
            // Nothing beyond the reported length plays: the time shown and the seek bar end there.
            const std::int64_t length = lengthFrames();
            const int got = int(std::min<std::int64_t>(m_decoder->read(m_decoded.data(), kDecodeChunk),
                                                       std::max<std::int64_t>(0, length - m_decodeFrame)));
            m_decoderDone = got == 0;
            m_decodeFrame += got;
            if (m_decoderDone && m_decodeFrame < length)
                m_length.store(m_decodeFrame, std::memory_order_release);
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
    if (frame < lengthFrames() && !m_decoder->seek(frame)) {
        // Back to where decoding stood, so the track plays on as if the seek had not been asked for.
        if (!m_decoderDone && !m_decoder->seek(m_decodeFrame))
            m_decoderDone = true;
        return false;
    }
    if (m_resampler)
        m_resampler->reset();
    m_stereoOffset = m_stereoFrames = 0;
    m_decodeFrame = std::min(frame, lengthFrames());
    // A seek to the very end decodes nothing more: the track ends as it would have by playing there.
    m_decoderDone = frame >= lengthFrames();
    return true;
}

void Stream::restartMixAt(std::int64_t frame)
{
    m_ring.clear();
    m_sourceDone.store(false, std::memory_order_release);
    m_state.baseFrame = std::min(frame, lengthFrames());
    m_state.mixedFrames = 0;
    m_state.ended = false;
    m_state.endUnheard = false;
}

std::int64_t Stream::sourceFramesFor(std::int64_t outFrames) const
{
    if (m_format.rate == m_mixRate)
        return m_state.baseFrame + outFrames;
    return m_state.baseFrame + std::llround(double(outFrames) * m_format.rate / m_mixRate);
}

std::int64_t Stream::positionFrames(std::int64_t heardFrame) const
{
    const std::int64_t unheard = std::max<std::int64_t>(0, m_state.mixedUntil - heardFrame);
    const std::int64_t heard = std::max<std::int64_t>(0, m_state.mixedFrames - unheard);
    return std::min(sourceFramesFor(heard), lengthFrames());
}

void Stream::play() { m_state.activity = Activity::Playing; }

void Stream::pause()
{
    if (m_state.activity == Activity::Playing)
        m_state.activity = Activity::Paused;
}

void Stream::stop()
{
    m_state.activity = Activity::Stopped;
    m_state.endUnheard = false;
}

void Stream::setVolume(float volume)
{
    m_state.volume = std::clamp(volume, 0.0f, 1.0f);
    m_state.slideLength = m_state.slideDone = 0; // a direct set ends a running slide
}

void Stream::slideVolume(float target, int frames)
{
    target = std::clamp(target, 0.0f, 1.0f);
    if (frames <= 0) {
        setVolume(target);
        return;
    }
    m_state.slideFrom = m_state.volume;
    m_state.slideTo = target;
    m_state.slideLength = frames;
    m_state.slideDone = 0;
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
    MixState& s = m_state;
    int i = 0;
    for (; i < count && s.slideDone < s.slideLength; ++i) {
        ++s.slideDone;
        // Computed from the start, not accumulated, so the slide is exactly linear.
        s.volume = s.slideFrom + (s.slideTo - s.slideFrom) * float(double(s.slideDone) / double(s.slideLength));
        frames[2 * i] *= s.volume;
        frames[2 * i + 1] *= s.volume;
    }
    const float volume = s.volume;
    for (float* f = frames + 2 * i; f < frames + 2 * count; ++f)
        *f *= volume;
}

// Nothing waits for a full queue: an event that finds no room goes to the sync thread at once
// (early rather than never), and false says so.
bool Stream::hold(HeardSyncs& syncs, SyncThread& direct, const HeardSyncs::Event& event)
{
    if (syncs.hold(event))
        return true;
    if (event.sync.proc)
        direct.post(event.sync);
    return false;
}

void Stream::postPositionSyncs(std::int64_t from, std::int64_t to, std::int64_t at, HeardSyncs& syncs, SyncThread& direct)
{
    for (const Sync& s : m_syncs) {
        if (s.type == SyncType::Position && s.frame >= from && s.frame < to)
            hold(syncs, direct, {{s.proc, s.handle, m_handle, 0, s.user}, at, false});
    }
}

void Stream::mixInto(float* out, int frames, std::int64_t at, HeardSyncs& syncs, SyncThread& direct)
{
    if (m_state.activity != Activity::Playing)
        return;
    int done = 0;
    while (done < frames) {
        const int want = std::min(frames - done, kMaxMixFrames);
        const int got = m_ring.read(m_scratch.data(), want);
        if (m_kept.empty())
            m_ring.release(m_ring.readPosition());
        BandCascade::process(m_bands, m_scratch.data(), got);
        applyVolume(m_scratch.data(), got);
        float* dst = out + size_t(done) * 2;
        for (int i = 0; i < got * 2; ++i)
            dst[i] += m_scratch[size_t(i)];

        const std::int64_t before = sourceFramesFor(m_state.mixedFrames);
        m_state.mixedFrames += got;
        if (got > 0)
            m_state.mixedUntil = at + done + got;
        // Stamped with the output frame after the last one mixed: heard once that frame is reached.
        postPositionSyncs(before, sourceFramesFor(m_state.mixedFrames), at + done + got, syncs, direct);
        done += got;

        if (got < want) {
            // An empty ring is the end only once the decode side has nothing more to give;
            // otherwise the decoder has fallen behind and the gap stays silent.
            // The decode side's "done" is read before the ring: a last chunk written between the two
            // reads is then still seen, never dropped.
            if (sourceDone() && m_ring.readable() == 0 && !m_state.ended) {
                m_state.ended = true;
                m_state.activity = Activity::Stopped;
                bool held = true;
                for (const Sync& s : m_syncs) {
                    if (s.type == SyncType::End)
                        held = hold(syncs, direct, {{s.proc, s.handle, m_handle, 0, s.user}, at + done, true}) && held;
                }
                // Reads as playing until its last frame is heard, and as stopped when its end syncs run.
                m_state.endUnheard = held && hold(syncs, direct, {{nullptr, 0, m_handle, 0, nullptr}, at + done, true});
            }
            return;
        }
    }
}

void Stream::keep(std::int64_t block)
{
    if (m_kept.empty())
        return;
    Kept& k = m_kept[size_t(block % std::int64_t(m_kept.size()))];
    // The oldest block kept is about to be forgotten (not kept again after a take-back): its frames
    // need not stay in the ring.
    if (k.block >= 0 && k.block < block) {
        const Kept& next = m_kept[size_t((block + 1) % std::int64_t(m_kept.size()))];
        m_ring.release(next.block > k.block ? next.ringRead : m_ring.readPosition());
    }
    k.block = block;
    k.state = m_state;
    k.ringRead = m_ring.readPosition();
    k.whole = m_effects.size() <= k.bands.capacity();
    k.bands.clear();
    if (k.whole) {
        for (const Effect& e : m_effects)
            k.bands.push_back(*e.filter);
    }
}

const Stream::Kept* Stream::keptAt(std::int64_t block) const
{
    if (m_kept.empty())
        return nullptr;
    const Kept& k = m_kept[size_t(block % std::int64_t(m_kept.size()))];
    return k.block == block ? &k : nullptr;
}

bool Stream::silentSince(std::int64_t block) const
{
    // Nothing plays now, so nothing has played since the block unless it played then: a stream that
    // starts goes back to where it starts, so none starts and stops again after a kept block.
    const Kept* k = keptAt(block);
    return m_state.activity != Activity::Playing && !m_state.endUnheard
           && (!k || k->state.activity != Activity::Playing);
}

bool Stream::canGoBackTo(std::int64_t block) const
{
    if (silentSince(block))
        return true;
    const Kept* k = keptAt(block);
    return k && k->whole && k->bands.size() == m_effects.size();
}

void Stream::goBackTo(std::int64_t block)
{
    if (silentSince(block))
        return; // as it was then, with any change made meanwhile
    const Kept& k = *keptAt(block);
    m_state = k.state;
    m_ring.rereadFrom(k.ringRead);
    for (size_t i = 0; i < m_effects.size(); ++i)
        *m_effects[i].filter = k.bands[i];
}

} // namespace audio
