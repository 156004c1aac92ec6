#pragma once

#include "Types.h"

namespace audio {

// One stereo peaking-EQ band (RBJ cookbook biquad; bandwidth in semitones, i.e. semitones/12 octaves).
// New parameters are reached by moving the coefficients over a short ramp while the filter keeps its
// state, so a change during playback makes no click.
class PeakingFilter {
public:
    explicit PeakingFilter(double sampleRate);

    // False (and the previous parameters kept) for a centre outside 20 Hz .. 0.45 x rate, a bandwidth
    // outside 1..36 semitones or a gain outside -15..+15 dB.
    bool setParameters(const ParamEq& p);
    const ParamEq& parameters() const { return m_params; }

    void process(float* stereo, int frames);

    struct Coefficients {
        float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    };

private:
    friend class BandCascade;
    Coefficients design(const ParamEq& p) const;
    void processRamp(float* stereo, int frames);
    void processSteady(float* stereo, int frames);
    bool settled() const;
    // A flat band whose ringing has died away changes nothing; its state is dropped (no click).
    bool idle();
    void flushDenormals();

    double m_rate;
    ParamEq m_params;
    Coefficients m_current;
    Coefficients m_target;
    Coefficients m_step;
    int m_rampLeft = 0;
    // Transposed direct form II state, per channel.
    float m_s1[2] {}, m_s2[2] {};
};

} // namespace audio
