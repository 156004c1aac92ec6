/*
 * Runs readBands over a default-constructed IniFile and copies only the parameters, so the slider
 * positions stay zero.
 */
#include "EqualizerBands.h"

namespace equalizer {

EqualizerBands EqualizerBands::defaults()
{
    EqualizerBands bands;
    const auto stored = readBands(IniFile(), QLocale::c());
    for (int band = 0; band < kBands; ++band)
        bands.BandParams[band] = stored[band].params;
    return bands;
}

} // namespace equalizer
