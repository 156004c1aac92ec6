// Offline render of a 10-minute VBR MP3 and a 10-minute 44.1 kHz FLAC through the whole chain
// (decode, stereo, resample where needed, ten EQ bands, volume) against the decoder alone.
// Reports "x_realtime": seconds of audio produced per second of CPU.
#include "audio/Decoder.h"
#include "audio/Engine.h"
#include "support/AudioFixtures.h"

#include <benchmark/benchmark.h>

#include <cmath>

#include <filesystem>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr long long kFrames = 600LL * kRate;

const std::filesystem::path& trackPath(bool mp3)
{
    static const std::filesystem::path dir = std::filesystem::temp_directory_path() / "tunsel-bench";
    static const std::filesystem::path flac = dir / "ten-minutes.flac";
    static const std::filesystem::path vbr = dir / "ten-minutes-vbr.mp3";
    static bool made = false;
    if (!made) {
        std::filesystem::create_directories(dir);
        // Two detuned tones with a slow sweep: something for the encoders to work on.
        const auto music = [](long long i, int c) {
            const double t = double(i) / kRate;
            return 0.3 * std::sin(2 * M_PI * (220 + 20 * std::sin(t * 0.1)) * t + c) + 0.2 * std::sin(2 * M_PI * 331 * t);
        };
        if (!std::filesystem::exists(flac))
            fixtures::writeFlac(flac, kFrames, kRate, 2, 16, music);
        if (!std::filesystem::exists(vbr))
            fixtures::writeMp3(vbr, kFrames, kRate, 2, true, music);
        made = true;
    }
    return mp3 ? vbr : flac;
}

void decodeOnly(benchmark::State& state)
{
    const auto& path = trackPath(state.range(0) == 1);
    std::vector<float> buffer(4096 * 2);
    long long frames = 0;
    for (auto _ : state) {
        auto decoder = audio::openDecoder(path);
        while (const int n = decoder->read(buffer.data(), 4096))
            frames += n;
    }
    state.counters["x_realtime"] = benchmark::Counter(double(frames) / kRate, benchmark::Counter::kIsRate);
}

void wholeChain(benchmark::State& state)
{
    const auto& path = trackPath(state.range(0) == 1);
    std::vector<float> out(size_t(kRate) * 2);
    long long frames = 0;
    const float centres[] = {31, 63, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
    for (auto _ : state) {
        auto engine = audio::Engine::openOffline(kRate);
        const audio::Handle h = engine->createStream(path);
        for (float centre : centres)
            engine->setEffectParameters(engine->addEffect(h, audio::kParamEqEffect, 0),
                                        {centre, 12, float(state.range(1))});
        engine->setVolume(h, 0.8f);
        engine->play(h);
        while (engine->activity(h) == audio::Activity::Playing) {
            engine->render(out.data(), kRate);
            frames += kRate;
        }
    }
    state.counters["x_realtime"] = benchmark::Counter(double(frames) / kRate, benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(decodeOnly)->ArgName("mp3")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
// Second argument: the gain of every band in dB (0 = a flat equalizer, which costs nothing).
BENCHMARK(wholeChain)
    ->ArgNames({"mp3", "gain"})
    ->ArgsProduct({{0, 1}, {0, 3}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK_MAIN();
