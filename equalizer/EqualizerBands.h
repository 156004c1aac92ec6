#pragma once

#include "audio/Types.h"
#include "SettingsFile.h"

#include <array>

namespace equalizer {

// The equalizer's ten bands as the user set them: each band's centre, bandwidth and gain, and the
// position of its slider, whose value is minus the gain in dB (top = +12 dB).
struct EqualizerBands {
    std::array<audio::ParamEq, kBands> BandParams {};
    std::array<int, kBands> positions {};

    // What a player without "Settings.ini" starts with: the design's centres, flat.
    static EqualizerBands defaults();
};

} // namespace equalizer
