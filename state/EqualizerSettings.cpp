/*
 * Moves the equalizer's bands between memory and an INI file, reading and writing the numbers in
 * the default locale.
 */
#include "EqualizerSettings.h"

#include "StateFiles.h"
#include "StateFolder.h"

namespace state {

QString equalizerSettingsPath(const Folder& folder) { return folder.file(QStringLiteral("Settings.ini")); }

equalizer::EqualizerBands readEqualizerSettings(const Folder& folder, const equalizer::EqualizerBands& current)
{
    const auto stored = equalizer::readBands(readIni(equalizerSettingsPath(folder)), QLocale());
    equalizer::EqualizerBands bands;
    for (int band = 0; band < equalizer::kBands; ++band) {
        bands.BandParams[band] = stored[band].params;
        // The slider's fallback is the caller's current position, not a constant.
        bands.positions[band] = stored[band].position.value_or(current.positions[band]);
    }
    return bands;
}

bool writeEqualizerSettings(const Folder& folder, const equalizer::EqualizerBands& bands)
{
    const QString path = equalizerSettingsPath(folder);
    // The file is read again first, so lines that are not the equalizer's survive the rewrite.
    IniFile ini = readIni(path);
    equalizer::writeBands(ini, bands.BandParams, bands.positions, QLocale());
    return !writeWhole(path, ini.toBytes());
}

} // namespace state
