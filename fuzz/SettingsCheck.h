#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz_checks {

// "Settings.ini" from anywhere, read as the equalizer reads it, under the C locale and under one whose
// decimal separator is a comma. Empty when every promise held, else which one broke: what is read is
// written back and read again the same; each band's values are taken by the engine (and read back as
// given) or refused with a reason; and a track played through the ten bands stays finite.
std::string checkSettings(const std::uint8_t* data, std::size_t size);

} // namespace fuzz_checks
