#pragma once

#include "audio/Engine.h"

#include <functional>
#include <memory>

// The two places where the player meets the passing of time and the sound device. The program uses
// the real ones; tests put an offline engine and a virtual clock in their place.
namespace player {

// Blocks the calling (user-interface) thread: the player's waits are behaviour, not delays.
void Sleep(int ms);
void setSleep(std::function<void(int ms)> sleep); // nullptr restores the real one

// The audio output the player opens at start: the sound server, else SDL's default device, at
// 44100 Hz.
std::unique_ptr<audio::Engine> openEngine();
void setEngineFactory(std::function<std::unique_ptr<audio::Engine>()> factory); // nullptr restores

} // namespace player
