// Real-time playback through SDL (run with SDL_AUDIODRIVER=dummy, or disk for the latency figure):
//   realtime_bench cpu SECONDS     CPU time and resident memory while a 10-minute track plays
//   realtime_bench latency         time from a volume set to its effect in the output
//                                  (needs SDL_AUDIODRIVER=disk and SDL_DISKAUDIOFILE)
#include "audio/Engine.h"
#include "support/AudioFixtures.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

namespace {

constexpr int kRate = 44100;

long residentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

int cpu(int seconds)
{
    fixtures::TempDir dir;
    const auto path = dir / "ten.flac";
    fixtures::writeFlac(path, 600LL * kRate, kRate, 2, 16, fixtures::sine(440, kRate, 0.3));
    auto engine = audio::Engine::open(-1, kRate);
    if (!engine) {
        std::fprintf(stderr, "no output device\n");
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const long before = residentKb();
    const audio::Handle h = engine->createStream(path);
    for (float centre : {31.f, 63.f, 125.f, 250.f, 500.f, 1000.f, 2000.f, 4000.f, 8000.f, 16000.f})
        engine->setEffectParameters(engine->addEffect(h, audio::kParamEqEffect, 0), {centre, 12, 3});
    engine->play(h);
    const double cpuStart = cpuSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double cpuUsed = cpuSeconds() - cpuStart;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    std::printf("played %.1f s: CPU %.3f s = %.2f%% of a core; resident %ld kB before the track, %ld kB while it "
                "plays (+%ld kB)\n",
                wall, cpuUsed, 100 * cpuUsed / wall, before, residentKb(), residentKb() - before);
    return 0;
}

int latency()
{
    const char* file = std::getenv("SDL_DISKAUDIOFILE");
    if (!file) {
        std::fprintf(stderr, "set SDL_AUDIODRIVER=disk and SDL_DISKAUDIOFILE\n");
        return 1;
    }
    fixtures::TempDir dir;
    const auto path = dir / "dc.flac";
    fixtures::writeFlac(path, 10LL * kRate, kRate, 2, 16, fixtures::constant(0.5));
    auto engine = audio::Engine::open(-1, kRate);
    const audio::Handle h = engine->createStream(path);
    engine->play(h);
    std::vector<double> results;
    for (int round = 0; round < 10; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(237));
        const float level = round % 2 ? 1.0f : 0.25f;
        const auto writtenAtSet = std::filesystem::file_size(file) / 8;
        const auto setAt = std::chrono::steady_clock::now();
        engine->setVolume(h, level);
        // Wall time until the driver writes the first frame that carries the new level: the wait for
        // the next device buffer to be mixed.
        double ms = -1;
        while (ms < 0 && std::chrono::steady_clock::now() - setAt < std::chrono::seconds(1)) {
            std::ifstream in(file, std::ios::binary);
            in.seekg(std::streamoff(writtenAtSet * 8));
            float frame[2];
            while (in.read(reinterpret_cast<char*>(frame), sizeof frame)) {
                if (std::abs(frame[0] - 0.5f * level) <= 1e-4f) {
                    ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - setAt).count();
                    break;
                }
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        results.push_back(ms);
    }
    std::sort(results.begin(), results.end());
    // The disk driver writes a buffer as soon as it is mixed; a real device plays it after what it
    // already holds, about one buffer more.
    const double bufferMs = 1000.0 * engine->outputLatencyFrames() / kRate;
    std::printf("volume set to mixed and written: median %.1f ms, worst %.1f ms (10 sets); a device holds one "
                "buffer more (%.1f ms): heard within about %.1f ms\n",
                results[results.size() / 2], results.back(), bufferMs, results.back() + bufferMs);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string what = argc > 1 ? argv[1] : "cpu";
    if (what == "latency")
        return latency();
    return cpu(argc > 2 ? std::atoi(argv[2]) : 60);
}
