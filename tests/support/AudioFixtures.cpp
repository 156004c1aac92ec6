/*
 * Renders a signal, a function of frame and channel, into a FLAC or MP3 file. Both writers ask the
 * signal for blocks of up to 4096 frames, scale the samples to the range their encoder takes, and
 * feed the blocks in order. Finishing or flushing the encoder must come before any correction of
 * the header, since only then is the length known. The temporary folder gives such files a place
 * to live.
 */
#include "AudioFixtures.h"

#include <FLAC/stream_encoder.h>
#include <lame/lame.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <vector>

namespace fixtures {

Signal sine(double frequency, double rate, double amplitude)
{
    // The parameters are captured by value because the function outlives this call. The channel is
    // ignored, so all channels carry the same wave.
    return [=](long long i, int) { return amplitude * std::sin(2 * std::numbers::pi * frequency * double(i) / rate); };
}

Signal constant(double value)
{
    return [=](long long, int) { return value; };
}

bool writeFlac(const std::filesystem::path& path, long long frames, int rate, int channels, int bitsPerSample,
               const Signal& signal, bool storeTotal)
{
    FLAC__StreamEncoder* encoder = FLAC__stream_encoder_new();
    FLAC__stream_encoder_set_channels(encoder, unsigned(channels));
    FLAC__stream_encoder_set_bits_per_sample(encoder, unsigned(bitsPerSample));
    FLAC__stream_encoder_set_sample_rate(encoder, unsigned(rate));
    FLAC__stream_encoder_set_compression_level(encoder, 1);
    if (storeTotal)
        FLAC__stream_encoder_set_total_samples_estimate(encoder, FLAC__uint64(frames));
    bool ok = FLAC__stream_encoder_init_file(encoder, path.c_str(), nullptr, nullptr) == FLAC__STREAM_ENCODER_INIT_STATUS_OK;
    // At 16 bits this is 32768, so a sample of 1.0 is clamped to 32767 and -1.0 gives -32768.
    const double full = std::ldexp(1.0, bitsPerSample - 1);
    std::vector<FLAC__int32> block;
    for (long long start = 0; ok && start < frames; start += 4096) {
        const long long n = std::min<long long>(4096, frames - start);
        block.resize(size_t(n * channels));
        for (long long i = 0; i < n; ++i) {
            for (int c = 0; c < channels; ++c) {
                const double v = std::clamp(signal(start + i, c) * full, -full, full - 1);
                block[size_t(i * channels + c)] = FLAC__int32(std::lround(v));
            }
        }
        ok = FLAC__stream_encoder_process_interleaved(encoder, block.data(), unsigned(n));
    }
    // Finish stands first so that it runs even after a failed block.
    ok = FLAC__stream_encoder_finish(encoder) && ok;
    FLAC__stream_encoder_delete(encoder);
    if (ok && !storeTotal) {
        // The encoder writes the real total back into STREAMINFO; zero it again (bytes 21..25 of the file).
        std::FILE* f = std::fopen(path.c_str(), "r+b");
        unsigned char info[5];
        ok = f && std::fseek(f, 21, SEEK_SET) == 0 && std::fread(info, 1, 5, f) == 5;
        if (ok) {
            // The 36-bit total begins in the low four bits of this byte. The high four belong to
            // the sample size and must survive.
            info[0] &= 0xF0;
            info[1] = info[2] = info[3] = info[4] = 0;
            // The read moved the position on by five bytes, and C requires a seek between reading
            // and writing one stream.
            ok = std::fseek(f, 21, SEEK_SET) == 0 && std::fwrite(info, 1, 5, f) == 5;
        }
        if (f)
            ok = std::fclose(f) == 0 && ok;
    }
    return ok;
}

bool writeMp3(const std::filesystem::path& path, long long frames, int rate, int channels, bool vbr,
              const Signal& signal)
{
    lame_global_flags* lame = lame_init();
    lame_set_in_samplerate(lame, rate);
    lame_set_out_samplerate(lame, rate);
    lame_set_num_channels(lame, channels);
    lame_set_mode(lame, channels == 1 ? MONO : JOINT_STEREO);
    lame_set_quality(lame, 7);
    if (vbr) {
        lame_set_VBR(lame, vbr_default);
        lame_set_VBR_quality(lame, 4);
    } else {
        lame_set_brate(lame, 128);
        lame_set_bWriteVbrTag(lame, 0);
    }
    if (lame_init_params(lame) < 0) {
        lame_close(lame);
        return false;
    }
    std::FILE* out = std::fopen(path.c_str(), "w+b"); // LAME reads the file back to write its tag
    std::vector<float> left(4096), right(4096);
    // LAME's stated worst case is 1.25 bytes per sample plus 7200, or 12320 for a full block; this
    // holds 15392.
    std::vector<unsigned char> mp3(4096 * 2 + 7200);
    for (long long start = 0; start < frames; start += 4096) {
        const int n = int(std::min<long long>(4096, frames - start));
        for (int i = 0; i < n; ++i) {
            left[size_t(i)] = float(signal(start + i, 0) * 32767.0);
            right[size_t(i)] = float(signal(start + i, channels > 1 ? 1 : 0) * 32767.0);
        }
        const int bytes = lame_encode_buffer_float(lame, left.data(), right.data(), n, mp3.data(), int(mp3.size()));
        std::fwrite(mp3.data(), 1, size_t(std::max(0, bytes)), out);
    }
    const int bytes = lame_encode_flush(lame, mp3.data(), int(mp3.size()));
    std::fwrite(mp3.data(), 1, size_t(std::max(0, bytes)), out);
    // The tag holds totals that are complete only after the flush, and the file must still be
    // open.
    if (vbr)
        lame_mp3_tags_fid(lame, out);
    std::fclose(out);
    lame_close(lame);
    return true;
}

TempDir::TempDir()
{
    // A writable array, since mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/tunsel-test-XXXXXX";
    m_path = ::mkdtemp(pattern);
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

} // namespace fixtures
