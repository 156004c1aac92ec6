#pragma once

#include "LazyLibrary.h"

#include <SDL2/SDL.h>

// The functions of SDL the device output calls.
#define TUNSEL_SDL_FUNCTIONS(F) \
    F(SDL_CloseAudioDevice) F(SDL_GetAudioDeviceName) \
    F(SDL_GetCurrentAudioDriver) F(SDL_GetError) \
    F(SDL_InitSubSystem) F(SDL_LockAudioDevice) \
    F(SDL_OpenAudioDevice) F(SDL_PauseAudioDevice) \
    F(SDL_QuitSubSystem) F(SDL_SetHint) \
    F(SDL_UnlockAudioDevice)

namespace audio {

struct SdlApi {
    TUNSEL_SDL_FUNCTIONS(TUNSEL_LAZY_FUNCTION)
};

// Loaded the first time it is asked for, from any thread.
const lazy_library::Loaded<SdlApi>& sdlLibrary();
// Once sdlLibrary() has loaded.
inline const SdlApi& sdlApi() { return sdlLibrary().api; }

} // namespace audio
