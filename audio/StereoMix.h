#pragma once

namespace audio {

// Converts interleaved frames of any channel count to stereo: mono is copied to both sides, more
// than two channels are down-mixed (centre and surrounds at -3 dB, LFE left out) and scaled so that
// the sum cannot exceed full scale. in and out may not overlap.
void toStereo(const float* in, int channels, int frames, float* out);

} // namespace audio
