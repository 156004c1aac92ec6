#include "Mpg123Decoder.h"

#include "LastError.h"

#include <mpg123.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace audio {

namespace {

std::unique_ptr<Decoder> refused(const std::string& reason)
{
    refuse("MP3: " + reason);
    return nullptr;
}

// libmpg123's own reader asks the system for a few bytes at a time: hunting for frames through a
// damaged or foreign file cost a million reads per megabyte, seconds for a file of a few hundred
// kilobytes. It reads through a buffered file instead.
constexpr size_t kReadBuffer = 64 * 1024;

mpg123_ssize_t readFile(void* file, void* buffer, size_t bytes)
{
    const size_t got = std::fread(buffer, 1, bytes, static_cast<FILE*>(file));
    return got == 0 && std::ferror(static_cast<FILE*>(file)) ? -1 : mpg123_ssize_t(got);
}

off_t seekFile(void* file, off_t offset, int whence)
{
    return ::fseeko(static_cast<FILE*>(file), offset, whence) == 0 ? ::ftello(static_cast<FILE*>(file)) : -1;
}

void closeFile(void* file) { std::fclose(static_cast<FILE*>(file)); }

// Decoded samples are held within +6 dB of full scale (read() says why).
constexpr float kLoudestSample = 2.0f;

void initLibraryOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
}

} // namespace

void Mpg123Decoder::HandleDeleter::operator()(mpg123_handle_struct* handle) const
{
    mpg123_close(handle);
    mpg123_delete(handle);
}

Mpg123Decoder::Mpg123Decoder(std::unique_ptr<mpg123_handle_struct, HandleDeleter> handle)
    : m_handle(std::move(handle))
{
}

std::unique_ptr<Decoder> Mpg123Decoder::open(const std::filesystem::path& path)
{
    initLibraryOnce();
    int error = MPG123_OK;
    std::unique_ptr<mpg123_handle_struct, HandleDeleter> mh(mpg123_new(nullptr, &error));
    if (!mh)
        return refused(mpg123_plain_strerror(error));
    // Always stereo: a stream may switch between mono and stereo midway (the engine plays stereo anyway).
    mpg123_param(mh.get(), MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET | MPG123_FORCE_STEREO, 0);
    // Garbage must be refused quickly: give up when no frame header shows within this many bytes.
    mpg123_param(mh.get(), MPG123_RESYNC_LIMIT, 64 * 1024, 0);

    mpg123_format_none(mh.get());
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format(mh.get(), rates[i], MPG123_STEREO, MPG123_ENC_FLOAT_32);

    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return refused(std::string("cannot open: ") + std::strerror(errno));
    std::setvbuf(file, nullptr, _IOFBF, kReadBuffer);
    if (mpg123_replace_reader_handle(mh.get(), &readFile, &seekFile, &closeFile) != MPG123_OK) {
        std::fclose(file);
        return refused(mpg123_strerror(mh.get()));
    }
    // From here the handle owns the file, also when the open fails: closing the handle closes it.
    if (mpg123_open_handle(mh.get(), file) != MPG123_OK)
        return refused(mpg123_strerror(mh.get()));
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    // A text file renamed .mp3 opens fine and is refused only here.
    if (mpg123_getformat(mh.get(), &rate, &channels, &encoding) != MPG123_OK || channels < 1)
        return refused(std::string("not an MP3 or FLAC stream (") + mpg123_strerror(mh.get()) + ")");
    // Only this format from now on: a stream that changes it midway ends there.
    mpg123_format_none(mh.get());
    mpg123_format(mh.get(), rate, channels, MPG123_ENC_FLOAT_32);

    // Without a VBR header the length is only an estimate until every frame header has been read.
    if (mpg123_scan(mh.get()) != MPG123_OK)
        return refused(std::string("cannot scan the stream: ") + mpg123_strerror(mh.get()));
    const off_t length = mpg123_length(mh.get());
    if (length <= 0)
        return refused("no audio frames");

    auto decoder = std::unique_ptr<Mpg123Decoder>(new Mpg123Decoder(std::move(mh)));
    decoder->m_format = {int(rate), channels, 0};
    decoder->m_length = length;
    return decoder;
}

int Mpg123Decoder::read(float* out, int frames)
{
    const size_t frameBytes = sizeof(float) * size_t(m_format.channels);
    size_t filled = 0;
    while (!m_ended && filled < size_t(frames) * frameBytes) {
        size_t done = 0;
        const int result = mpg123_read(m_handle.get(), reinterpret_cast<unsigned char*>(out) + filled,
                                       size_t(frames) * frameBytes - filled, &done);
        filled += done;
        if (result == MPG123_NEW_FORMAT) {
            long rate = 0;
            int channels = 0;
            int encoding = 0;
            mpg123_getformat(m_handle.get(), &rate, &channels, &encoding);
            if (rate != m_format.rate || channels != m_format.channels)
                m_ended = true;
        } else if (result != MPG123_OK) {
            m_ended = true; // the end, or an error that ends the track as if it were the end
        }
    }
    // A damaged stream decodes to samples up to a hundred million times full scale, which no volume
    // setting would bring down to a bearable level. Nothing a person mastered comes near +6 dB.
    float* samples = out;
    for (size_t i = 0; i < filled / sizeof(float); ++i)
        samples[i] = std::clamp(samples[i], -kLoudestSample, kLoudestSample);
    return int(filled / frameBytes);
}

bool Mpg123Decoder::seek(std::int64_t frame)
{
    const off_t at = mpg123_seek(m_handle.get(), off_t(frame), SEEK_SET);
    m_ended = at < 0;
    return at >= 0;
}

} // namespace audio
