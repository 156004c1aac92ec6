// A second start's request from anywhere, as the running copy reads it: see HandOffCheck.h.
#include "HandOffCheck.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (const std::string broken = fuzz_checks::checkHandOff(data, size); !broken.empty()) {
        std::fprintf(stderr, "broken: %s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
