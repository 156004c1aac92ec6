/*
 * Decodes a FLAC file into interleaved float samples through libFLAC's callbacks. open() builds
 * the object and start() reads STREAMINFO, which the metadata callback turns into m_format and
 * m_length. From then on read() drains m_pending and asks libFLAC for one more step when it is
 * empty; the write callback appends the decoded block there. m_failed is shared by the callbacks
 * and the methods: once it is set, read() decodes nothing more until a seek succeeds.
 */
#include "FlacDecoder.h"

#include "LastError.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <string>
#include <cmath>

namespace audio {

struct FlacDecoder::Callbacks {
    static FLAC__StreamDecoderWriteStatus write(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                const FLAC__int32* const buffer[], void* client)
    {
        auto* self = static_cast<FlacDecoder*>(client);
        const unsigned channels = frame->header.channels;
        const unsigned blocksize = frame->header.blocksize;
        // read() divides m_pending by m_format.channels, so a block of another shape would put
        // samples in the wrong channels.
        if (!self->m_haveInfo || int(channels) != self->m_format.channels
            || int(frame->header.bits_per_sample) != self->m_format.bitsPerSample) {
            self->m_failed = true; // a frame that contradicts STREAMINFO: treat as the end
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
        if (self->m_discard) {
            self->m_counted += blocksize;
            return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
        }
        // Full scale maps to -1..1: at 16 bits the factor is 1/32768, so -32768 becomes -1.0 and
        // 32767 stays just below 1.0.
        const float scale = 1.0f / std::ldexp(1.0f, int(frame->header.bits_per_sample) - 1);
        // Samples not yet read are moved to the front before appending, so the buffer never grows
        // beyond one block plus a remainder.
        self->m_pending.erase(self->m_pending.begin(), self->m_pending.begin() + long(self->m_pendingOffset));
        self->m_pendingOffset = 0;
        const size_t base = self->m_pending.size();
        self->m_pending.resize(base + size_t(blocksize) * channels);
        float* out = self->m_pending.data() + base;
        for (unsigned i = 0; i < blocksize; ++i) {
            for (unsigned c = 0; c < channels; ++c)
                *out++ = float(buffer[c][i]) * scale;
        }
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    static void metadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* block, void* client)
    {
        auto* self = static_cast<FlacDecoder*>(client);
        if (block->type != FLAC__METADATA_TYPE_STREAMINFO)
            return;
        const auto& info = block->data.stream_info;
        self->m_format = {int(info.sample_rate), int(info.channels), int(info.bits_per_sample)};
        // libFLAC counts samples per channel here, so this is already a length in frames.
        self->m_length = std::int64_t(info.total_samples);
        self->m_haveInfo = true;
    }

    static void error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*)
    {
        // Lost sync or a bad frame: libFLAC skips to the next frame, as a player should.
    }
};

FlacDecoder::~FlacDecoder()
{
    if (m_decoder) {
        FLAC__stream_decoder_finish(m_decoder);
        FLAC__stream_decoder_delete(m_decoder);
    }
}

std::unique_ptr<Decoder> FlacDecoder::open(const std::filesystem::path& path)
{
    // The constructor is private, which std::make_unique cannot reach. When start() refuses, the
    // unique_ptr runs the destructor, which closes whatever was opened.
    auto decoder = std::unique_ptr<FlacDecoder>(new FlacDecoder);
    if (!decoder->start(path))
        return nullptr;
    return decoder;
}

bool FlacDecoder::start(const std::filesystem::path& path)
{
    m_decoder = FLAC__stream_decoder_new();
    if (!m_decoder)
        return refuse("FLAC: out of memory");
    // libFLAC keeps this as the client pointer for every callback, so the object must stay at one
    // address while the decoder lives.
    const FLAC__StreamDecoderInitStatus init = FLAC__stream_decoder_init_file(
        m_decoder, path.c_str(), &Callbacks::write, &Callbacks::metadata, &Callbacks::error, this);
    if (init != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return refuse(std::string("FLAC: ") + FLAC__StreamDecoderInitStatusString[init]);
    if (!FLAC__stream_decoder_process_until_end_of_metadata(m_decoder) || !m_haveInfo)
        return refuse(std::string("FLAC: no stream information (")
                      + FLAC__StreamDecoderStateString[FLAC__stream_decoder_get_state(m_decoder)] + ")");
    // Checked before measureLength(), so an unsupported file is refused without being decoded to
    // its end; read() also relies on at least one channel for its division.
    if (m_format.rate < kMinSourceRate || m_format.rate > kMaxSourceRate || m_format.channels < 1
        || m_format.bitsPerSample < 4 || m_format.bitsPerSample > 32)
        return refuse("FLAC: unsupported format: " + std::to_string(m_format.rate) + " Hz, "
                      + std::to_string(m_format.bitsPerSample) + " bits");
    if (m_length == 0)
        m_length = measureLength();
    if (m_length <= 0 || m_failed)
        return refuse("FLAC: no decodable frames");
    return true;
}

// STREAMINFO may leave the total unknown (0): count the frames once, without keeping the samples,
// then go back to the start.
std::int64_t FlacDecoder::measureLength()
{
    m_discard = true;
    m_counted = 0;
    // libFLAC orders its states so that the end of the stream and the errors come last; a state
    // below END_OF_STREAM can still be decoded.
    while (!m_failed && FLAC__stream_decoder_get_state(m_decoder) < FLAC__STREAM_DECODER_END_OF_STREAM) {
        if (!FLAC__stream_decoder_process_single(m_decoder))
            break;
    }
    // Switched off before any return, or later blocks would be counted instead of stored.
    m_discard = false;
    const std::int64_t counted = m_counted;
    if (m_failed || counted == 0)
        return 0;
    // Reading the metadata again runs the metadata callback, which sets m_length back to 0;
    // start() then stores the count returned here.
    FLAC__stream_decoder_reset(m_decoder);
    if (!FLAC__stream_decoder_process_until_end_of_metadata(m_decoder))
        return 0;
    m_pending.clear();
    m_pendingOffset = 0;
    return counted;
}

int FlacDecoder::read(float* out, int frames)
{
    const size_t channels = size_t(m_format.channels);
    int done = 0;
    // For example, 5000 stereo frames from blocks of 4096: the first pass takes 4096, the next
    // block gives 904, and m_pendingOffset is left at 1808 floats for the next call. A result
    // below frames means the end or a failure.
    while (done < frames) {
        const size_t available = (m_pending.size() - m_pendingOffset) / channels;
        if (available == 0) {
            if (m_failed || FLAC__stream_decoder_get_state(m_decoder) >= FLAC__STREAM_DECODER_END_OF_STREAM)
                break;
            if (!FLAC__stream_decoder_process_single(m_decoder)) {
                m_failed = true;
                break;
            }
            // One step may yield no samples (metadata, a skipped bad frame), so look at m_pending
            // again rather than expect a block.
            continue;
        }
        const size_t take = std::min(available, size_t(frames - done));
        std::copy_n(m_pending.data() + m_pendingOffset, take * channels, out + size_t(done) * channels);
        m_pendingOffset += take * channels;
        done += int(take);
    }
    return done;
}

bool FlacDecoder::seek(std::int64_t frame)
{
    m_pending.clear();
    m_pendingOffset = 0;
    // After a failed seek libFLAC stays in this state until it is flushed, and would decode
    // nothing.
    if (FLAC__stream_decoder_get_state(m_decoder) == FLAC__STREAM_DECODER_SEEK_ERROR)
        FLAC__stream_decoder_flush(m_decoder);
    // Cleared before the seek, because seeking may already run the write callback, which can set
    // it again.
    m_failed = false;
    // The first block written after the seek starts exactly at the frame asked for.
    if (FLAC__stream_decoder_seek_absolute(m_decoder, FLAC__uint64(frame)))
        return true;
    m_failed = true;
    return false;
}

} // namespace audio
