#pragma once

#include "Decoder.h"

#include <memory>
#include <vector>

#include <FLAC/stream_decoder.h>

namespace audio {

// Native FLAC through libFLAC, 4 to 32 bits per sample, any channel count.
class FlacDecoder : public Decoder {
public:
    static std::unique_ptr<Decoder> open(const std::filesystem::path& path);
    ~FlacDecoder() override;

    SourceFormat format() const override { return m_format; }
    std::int64_t lengthFrames() const override { return m_length; }
    int read(float* out, int frames) override;
    bool seek(std::int64_t frame) override;

private:
    FlacDecoder() = default;
    bool start(const std::filesystem::path& path);
    std::int64_t measureLength();

    struct Callbacks;
    FLAC__StreamDecoder* m_decoder = nullptr;
    SourceFormat m_format;
    std::int64_t m_length = 0;
    bool m_haveInfo = false;
    bool m_failed = false;
    bool m_discard = false; // while measuring: count frames, keep no samples
    std::int64_t m_counted = 0;
    // Frames decoded but not yet read, interleaved.
    std::vector<float> m_pending;
    size_t m_pendingOffset = 0;
};

} // namespace audio
