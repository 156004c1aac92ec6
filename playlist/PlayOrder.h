#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// Where the play order goes next.
namespace play_order {

// The play order of n tracks: the list's own order, or a fresh random permutation seeded with seed.
std::vector<int> build(int n, bool shuffled, std::uint64_t seed);
// A seed that differs from one shuffle to the next.
std::uint64_t freshSeed();

// Next from play-order position current among count tracks: the following one, or with the loop flag
// the first after the last; none at the end without it.
std::optional<int> next(int current, int count, bool loop);

// When the loaded track has played to its end.
enum class AfterTrackEnd { Next, FirstAgain, EndOfPlaylist };
AfterTrackEnd afterTrackEnd(int current, int count, bool loop);

} // namespace play_order
