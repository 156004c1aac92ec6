/*
 * Takes arbitrary bytes through the equalizer's settings reader and writer, then through an
 * offline engine. checkSettings parses the bytes once and, for each of two locales, reads the
 * bands, writes them to a new file and reads that again. playedThrough then sets the bands of the
 * first reading on a stream fed by a generated sweep and renders it. A failure travels up as text
 * and the first one ends the check. The engine is kept from call to call, while each stream is
 * freed before its call returns.
 */
#include "SettingsCheck.h"

#include "audio/Decoder.h"
#include "audio/Engine.h"
#include "audio/LastError.h"
#include "equalizer/SettingsFile.h"

#include <cmath>
#include <vector>

namespace fuzz_checks {

namespace {

constexpr int kMixRate = 44100;
constexpr int kFrames = 4096;

// A short full-scale chirp: every band has something to work on.
class Chirp : public audio::Decoder {
public:
    audio::SourceFormat format() const override { return {kMixRate, 2, 16}; }
    std::int64_t lengthFrames() const override { return kFrames; }
    int read(float* out, int frames) override
    {
        // Becomes 0 at the end of the sweep. With 4000 frames already given, a request for 512
        // gets the last 96.
        const int n = int(std::min<std::int64_t>(frames, kFrames - m_at));
        for (int i = 0; i < n; ++i, ++m_at) {
            const double t = double(m_at) / kMixRate;
            // The pitch heard is the derivative of the phase, 40 + 400000 * t Hz, so it rises from
            // 40 Hz to 20 kHz in about 0.05 s, some 2200 of the 4096 frames.
            out[2 * i] = out[2 * i + 1] = float(std::sin(2 * M_PI * (40 + 20000 * t / 0.1) * t));
        }
        return n;
    }
    bool seek(std::int64_t frame) override
    {
        m_at = frame;
        return true;
    }

private:
    std::int64_t m_at = 0;
};

// Exact on purpose: a value has to survive the trip through text without rounding, and a NaN
// counts as a difference even from itself.
bool same(const audio::ParamEq& a, const audio::ParamEq& b)
{
    return a.center == b.center && a.bandwidth == b.bandwidth && a.gain == b.gain;
}

std::string playedThrough(const std::array<equalizer::StoredBand, equalizer::kBands>& bands)
{
    static const std::unique_ptr<audio::Engine> engine = audio::Engine::openOffline(kMixRate);
    const audio::Handle stream = engine->createStream(std::make_unique<Chirp>());
    if (!stream)
        return "the engine refused a stream: " + audio::lastError();
    // Declared only once the stream exists, so every return below frees it and the shared engine
    // does not gather streams.
    struct Freed {
        audio::Engine& engine;
        audio::Handle stream;
        ~Freed() { engine.freeStream(stream); }
    } freed {*engine, stream};
    for (int i = 0; i < equalizer::kBands; ++i) {
        const audio::Handle band = engine->addEffect(stream, audio::kParamEqEffect, equalizer::kBands - i);
        if (!band)
            return "a band was refused: " + audio::lastError();
        audio::ParamEq taken {};
        if (engine->setEffectParameters(band, bands[size_t(i)].params)) {
            if (!engine->effectParameters(band, taken) || !same(taken, bands[size_t(i)].params))
                return "a band's values read back differently";
        } else if (audio::lastError().empty()) {
            // A refusal with a reason is fine, and the band's effect then stays on the stream with
            // whatever it holds.
            return "a band's values were refused without a reason";
        }
    }
    if (!engine->play(stream))
        return "play was refused: " + audio::lastError();
    std::vector<float> out(2 * size_t(kFrames));
    engine->render(out.data(), kFrames);
    for (float sample : out) {
        if (!std::isfinite(sample))
            return "a sample of " + std::to_string(sample);
    }
    return {};
}

} // namespace

std::string checkSettings(const std::uint8_t* data, std::size_t size)
{
    const IniFile ini = IniFile::parse(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::German, QLocale::Germany)}) {
        const auto bands = equalizer::readBands(ini, locale);
        std::array<audio::ParamEq, equalizer::kBands> params;
        std::array<int, equalizer::kBands> positions;
        for (int i = 0; i < equalizer::kBands; ++i) {
            params[size_t(i)] = bands[size_t(i)].params;
            positions[size_t(i)] = bands[size_t(i)].position.value_or(0);
        }
        // Starts empty, so what is read again comes from writeBands alone and not from keys of the
        // input.
        IniFile written;
        equalizer::writeBands(written, params, positions, locale);
        const auto again = equalizer::readBands(IniFile::parse(written.toBytes()), locale);
        for (int i = 0; i < equalizer::kBands; ++i) {
            // A band without a stored position was written as 0, so it must now read back as 0; a
            // position missing here also counts as different.
            if (!same(again[size_t(i)].params, params[size_t(i)]) || again[size_t(i)].position != positions[size_t(i)])
                return "band " + std::to_string(i) + " read back differently after a save";
        }
        if (std::string broken = playedThrough(bands); !broken.empty())
            return broken;
    }
    return {};
}

} // namespace fuzz_checks
