/*
 * Gets default bands by running the settings reader on a fresh IniFile and copying each band's
 * params.
 */
#include "EqualizerBands.h"

namespace playback {

EqualizerBands EqualizerBands::defaults()
{
    EqualizerBands bands;
    const auto stored = equalizer::readBands(IniFile(), QLocale::c());
    for (int band = 0; band < equalizer::kBands; ++band)
        bands.params[band] = stored[band].params;
    return bands;
}

} // namespace playback
