#pragma once

#include <string>

namespace audio {

// Why the engine last refused something on the calling thread ("no such file", a library's own
// error text, ...): the player's messages stay as designed, and this goes to its log. Kept per
// thread so that a refusal on one thread never explains another's.
const std::string& lastError();

// Engine side: records the reason of a refusal being made now; returns false so a refusing function
// can end with `return refuse("...")`.
bool refuse(std::string reason);

} // namespace audio
