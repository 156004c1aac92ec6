#pragma once

#include "StateFolder.h"
#include "equalizer/EqualizerBands.h"

#include <QString>

// "Settings.ini" in the state folder: the equalizer's bands and the positions of their sliders.
namespace state {

QString equalizerSettingsPath(const Folder& folder);
// The file's bands and slider positions; a slider without a stored position stays where current has it.
equalizer::EqualizerBands readEqualizerSettings(const Folder& folder, const equalizer::EqualizerBands& current);
// Keys are written whole or not at all; false when the file could not be written.
bool writeEqualizerSettings(const Folder& folder, const equalizer::EqualizerBands& bands);

} // namespace state
