#pragma once

#include "Glide.h"
#include "Types.h"

namespace audio {

// One stereo peaking-EQ band (RBJ cookbook biquad; bandwidth in semitones, i.e. semitones/12 octaves).
// New parameters are not taken at once: the values the design is made from glide to theirs, and the
// coefficients are designed afresh from them every frame while the filter keeps its state. Stepping
// the coefficients themselves towards the new design does not do: a low band's poles sit so close to
// 1 that the rounding in the steps makes it thump, and a short straight ramp changes a tone's level
// abruptly enough to spread it over the frequencies around it.
class PeakingFilter {
public:
    explicit PeakingFilter(double sampleRate);
    // A place for a band, kept in a table of them until a band with its own rate takes it.
    PeakingFilter() : PeakingFilter(44100) {}

    // False (and the previous parameters kept) for a centre outside 20 Hz .. 0.45 x rate, a bandwidth
    // outside 1..36 semitones or a gain outside -15..+15 dB.
    bool setParameters(const ParamEq& p);
    bool acceptable(const ParamEq& p) const;
    const ParamEq& parameters() const { return m_params; }

    void process(float* stereo, int frames);

    struct Coefficients {
        float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    };

private:
    friend class BandCascade;
    // What the design is made from: the gain in dB, cos(w0) for the centre, and alpha for the width.
    struct Shape {
        double gain, cosine, alpha;
    };
    Shape shapeOf(const ParamEq& p) const;
    static Coefficients design(const Shape& s);
    void jumpTo(const Shape& s);
    bool moving() const { return m_moveLeft > 0; }
    void processMoving(float* stereo, int frames);
    void processSteady(float* stereo, int frames);
    bool settled() const;
    // A flat band whose ringing has died away changes nothing; its state is dropped (no click).
    bool idle();
    void flushDenormals();

    double m_rate;
    ParamEq m_params;
    Glide m_gain, m_cosine, m_alpha;
    Coefficients m_current;
    int m_moveLeft = 0; // frames until the glides have arrived
    // Transposed direct form II state, per channel.
    float m_s1[2] {}, m_s2[2] {};
};

} // namespace audio
