#include "RenderHelpers.h"
#include "support/AudioFixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>

using audio::Handle;
using namespace render;

namespace {

// A set call of a drag: the gain it sends and when, in seconds from the drag's start.
struct Call {
    double at;
    float gain;
};

// The calls of a drag through the given gains in 1 dB steps, one call a step, spread evenly over
// seconds, as the equalizer's slider sends them.
std::vector<Call> drag(std::initializer_list<float> through, double seconds)
{
    std::vector<float> gains;
    for (auto to = through.begin() + 1; to != through.end(); ++to) {
        for (float g = *(to - 1); g != *to;)
            gains.push_back(g += *to > g ? 1.0f : -1.0f);
    }
    std::vector<Call> calls;
    for (size_t i = 0; i < gains.size(); ++i)
        calls.push_back({seconds * double(i + 1) / double(gains.size()), gains[i]});
    return calls;
}

class BandDragTest : public ::testing::Test {
protected:
    // The output while a band at centre moves as the calls say over a steady tone.
    std::vector<float> renderDrag(double centre, double tone, float startGain, const std::vector<Call>& calls)
    {
        const auto path = dir / "tone.flac";
        EXPECT_TRUE(fixtures::writeFlac(path, 3 * kRate, kRate, 2, 24, fixtures::sine(tone, kRate, 0.25)));
        const Handle h = engine->createStream(path);
        const Handle fx = engine->addEffect(h, audio::kParamEqEffect, 0);
        EXPECT_TRUE(engine->setEffectParameters(fx, {float(centre), kBandwidth, startGain}));
        engine->play(h);
        std::vector<float> out(size_t(std::lround((kLeadIn + kDrag + kTail) * kRate)) * 2);
        size_t done = 0;
        const auto renderTo = [&](double seconds) {
            const size_t frame = size_t(std::lround(seconds * kRate));
            engine->render(out.data() + 2 * done, int(frame - done));
            done = frame;
        };
        for (const Call& c : calls) {
            renderTo(kLeadIn + c.at);
            EXPECT_TRUE(engine->setEffectParameters(fx, {float(centre), kBandwidth, c.gain}));
        }
        renderTo(kLeadIn + kDrag + kTail);
        engine->freeStream(h);
        return out;
    }

    static constexpr float kBandwidth = 18; // the equalizer's bands
    static constexpr double kLeadIn = 0.5, kDrag = 0.5, kTail = 0.4;
    static constexpr double kTaper = 0.1; // the measuring window's tapers, outside the drag and what follows it
    fixtures::TempDir dir;
    std::unique_ptr<audio::Engine> engine = audio::Engine::openOffline(kRate);
};

// A band moved over a steady tone puts no energy where neither the tone nor the change of its level can:
// the filter itself must not thump or click however the drag comes in. Each band's tone sits close enough
// for the band to move its level, and its quiet region lies well away from the tone, where the band
// would ring if its state were upset.
TEST_F(BandDragTest, AMovingBandPutsNothingWhereTheToneHasNothing)
{
    const struct {
        double centre, tone, quietLow, quietHigh;
    } bands[] = {{80, 200, 5, 50}, {1000, 2500, 300, 1200}, {16000, 8000, 12000, 20000}};
    const struct {
        std::string name;
        float start;
        std::vector<Call> calls;
    } drags[] = {
        {"full drag", -12, drag({-12, 12}, kDrag)},
        {"jump of 24 dB", -12, {{kDrag / 2, 12}}},
        {"from flat and back", 0, drag({0, 12, 0}, kDrag)},
        {"fast back and forth", 0, drag({0, 12, -12, 12, -12, 0}, kDrag)},
    };
    for (const auto& b : bands) {
        for (const auto& d : drags) {
            const auto out = renderDrag(b.centre, b.tone, d.start, d.calls);
            const size_t from = size_t((kLeadIn - kTaper) * kRate), to = out.size() / 2;
            const double below = decibelsBelowWhole(out, from, to, size_t(kTaper * kRate), b.quietLow, b.quietHigh);
            EXPECT_GE(below, 60) << b.centre << " Hz band, " << d.name << ", " << b.tone << " Hz tone: "
                                 << b.quietLow << ".." << b.quietHigh << " Hz";
            std::printf("%6.0f Hz band, %-20s %6.1f dB below\n", b.centre, d.name.c_str(), below);
        }
    }
}

// Moving smoothly must not make the band slow: 30 ms after a call, the tone at the band's centre is
// within half a decibel of where the new gain puts it, whatever the step.
TEST_F(BandDragTest, AChangeIsHeardInFullWithinThirtyMilliseconds)
{
    const struct {
        double centre;
        float from, to;
    } cases[] = {{80, 0, 12}, {80, 12, -12}, {1000, -12, 12}, {16000, 12, 0}};
    for (const auto& c : cases) {
        const auto out = renderDrag(c.centre, c.centre, c.from, {{0, c.to}});
        const auto peak = [&](double from, double to) {
            float largest = 0;
            for (size_t i = size_t(from * kRate); i < size_t(to * kRate); ++i)
                largest = std::max(largest, std::abs(out[2 * i]));
            return double(largest);
        };
        // Over a period of the lowest tone, from 30 ms on; the settled level at the end.
        const double soon = peak(kLeadIn + 0.030, kLeadIn + 0.0425);
        const double settled = peak(kLeadIn + 0.8, kLeadIn + 0.9);
        EXPECT_NEAR(decibels(soon / settled), 0, 0.5) << c.centre << " Hz band, " << c.from << " -> " << c.to << " dB";
        EXPECT_NEAR(decibels(settled / 0.25), c.to, 0.5) << c.centre << " Hz band at " << c.to << " dB";
    }
}

} // namespace
