#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace fuzz_checks {

// Bytes from anywhere played as the player plays a track, written to scratch first: opened by
// content (MP3 or FLAC), its length read, played through the resampler, ten bands and a volume slide
// for a bounded time, moved to its start, middle, end and past it, played to its end when short, and
// freed. Empty when every promise held, else which one broke.
std::string checkAudioPath(const std::uint8_t* data, std::size_t size, const std::filesystem::path& scratch);

} // namespace fuzz_checks
