/*
 * Resolves the listed SDL functions by name at run time into one function-local static.
 */
#include "SdlApi.h"

namespace audio {

const lazy_library::Loaded<SdlApi>& sdlLibrary()
{
    static const auto library = lazy_library::load<SdlApi>("libSDL2-2.0.so.0", [](SdlApi& api, auto resolve) {
        TUNSEL_SDL_FUNCTIONS(TUNSEL_RESOLVE_FUNCTION)
    });
    return library;
}

} // namespace audio
