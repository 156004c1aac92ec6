#pragma once

#include <memory>
#include <string>

struct soxr;

namespace audio {

// Streaming stereo float resampling with libsoxr (high quality).
class Resampler {
public:
    Resampler(double inRate, double outRate);
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    // False when libsoxr could not start; error() then says why.
    bool valid() const { return m_soxr != nullptr; }
    const std::string& error() const { return m_error; }
    // Consumes up to inFrames (nullptr/0 flushes the tail at the end) and writes up to outCapacity
    // frames; returns the frames written and sets consumed, or -1 on an error (error() says which).
    int process(const float* in, int inFrames, int& consumed, float* out, int outCapacity);
    // Forgets all history, for a seek.
    void reset();

private:
    soxr* m_soxr = nullptr;
    std::string m_error;
};

} // namespace audio
