#pragma once

#include <QString>
#include <cmath>

namespace playback {

// Rounds to the nearest whole number, halves to even (124.5 -> 124, 125.5 -> 126).
inline long long roundHalfEven(double value) { return std::llrint(value); }

// "%2.2d:%2.2d": minutes and seconds with at least two digits each; minutes take more when needed.
inline QString formatTime(long long seconds)
{
    return QString::asprintf("%2.2lld:%2.2lld", seconds / 60, seconds % 60);
}

} // namespace playback
