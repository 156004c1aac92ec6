#pragma once

#include "LazyLibrary.h"

#include <soxr.h>

// The functions of libsoxr the resampler calls.
#define TUNSEL_SOXR_FUNCTIONS(F) \
    F(soxr_clear) F(soxr_create) \
    F(soxr_delete) F(soxr_io_spec) \
    F(soxr_process) F(soxr_quality_spec)

namespace audio {

struct SoxrApi {
    TUNSEL_SOXR_FUNCTIONS(TUNSEL_LAZY_FUNCTION)
};

// Loaded the first time it is asked for, from any thread.
const lazy_library::Loaded<SoxrApi>& soxrLibrary();
// Once soxrLibrary() has loaded.
inline const SoxrApi& soxrApi() { return soxrLibrary().api; }

} // namespace audio
