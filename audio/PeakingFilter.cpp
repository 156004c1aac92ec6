#include "PeakingFilter.h"

#include <cmath>
#include <numbers>

namespace audio {

namespace {

constexpr double kRampSeconds = 0.01;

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
    Coefficients c;
    c.b0 = (1.0 + alpha * a) / a0;
    c.b1 = -2.0 * std::cos(w0) / a0;
    c.b2 = (1.0 - alpha * a) / a0;
    c.a1 = -2.0 * std::cos(w0) / a0;
    c.a2 = (1.0 - alpha / a) / a0;
    return c;
}

bool PeakingFilter::setParameters(const ParamEq& p)
{
    if (!(p.center >= 20.0f && p.center <= 0.45 * m_rate) || !(p.bandwidth >= 1.0f && p.bandwidth <= 36.0f)
        || !(p.gain >= -15.0f && p.gain <= 15.0f))
        return false;
    m_params = p;
    m_target = design(p);
    m_rampLeft = std::max(1, int(kRampSeconds * m_rate));
    const double n = m_rampLeft;
    m_step = {(m_target.b0 - m_current.b0) / n, (m_target.b1 - m_current.b1) / n, (m_target.b2 - m_current.b2) / n,
              (m_target.a1 - m_current.a1) / n, (m_target.a2 - m_current.a2) / n};
    return true;
}

void PeakingFilter::process(float* stereo, int frames)
{
    for (int i = 0; i < frames; ++i) {
        if (m_rampLeft > 0) {
            if (--m_rampLeft == 0) {
                m_current = m_target;
            } else {
                m_current.b0 += m_step.b0;
                m_current.b1 += m_step.b1;
                m_current.b2 += m_step.b2;
                m_current.a1 += m_step.a1;
                m_current.a2 += m_step.a2;
            }
        }
        const Coefficients& c = m_current;
        for (int ch = 0; ch < 2; ++ch) {
            const double x = stereo[2 * i + ch];
            double y = c.b0 * x + c.b1 * m_x1[ch] + c.b2 * m_x2[ch] - c.a1 * m_y1[ch] - c.a2 * m_y2[ch];
            if (std::abs(y) < 1e-25)
                y = 0; // keep the feedback out of denormals once the input falls silent
            m_x2[ch] = m_x1[ch];
            m_x1[ch] = x;
            m_y2[ch] = m_y1[ch];
            m_y1[ch] = y;
            stereo[2 * i + ch] = float(y);
        }
    }
}

} // namespace audio
