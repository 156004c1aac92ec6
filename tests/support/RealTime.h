#pragma once

// Tests that measure real time (recordings of a sound server, a device's pace, what the built program
// writes as it plays, a second start's wait) carry the CTest label "realtime". Their bounds on time
// hold in the plain build only: under the sanitizers every memory access costs several times over, and
// there the same tests check what is heard and in what order, not how fast.
namespace realtime {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kBoundsOnTime = false;
#else
inline constexpr bool kBoundsOnTime = true;
#endif

} // namespace realtime
