/*
 * Answers in play-order positions, counted from 0, and keeps no state between calls.
 */
#include "PlayOrder.h"

#include "rules/OrderEntry.h"

#include <chrono>
#include <numeric>

namespace play_order {

std::vector<int> build(int n, bool shuffled, std::uint64_t seed)
{
    if (shuffled)
        return order::shuffled(n, seed);
    // A negative n would turn into a huge size_t; it gives an empty order instead.
    std::vector<int> positions(size_t(std::max(0, n)));
    std::iota(positions.begin(), positions.end(), 0);
    return positions;
}

std::uint64_t freshSeed()
{
    return std::uint64_t(std::chrono::high_resolution_clock::now().time_since_epoch().count());
}

std::optional<int> next(int current, int count, bool loop)
{
    // A current of -1, for no selection, leads to 0 when there are tracks.
    if (current < count - 1)
        return current + 1;
    if (loop)
        return 0;
    return std::nullopt;
}

AfterTrackEnd afterTrackEnd(int current, int count, bool loop)
{
    if (count - 1 > current)
        return AfterTrackEnd::Next;
    return loop ? AfterTrackEnd::FirstAgain : AfterTrackEnd::EndOfPlaylist;
}

} // namespace play_order
