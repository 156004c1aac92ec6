#pragma once

#include <array>
#include <cmath>

namespace audio {

// A value that follows its target through four one-pole stages in a row, one step a frame. Whatever
// steps the target takes (a jump, a staircase of slider steps, a turn back half-way), the path has no
// corner: together the stages cut by 24 dB an octave above 1 / (2 pi tau), where one stage cuts by 6.
// A new target is taken from wherever the path is, at whatever speed it has.
class Glide {
public:
    Glide(double value, double tauFrames) : m_pole(1.0 - std::exp(-1.0 / tauFrames)) { jump(value); }

    // About 25 tau in frames: by then less than 1e-7 of the last step is still to go.
    static int settleFrames(double tauFrames) { return int(std::ceil(25 * tauFrames)); }

    void setTarget(double target) { m_target = target; }
    double target() const { return m_target; }
    // Straight to value, with nothing left to move.
    void jump(double value)
    {
        m_target = value;
        m_stages.fill(value);
    }
    double next()
    {
        double in = m_target;
        for (double& s : m_stages)
            in = s += m_pole * (in - s);
        return in;
    }

private:
    double m_pole;
    double m_target = 0;
    std::array<double, 4> m_stages {};
};

} // namespace audio
