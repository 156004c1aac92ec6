#include "StereoMix.h"

#include <algorithm>
#include <array>

namespace audio {

namespace {

constexpr float kSide = 0.70710678f;

// Gains of each channel into the left and right outputs, for the usual WAVE/FLAC channel orders.
struct Matrix {
    std::array<float, 8> left;
    std::array<float, 8> right;
};

Matrix matrixFor(int channels)
{
    // FL FR FC LFE BL BR SL SR, with the layouts FLAC defines for 3 to 8 channels.
    switch (channels) {
    case 3: return {{1, 0, kSide}, {0, 1, kSide}};
    case 4: return {{1, 0, kSide, 0}, {0, 1, 0, kSide}};
    case 5: return {{1, 0, kSide, kSide, 0}, {0, 1, kSide, 0, kSide}};
    case 6: return {{1, 0, kSide, 0, kSide, 0}, {0, 1, kSide, 0, 0, kSide}};
    case 7: return {{1, 0, kSide, 0, 0.5f, kSide, 0}, {0, 1, kSide, 0, 0.5f, 0, kSide}};
    default: return {{1, 0, kSide, 0, kSide, 0, kSide, 0}, {0, 1, kSide, 0, 0, kSide, 0, kSide}};
    }
}

} // namespace

void toStereo(const float* in, int channels, int frames, float* out)
{
    if (channels == 2) {
        std::copy_n(in, size_t(frames) * 2, out);
        return;
    }
    if (channels == 1) {
        for (int i = 0; i < frames; ++i)
            out[2 * i] = out[2 * i + 1] = in[i];
        return;
    }
    Matrix m = matrixFor(std::min(channels, 8));
    float leftSum = 0;
    float rightSum = 0;
    for (int c = 0; c < std::min(channels, 8); ++c) {
        leftSum += m.left[size_t(c)];
        rightSum += m.right[size_t(c)];
    }
    const float norm = 1.0f / std::max(leftSum, rightSum);
    for (int i = 0; i < frames; ++i) {
        const float* frame = in + size_t(i) * size_t(channels);
        float l = 0;
        float r = 0;
        for (int c = 0; c < std::min(channels, 8); ++c) {
            l += frame[c] * m.left[size_t(c)];
            r += frame[c] * m.right[size_t(c)];
        }
        out[2 * i] = l * norm;
        out[2 * i + 1] = r * norm;
    }
}

} // namespace audio
