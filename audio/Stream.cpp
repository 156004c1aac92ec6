#include "Stream.h"

#include "StereoMix.h"

#include <algorithm>

namespace audio {

namespace {

constexpr int kDecodeChunk = 2048;

} // namespace

Stream::Stream(Handle handle, std::unique_ptr<Decoder> decoder, int mixRate, int ringFrames)
    : m_handle(handle), m_mixRate(mixRate), m_format(decoder->format()), m_length(decoder->lengthFrames()),
      m_decoder(std::move(decoder)), m_ring(std::make_unique<FrameRing>(ringFrames)), m_mix(mixRate)
{
    if (m_format.rate != mixRate)
        m_resampler = std::make_unique<Resampler>(m_format.rate, mixRate);
    m_decoded.resize(size_t(kDecodeChunk) * size_t(m_format.channels));
    m_stereo.resize(size_t(kDecodeChunk) * 2);
    m_resampled.resize(size_t(kDecodeChunk) * 2);
}

std::string Stream::refusal() const
{
    return "cannot resample " + std::to_string(m_format.rate) + " Hz to " + std::to_string(m_mixRate)
           + " Hz: " + (m_resampler ? m_resampler->error() : std::string());
}

void Stream::fill(int aheadFrames)
{
    aheadFrames = std::min(aheadFrames, m_ring->capacity());
    while (m_ring->ahead() < aheadFrames && decodeMore(*m_ring)) {
    }
}

void Stream::fill(Move& move, int aheadFrames)
{
    FrameRing& ring = move.ring();
    aheadFrames = std::min(aheadFrames, ring.capacity());
    while (ring.ahead() < aheadFrames && decodeMore(ring)) {
    }
}

void Stream::fillFrom(std::uint64_t position, int frames, Move* move)
{
    FrameRing& ring = move ? move->ring() : *m_ring;
    while (ring.available(position) < frames && decodeMore(ring)) {
    }
}

bool Stream::decodeMore(FrameRing& ring)
{
    if (ring.finished())
        return false;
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
        const int written = ring.write(input, pending);
        m_stereoOffset += written;
        if (m_decoderDone && m_stereoOffset == m_stereoFrames) {
            ring.finish();
            return false;
        }
        return written > 0;
    }
    const int room = std::min(ring.writable(), kDecodeChunk);
    if (room == 0)
        return false;
    int consumed = 0;
    const bool flushing = m_decoderDone && pending == 0;
    const int made = m_resampler->process(flushing ? nullptr : input, flushing ? 0 : pending, consumed,
                                          m_resampled.data(), room);
    if (made < 0) {
        ring.finish(); // a resampler that fails ends the track where it is, like a decode error
        return false;
    }
    m_stereoOffset += consumed;
    ring.write(m_resampled.data(), made);
    if (flushing && made == 0) {
        ring.finish();
        return false;
    }
    // No progress this time: the next fill tries again, rather than spinning here.
    return made > 0 || consumed > 0;
}

std::optional<Move> Stream::moveTo(std::int64_t frame)
{
    if (frame < lengthFrames() && !m_decoder->seek(frame)) {
        // Back to where decoding stood, so the track plays on as if the move had not been asked for.
        if (!m_decoderDone && !m_decoder->seek(m_decodeFrame))
            m_decoderDone = true;
        return std::nullopt;
    }
    if (m_resampler)
        m_resampler->reset();
    m_stereoOffset = m_stereoFrames = 0;
    m_decodeFrame = std::min(frame, lengthFrames());
    // A move to the very end decodes nothing more: the track ends as it would have by playing there.
    m_decoderDone = frame >= lengthFrames();
    return Move(m_decodeFrame, std::make_unique<FrameRing>(m_ring->capacity()));
}

std::unique_ptr<FrameRing> Stream::completeMove(Move&& move)
{
    std::unique_ptr<FrameRing> old = std::move(m_ring);
    m_ring = std::move(move.m_ring);
    return old;
}

} // namespace audio
