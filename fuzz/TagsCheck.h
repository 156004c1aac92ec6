#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace fuzz_checks {

// Bytes from anywhere read as the tag reader reads a track that starts, in scratch (a folder of the
// caller's): written as a file, its tags and cover read, the record the player takes made and read
// back, the desktop's fields built. Empty when every promise held, else which one broke: every text
// and list within its bounds and fit for the bus, the record within its size and read back the same,
// a cover only a picture a desktop shows, within its bound, in the cover folder, and that folder
// within its size.
std::string checkTags(const std::uint8_t* data, std::size_t size, const std::filesystem::path& scratch);

} // namespace fuzz_checks
