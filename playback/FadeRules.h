#pragma once

#include <cmath>

// How every track comes and goes, written once: the fades, the waits around a track change, where
// the fade-out starts and how the volume slider's hundredths become a volume.
namespace playback {

// A new track fades in over this, the end of every track fades out over it, and Stop slides towards
// silence at the same pace.
inline constexpr int kFadeMs = 2000;
// The end of a track starts fading this long before its last frame, so its last two seconds are silent.
inline constexpr double kFadeOutBeforeEndSeconds = 4.0;
// Stop cuts the track this long into its slide, at about half its volume.
inline constexpr int kStopWaitMs = 1000;
// Pause fades out over this and waits for it; Resume fades back in over it.
inline constexpr int kPauseFadeMs = 1000;
// The wait before every new track is loaded.
inline constexpr int kWaitBeforeLoadMs = 1500;

// The volume slider counts hundredths of full volume.
inline float sliderVolume(int position) { return float(position) / 100.0f; }
// The same as the fraction desktop controls speak of, and the position nearest to such a fraction.
inline double volumeFraction(int position) { return position / 100.0; }
inline int sliderPositionFor(double fraction) { return int(std::lround(fraction * 100)); }

} // namespace playback
