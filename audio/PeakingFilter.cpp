#include "PeakingFilter.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>

namespace audio {

namespace {

// The glides' time constant, per stage. A step of the target is 90 % of the way after 17 ms and all
// but inaudibly there after 25 ms; yet the level of a tone the band moves changes slowly enough that
// even a jump across the whole range puts nothing measurable 150 Hz or more away from the tone.
constexpr double kGlideSeconds = 0.0025;
// A flat band whose state has fallen below this (-120 dB of full scale) adds nothing audible any
// more; dropping the state then is no click.
constexpr float kSettled = 1e-6f;

} // namespace

PeakingFilter::PeakingFilter(double sampleRate)
    : m_rate(sampleRate), m_params {1000.0f, 12.0f, 0.0f}, m_gain(0, kGlideSeconds * sampleRate),
      m_cosine(0, kGlideSeconds * sampleRate), m_alpha(0, kGlideSeconds * sampleRate)
{
    // A new band starts flat at 1 kHz, one octave wide, until parameters are set.
    jumpTo(shapeOf(m_params));
}

PeakingFilter::Shape PeakingFilter::shapeOf(const ParamEq& p) const
{
    const double w0 = 2.0 * std::numbers::pi * p.center / m_rate;
    const double octaves = p.bandwidth / 12.0;
    return {p.gain, std::cos(w0), std::sin(w0) * std::sinh(std::numbers::ln2 / 2.0 * octaves * w0 / std::sin(w0))};
}

PeakingFilter::Coefficients PeakingFilter::design(const Shape& s)
{
    const double a = std::exp(s.gain * (std::numbers::ln10 / 40.0));
    const double a0 = 1.0 + s.alpha / a;
    return {float((1.0 + s.alpha * a) / a0), float(-2.0 * s.cosine / a0), float((1.0 - s.alpha * a) / a0),
            float(-2.0 * s.cosine / a0), float((1.0 - s.alpha / a) / a0)};
}

void PeakingFilter::jumpTo(const Shape& s)
{
    m_gain.jump(s.gain);
    m_cosine.jump(s.cosine);
    m_alpha.jump(s.alpha);
    m_current = design(s);
    m_moveLeft = 0;
}

bool PeakingFilter::acceptable(const ParamEq& p) const
{
    return p.center >= 20.0f && p.center <= 0.45 * m_rate && p.bandwidth >= 1.0f && p.bandwidth <= 36.0f
           && p.gain >= -15.0f && p.gain <= 15.0f;
}

bool PeakingFilter::setParameters(const ParamEq& p)
{
    if (!acceptable(p))
        return false;
    if (p.center == m_params.center && p.bandwidth == m_params.bandwidth && p.gain == m_params.gain)
        return true;
    const Shape target = shapeOf(p);
    const bool flatAndQuiet = m_params.gain == 0.0f && !moving() && settled();
    m_params = p;
    // A flat band that holds nothing passes its input on unchanged whatever its centre and width, so
    // these can change at once; only the gain has to move, if it changes.
    if (flatAndQuiet) {
        jumpTo({0.0, target.cosine, target.alpha});
        if (target.gain == 0.0)
            return true;
    }
    m_gain.setTarget(target.gain);
    m_cosine.setTarget(target.cosine);
    m_alpha.setTarget(target.alpha);
    m_moveLeft = Glide::settleFrames(kGlideSeconds * m_rate);
    return true;
}

void PeakingFilter::process(float* stereo, int frames)
{
    const int moving = std::min(frames, m_moveLeft);
    if (moving > 0)
        processMoving(stereo, moving);
    if (moving == frames)
        return;
    // A flat band changes nothing: skip it (most bands, most of the time), but only once what it
    // held from before has died away: a low band brought back to 0 dB still rings for a while, and
    // cutting that off is a click. Zero is exactly the state of a flat band, so a later change moves
    // from there without a click.
    if (idle())
        return;
    processSteady(stereo + 2 * moving, frames - moving);
}

bool PeakingFilter::idle()
{
    if (m_params.gain != 0.0f || !settled())
        return false;
    m_s1[0] = m_s1[1] = m_s2[0] = m_s2[1] = 0;
    return true;
}

bool PeakingFilter::settled() const
{
    for (float v : {m_s1[0], m_s1[1], m_s2[0], m_s2[1]}) {
        if (std::abs(v) >= kSettled)
            return false;
    }
    return true;
}

// A fresh design every frame from where the glides are; the state is kept. Once they have arrived,
// the design for the parameters themselves, so the band then holds exactly what a band set to them
// from the start holds.
void PeakingFilter::processMoving(float* stereo, int frames)
{
    for (int i = 0; i < frames; ++i) {
        if (--m_moveLeft == 0)
            jumpTo({m_gain.target(), m_cosine.target(), m_alpha.target()});
        else
            m_current = design({m_gain.next(), m_cosine.next(), m_alpha.next()});
        processSteady(stereo + 2 * i, 1);
    }
}

void PeakingFilter::processSteady(float* stereo, int frames)
{
    const Coefficients c = m_current;
    float s1l = m_s1[0], s2l = m_s2[0], s1r = m_s1[1], s2r = m_s2[1];
    for (int i = 0; i < frames; ++i) {
        const float xl = stereo[2 * i];
        const float xr = stereo[2 * i + 1];
        const float yl = c.b0 * xl + s1l;
        const float yr = c.b0 * xr + s1r;
        s1l = c.b1 * xl - c.a1 * yl + s2l;
        s1r = c.b1 * xr - c.a1 * yr + s2r;
        s2l = c.b2 * xl - c.a2 * yl;
        s2r = c.b2 * xr - c.a2 * yr;
        stereo[2 * i] = yl;
        stereo[2 * i + 1] = yr;
    }
    m_s1[0] = s1l;
    m_s2[0] = s2l;
    m_s1[1] = s1r;
    m_s2[1] = s2r;
    flushDenormals();
}

// Keeps the feedback out of denormals once the input has fallen silent.
void PeakingFilter::flushDenormals()
{
    for (float* v : {&m_s1[0], &m_s1[1], &m_s2[0], &m_s2[1]}) {
        if (std::abs(*v) < 1e-20f)
            *v = 0.0f;
    }
}

} // namespace audio
