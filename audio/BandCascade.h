#pragma once

#include <span>

namespace audio {

class PeakingFilter;

// Runs a stream's bands one after another over a block of interleaved stereo frames, with exactly the
// result of running each band over the whole block in turn (the same operations in the same order,
// so bit for bit), at a fraction of the cost.
//
// One band's recursion is a chain of dependent operations per frame, so running the bands one at a
// time leaves the processor waiting on it. Here the bands run side by side, four to a vector, each on
// its own frame: band k works on frame t - k while band k + 1 works on frame t - k - 1, so no band waits
// for another within a step. Bands that are flat and quiet are left out; a band still moving to new
// parameters makes the block run band by band as before.
class BandCascade {
public:
    static void process(std::span<PeakingFilter* const> bands, float* stereo, int frames);
};

} // namespace audio
