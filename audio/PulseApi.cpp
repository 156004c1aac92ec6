/*
 * Loads libpulse at run time, once, and hands the same result to each caller.
 */
#include "PulseApi.h"

namespace audio {

const lazy_library::Loaded<PulseApi>& pulseLibrary()
{
    static const auto library = lazy_library::load<PulseApi>("libpulse.so.0", [](PulseApi& api, auto resolve) {
        TUNSEL_PULSE_FUNCTIONS(TUNSEL_RESOLVE_FUNCTION)
    });
    return library;
}

} // namespace audio
