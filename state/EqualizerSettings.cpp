#include "EqualizerSettings.h"

#include "rules/StateFiles.h"
#include "rules/StateFolder.h"

namespace state {

QString equalizerSettingsPath() { return file(QStringLiteral("Settings.ini")); }

playback::EqualizerBands readEqualizerSettings(const playback::EqualizerBands& current)
{
    const auto stored = equalizer::readBands(readIni(equalizerSettingsPath()), QLocale());
    playback::EqualizerBands bands;
    for (int band = 0; band < equalizer::kBands; ++band) {
        bands.params[band] = stored[band].params;
        bands.positions[band] = stored[band].position.value_or(current.positions[band]);
    }
    return bands;
}

bool writeEqualizerSettings(const playback::EqualizerBands& bands)
{
    const QString path = equalizerSettingsPath();
    IniFile ini = readIni(path);
    equalizer::writeBands(ini, bands.params, bands.positions, QLocale());
    return !writeWhole(path, ini.toBytes());
}

} // namespace state
