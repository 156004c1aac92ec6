#include "BandCascade.h"

#include "PeakingFilter.h"

#include <algorithm>
#include <vector>

namespace audio {

namespace {

// Eight lanes: four bands, left and right. Where the processor has 256-bit vectors, the build makes a
// second copy of the loop for it, chosen when the program starts. Multiply and add stay separate
// operations (this file and the band's are built with -ffp-contract=off; the x86-64-v3 copy would fuse
// them otherwise), so the result is the one the band gives on its own.
using Vec = float __attribute__((vector_size(32)));
using Mask = int __attribute__((vector_size(32)));
constexpr int kLanes = 8;
constexpr int kBandsPerVector = kLanes / 2;
constexpr int kMaxVectors = 3;
constexpr int kMaxBandsPerPass = kBandsPerVector * kMaxVectors;

// ThreadSanitizer's runtime is not up yet when the copy is chosen (while the program is loaded).
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
#define TUNSEL_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define TUNSEL_VECTOR_CLONES
#endif

// A band as the passes see it: its coefficients and, per channel, its two state values.
struct Band {
    PeakingFilter::Coefficients c;
    float s1[2], s2[2];
};

} // namespace

// Up to twelve bands side by side. Lane pair (2k, 2k + 1) of vector v holds band 4v + k; lanes past
// the last band hold pass-through bands (b0 = 1, the rest 0) whose state stays 0.
template <int Vectors>
struct SkewedPass {
    Vec b0[Vectors], b1[Vectors], b2[Vectors], a1[Vectors], a2[Vectors];
    Vec s1[Vectors], s2[Vectors];
    Vec out[Vectors] {}; // what each band produced in the previous step
    Mask band[Vectors];  // each lane's band
    int frames = 0;

    [[gnu::always_inline]] inline SkewedPass(const Band* bands, int count, int blockFrames)
        : frames(blockFrames)
    {
        for (int v = 0; v < Vectors; ++v) {
            for (int lane = 0; lane < kLanes; ++lane) {
                const int k = v * kBandsPerVector + lane / 2;
                const int channel = lane % 2;
                band[v][lane] = k;
                PeakingFilter::Coefficients c;
                float state1 = 0, state2 = 0;
                if (k < count) {
                    c = bands[k].c;
                    state1 = bands[k].s1[channel];
                    state2 = bands[k].s2[channel];
                }
                b0[v][lane] = c.b0;
                b1[v][lane] = c.b1;
                b2[v][lane] = c.b2;
                a1[v][lane] = c.a1;
                a2[v][lane] = c.a2;
                s1[v][lane] = state1;
                s2[v][lane] = state2;
            }
        }
    }

    [[gnu::always_inline]] inline void store(Band* bands, int count) const
    {
        for (int k = 0; k < count; ++k) {
            const int v = k / kBandsPerVector, lane = 2 * (k % kBandsPerVector);
            for (int channel = 0; channel < 2; ++channel) {
                bands[k].s1[channel] = s1[v][lane + channel];
                bands[k].s2[channel] = s2[v][lane + channel];
            }
        }
    }

    // Step t: band k works on frame t - k. Edge steps, where some band has no frame (before the
    // block reaches it or after it has left), keep those bands' state as it was.
    template <bool Edge>
    [[gnu::always_inline]] inline void step(const float* frame, int t)
    {
        Vec in[Vectors];
        in[0] = __builtin_shufflevector(out[0], out[0], 0, 1, 0, 1, 2, 3, 4, 5);
        if (frame) {
            in[0][0] = frame[0];
            in[0][1] = frame[1];
        }
        for (int v = 1; v < Vectors; ++v)
            in[v] = __builtin_shufflevector(out[v - 1], out[v], 6, 7, 8, 9, 10, 11, 12, 13);
        for (int v = 0; v < Vectors; ++v) {
            const Vec y = b0[v] * in[v] + s1[v];
            const Vec next1 = b1[v] * in[v] - a1[v] * y + s2[v];
            const Vec next2 = b2[v] * in[v] - a2[v] * y;
            if constexpr (Edge) {
                const Mask d = t - band[v];
                const Mask valid = (d >= 0) & (d < frames);
                s1[v] = (Vec)(((Mask)next1 & valid) | ((Mask)s1[v] & ~valid));
                s2[v] = (Vec)(((Mask)next2 & valid) | ((Mask)s2[v] & ~valid));
            } else {
                s1[v] = next1;
                s2[v] = next2;
            }
            out[v] = y;
        }
    }
};

template <int Vectors>
[[gnu::always_inline]] inline void runPass(Band* bands, int count, float* stereo, int frames)
{
    SkewedPass<Vectors> pass(bands, count, frames);
    const int last = count - 1; // the band whose output is the block's
    const int lastVector = last / kBandsPerVector, lastLane = 2 * (last % kBandsPerVector);
    const auto emit = [&](int t) {
        if (const int frame = t - last; frame >= 0) {
            stereo[2 * frame] = pass.out[lastVector][lastLane];
            stereo[2 * frame + 1] = pass.out[lastVector][lastLane + 1];
        }
    };
    // The frame read in a step is never one written before it: step t writes frame t - last.
    int t = 0;
    for (; t < std::min(last, frames); ++t) {
        pass.template step<true>(stereo + 2 * t, t);
        emit(t);
    }
    for (; t < frames; ++t) {
        pass.template step<false>(stereo + 2 * t, t);
        emit(t);
    }
    for (; t < frames + last; ++t) {
        pass.template step<true>(t < frames ? stereo + 2 * t : nullptr, t);
        emit(t);
    }
    pass.store(bands, count);
}

// One pass over the block with up to twelve bands.
TUNSEL_VECTOR_CLONES
static void runPasses(Band* bands, int count, float* stereo, int frames)
{
    switch ((count + kBandsPerVector - 1) / kBandsPerVector) {
    case 1:
        runPass<1>(bands, count, stereo, frames);
        break;
    case 2:
        runPass<2>(bands, count, stereo, frames);
        break;
    default:
        runPass<kMaxVectors>(bands, count, stereo, frames);
        break;
    }
}

void BandCascade::process(std::span<PeakingFilter* const> bands, float* stereo, int frames)
{
    if (frames <= 0)
        return;
    // A band moving to new parameters changes its coefficients every frame: run band by band.
    if (std::any_of(bands.begin(), bands.end(), [](const PeakingFilter* b) { return b->moving(); })) {
        for (PeakingFilter* b : bands)
            b->process(stereo, frames);
        return;
    }
    PeakingFilter* active[kMaxBandsPerPass];
    Band copies[kMaxBandsPerPass];
    int count = 0;
    const auto run = [&] {
        runPasses(copies, count, stereo, frames);
        for (int k = 0; k < count; ++k) {
            std::copy_n(copies[k].s1, 2, active[k]->m_s1);
            std::copy_n(copies[k].s2, 2, active[k]->m_s2);
            active[k]->flushDenormals();
        }
        count = 0;
    };
    for (PeakingFilter* b : bands) {
        if (b->idle())
            continue;
        active[count] = b;
        copies[count] = {b->m_current, {b->m_s1[0], b->m_s1[1]}, {b->m_s2[0], b->m_s2[1]}};
        if (++count == kMaxBandsPerPass)
            run();
    }
    if (count > 0)
        run();
}

} // namespace audio
