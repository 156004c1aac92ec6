#include "PeakingFilter.h"

#include <cmath>
#include <initializer_list>
#include <numbers>

namespace audio {

namespace {

constexpr double kRampSeconds = 0.01;
// A flat band whose state has fallen below this (-120 dB of full scale) adds nothing audible any
// more; dropping the state then is no click.
constexpr float kSettled = 1e-6f;

} // namespace

PeakingFilter::PeakingFilter(double sampleRate) : m_rate(sampleRate)
{
    // A new band starts flat at 1 kHz, one octave wide, until parameters are set.
    m_params = {1000.0f, 12.0f, 0.0f};
    m_current = m_target = design(m_params);
}

PeakingFilter::Coefficients PeakingFilter::design(const ParamEq& p) const
{
    const double a = std::pow(10.0, p.gain / 40.0);
    const double w0 = 2.0 * std::numbers::pi * p.center / m_rate;
    const double octaves = p.bandwidth / 12.0;
    const double alpha = std::sin(w0) * std::sinh(std::numbers::ln2 / 2.0 * octaves * w0 / std::sin(w0));
    const double a0 = 1.0 + alpha / a;
    return {float((1.0 + alpha * a) / a0), float(-2.0 * std::cos(w0) / a0), float((1.0 - alpha * a) / a0),
            float(-2.0 * std::cos(w0) / a0), float((1.0 - alpha / a) / a0)};
}

bool PeakingFilter::setParameters(const ParamEq& p)
{
    if (!(p.center >= 20.0f && p.center <= 0.45 * m_rate) || !(p.bandwidth >= 1.0f && p.bandwidth <= 36.0f)
        || !(p.gain >= -15.0f && p.gain <= 15.0f))
        return false;
    m_params = p;
    m_target = design(p);
    m_rampLeft = std::max(1, int(kRampSeconds * m_rate));
    const float n = float(m_rampLeft);
    m_step = {(m_target.b0 - m_current.b0) / n, (m_target.b1 - m_current.b1) / n, (m_target.b2 - m_current.b2) / n,
              (m_target.a1 - m_current.a1) / n, (m_target.a2 - m_current.a2) / n};
    return true;
}

void PeakingFilter::process(float* stereo, int frames)
{
    const int ramp = std::min(frames, m_rampLeft);
    if (ramp > 0)
        processRamp(stereo, ramp);
    if (ramp == frames)
        return;
    // A flat band changes nothing: skip it (most bands, most of the time), but only once what it
    // held from before has died away: a low band brought back to 0 dB still rings for a while, and
    // cutting that off is a click. Zero is exactly the state of a flat band, so a later change ramps
    // from there without a click.
    if (idle())
        return;
    processSteady(stereo + 2 * ramp, frames - ramp);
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

// Coefficients move a step each frame; the state is kept, so the change makes no click.
void PeakingFilter::processRamp(float* stereo, int frames)
{
    for (int i = 0; i < frames; ++i) {
        if (--m_rampLeft == 0) {
            m_current = m_target;
        } else {
            m_current.b0 += m_step.b0;
            m_current.b1 += m_step.b1;
            m_current.b2 += m_step.b2;
            m_current.a1 += m_step.a1;
            m_current.a2 += m_step.a2;
        }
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
