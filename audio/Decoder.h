#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace audio {

struct SourceFormat {
    int rate = 0;
    int channels = 0;
    int bitsPerSample = 0; // of the coded samples; 0 where the codec has none (MP3)
};

// A decoder yields interleaved float frames in the source's own rate and channel count.
// Every method is called from one thread at a time.
class Decoder {
public:
    virtual ~Decoder() = default;
    virtual SourceFormat format() const = 0;
    // Exact length in frames (encoder delay and padding removed).
    virtual std::int64_t lengthFrames() const = 0;
    // Reads up to frames frames into out; returns the frames read, 0 at the end or on an error
    // that ends the stream.
    virtual int read(float* out, int frames) = 0;
    // Positions the decoder so the next read starts at exactly this frame.
    virtual bool seek(std::int64_t frame) = 0;
};

inline constexpr int kMinSourceRate = 8000;
inline constexpr int kMaxSourceRate = 384000;

// Empty when the engine can play this format, else why not.
std::string unplayableFormat(const SourceFormat& format);

// Opens an MP3 or FLAC file, chosen by its content. nullptr when the file is missing, unreadable or
// not a stream the engine can play.
std::unique_ptr<Decoder> openDecoder(const std::filesystem::path& path);

} // namespace audio
