#pragma once

#include "audio/Engine.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

// Offline renders and the measurements the engine tests make on them.
namespace render {

inline constexpr int kRate = 44100;

// A sync procedure that counts its runs in the std::atomic<int> given as its user value.
inline void countRuns(audio::Handle, audio::Handle, std::uint32_t, void* count)
{
    ++*static_cast<std::atomic<int>*>(count);
}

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

// In-place radix-2 FFT; the size is a power of two.
inline void fft(std::vector<std::complex<double>>& x)
{
    const size_t n = x.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(x[i], x[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const auto turn = std::polar(1.0, -2 * std::numbers::pi / double(len));
        for (size_t start = 0; start < n; start += len) {
            std::complex<double> w = 1;
            for (size_t k = 0; k < len / 2; ++k, w *= turn) {
                const auto odd = w * x[start + k + len / 2];
                x[start + k + len / 2] = x[start + k] - odd;
                x[start + k] += odd;
            }
        }
    }
}

// How far the part of the signal between lowHz and highHz lies below the whole of it, in dB (left
// channel, frames [from, to)). The window is flat but for a Blackman-Harris taper over taperFrames at
// each end, so a transient counts the same wherever it falls in the flat part, while a steady tone's
// own leakage stays some 95 dB down 150 Hz away from it.
inline double decibelsBelowWhole(const std::vector<float>& stereo, size_t from, size_t to, size_t taperFrames,
                                 double lowHz, double highHz, int rate = kRate)
{
    const size_t length = to - from;
    size_t size = 1;
    while (size < length)
        size <<= 1;
    const auto taper = [&](size_t i) {
        const size_t edge = std::min(i, length - 1 - i);
        if (edge >= taperFrames)
            return 1.0;
        // The rising half of a Blackman-Harris window twice the taper long.
        const double t = 2 * std::numbers::pi * double(edge) / double(2 * taperFrames);
        return 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
    };
    std::vector<std::complex<double>> x(size);
    double whole = 0;
    for (size_t i = 0; i < length; ++i) {
        x[i] = stereo[2 * (from + i)] * taper(i);
        whole += std::norm(x[i]);
    }
    fft(x);
    double band = 0;
    const auto bin = [&](double hz) { return size_t(std::lround(hz * double(size) / rate)); };
    for (size_t k = std::max<size_t>(bin(lowHz), 1); k <= bin(highHz); ++k)
        band += 2 * std::norm(x[k]) / double(size); // Parseval, with the mirrored negative frequency
    return decibels(std::sqrt(whole / band));
}

} // namespace render
