#include "audio/BandCascade.h"
#include "audio/PeakingFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

using audio::BandCascade;
using audio::PeakingFilter;

constexpr double kRate = 44100;
// Bands take some 2800 frames to arrive at new parameters: both those set first and those set at
// kChange have arrived and run side by side for a while before the next change and the end.
constexpr int kChange = 4000, kFrames = 8000;

struct Chain {
    std::vector<std::unique_ptr<PeakingFilter>> filters;
    std::vector<PeakingFilter*> bands;
    explicit Chain(int count)
    {
        for (int k = 0; k < count; ++k) {
            filters.push_back(std::make_unique<PeakingFilter>(kRate));
            bands.push_back(filters.back().get());
        }
    }
    // Every third band flat, the others at assorted gains; the same parameters for the same seed.
    void setBands(int seed)
    {
        for (size_t k = 0; k < bands.size(); ++k) {
            const float gain = k % 3 == 1 ? 0.0f : float((int(k) * 7 + seed) % 25 - 12);
            ASSERT_TRUE(bands[k]->setParameters({float(40 * std::pow(1.8, double(k % 11))), 18.0f - float(k % 4) * 3, gain}));
        }
    }
};

// The side-by-side run gives exactly what running each band over the block in turn gives, for any number of
// bands (one vector, several, more than one pass), blocks shorter than the chain is long, one frame
// at a time, across consecutive blocks, and while bands move to new parameters.
TEST(BandCascadeTest, GivesWhatRunningTheBandsInTurnGives)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    for (int count : {1, 2, 4, 5, 10, 12, 13, 30}) {
        for (int block : {1, 3, 9, 256}) {
            SCOPED_TRACE(testing::Message() << count << " bands, blocks of " << block);
            Chain reference(count), cascade(count);
            reference.setBands(1);
            cascade.setBands(1);
            std::vector<float> a, b;
            for (int i = 0; i < 2 * kFrames; ++i)
                a.push_back(noise(random));
            b = a;
            bool changed = false;
            for (int done = 0; done < kFrames; done += block) {
                const int n = std::min(block, kFrames - done);
                if (done >= kChange && !changed) { // band by band while they move, then side by side again
                    reference.setBands(5);
                    cascade.setBands(5);
                    changed = true;
                }
                for (PeakingFilter* f : reference.bands)
                    f->process(a.data() + 2 * done, n);
                BandCascade::process(cascade.bands, b.data() + 2 * done, n);
            }
            // The same operations in the same order: not close, equal.
            size_t differing = 0;
            for (size_t i = 0; i < a.size(); ++i)
                differing += a[i] != b[i];
            EXPECT_EQ(differing, 0u);
        }
    }
}

} // namespace
