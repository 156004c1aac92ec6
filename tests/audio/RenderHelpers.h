#pragma once

#include "audio/Engine.h"

#include <cmath>
#include <vector>

// Offline renders and the measurements the engine tests make on them.
namespace render {

inline constexpr int kRate = 44100;

inline std::vector<float> frames(audio::Engine& engine, double seconds)
{
    std::vector<float> out(size_t(std::llround(seconds * kRate)) * 2);
    engine.render(out.data(), int(out.size() / 2));
    return out;
}

// RMS of the left channel over [from, to) frames.
inline double rms(const std::vector<float>& stereo, size_t from, size_t to)
{
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += double(stereo[2 * i]) * stereo[2 * i];
    return std::sqrt(sum / double(to - from));
}

inline double decibels(double ratio) { return 20 * std::log10(ratio); }

// Frequency from the rising zero crossings of the left channel.
inline double frequency(const std::vector<float>& stereo, int rate)
{
    int crossings = 0;
    size_t first = 0, last = 0;
    for (size_t i = 1; i < stereo.size() / 2; ++i) {
        if (stereo[2 * (i - 1)] < 0 && stereo[2 * i] >= 0) {
            if (crossings++ == 0)
                first = i;
            last = i;
        }
    }
    return crossings < 2 ? 0 : double(crossings - 1) * rate / double(last - first);
}

} // namespace render
