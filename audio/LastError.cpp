/*
 * Holds one reason per thread; refuse() overwrites it and a later success leaves it standing.
 */
#include "LastError.h"

namespace audio {

namespace {
thread_local std::string t_lastError;
} // namespace

const std::string& lastError() { return t_lastError; }

bool refuse(std::string reason)
{
    t_lastError = std::move(reason);
    return false;
}

} // namespace audio
