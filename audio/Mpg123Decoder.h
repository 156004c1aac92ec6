/*
 * Plays one libmpg123 handle as a Decoder: open() settles format and length before any object
 * exists, read() fills interleaved floats, and seek() repositions the same handle.
 */
#pragma once

#include "Decoder.h"

#include <memory>

struct mpg123_handle_struct;

namespace audio {

// MPEG-1/2/2.5 Layer I, II and III through libmpg123: gapless, exact length, sample-accurate seeks.
class Mpg123Decoder : public Decoder {
public:
    static std::unique_ptr<Decoder> open(const std::filesystem::path& path);

    SourceFormat format() const override { return m_format; }
    std::int64_t lengthFrames() const override { return m_length; }
    int read(float* out, int frames) override;
    bool seek(std::int64_t frame) override;

private:
    struct HandleDeleter {
        void operator()(mpg123_handle_struct* handle) const;
    };
    explicit Mpg123Decoder(std::unique_ptr<mpg123_handle_struct, HandleDeleter> handle);

    std::unique_ptr<mpg123_handle_struct, HandleDeleter> m_handle;
    SourceFormat m_format;
    std::int64_t m_length = 0;
    // Set by read() at the end, an error or a format change; later reads give 0 frames until a
    // seek succeeds.
    bool m_ended = false;
};

} // namespace audio
