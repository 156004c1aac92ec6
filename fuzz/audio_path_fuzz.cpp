// A file from anywhere, as the player plays a track: see AudioPathCheck.h.
#include "AudioPathCheck.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

std::filesystem::path scratchFile()
{
    // Written once per input: a memory-backed folder where there is one.
    const std::filesystem::path folder = std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    return folder / ("tunsel-fuzz-track-" + std::to_string(::getpid()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::filesystem::path scratch = scratchFile();
    if (const std::string broken = fuzz_checks::checkAudioPath(data, size, scratch); !broken.empty()) {
        std::fprintf(stderr, "broken: %s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
