// The equalizer's preferences from anywhere, as the equalizer reads them: see SettingsCheck.h.
#include "SettingsCheck.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (const std::string broken = fuzz_checks::checkSettings(data, size); !broken.empty()) {
        std::fprintf(stderr, "broken: %s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
