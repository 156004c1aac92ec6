/*
 * Resolves the listed libsoxr functions by name at run time into one function-local static.
 */
#include "SoxrApi.h"

namespace audio {

const lazy_library::Loaded<SoxrApi>& soxrLibrary()
{
    static const auto library = lazy_library::load<SoxrApi>("libsoxr.so.0", [](SoxrApi& api, auto resolve) {
        TUNSEL_SOXR_FUNCTIONS(TUNSEL_RESOLVE_FUNCTION)
    });
    return library;
}

} // namespace audio
