// How long the sound server's lock is held, and how long the calling thread (the window's, in the
// player) takes, while a user drags an equalizer band, drags the volume and seeks, with the server's
// queue full. The lock is libpulse's main-loop lock, which the server's thread needs for every request:
// every hold by another thread is counted here, from the moment it is taken to the moment it is let go
// (or given up to wait). Reports figures; nothing passes or fails.
//
// Needs a sound server: run it through bench/lockhold.sh, which starts a private one.
//     lock_bench [seconds of tone to play before the drags, default 3]
#include "audio/Engine.h"
#include "support/AudioFixtures.h"

#include <pulse/thread-mainloop.h>

#include <dlfcn.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Micros = std::chrono::duration<double, std::micro>;

// A hold's length, and the processor time the holding thread spent in it: the work done under the
// lock, without the time the thread was not running (on two cores, the server's own threads preempt it).
struct Hold {
    double wall; // microseconds
    double cpu;
};

std::mutex g_holdsMutex;
std::vector<Hold> g_holds;
thread_local Clock::time_point t_acquired;
thread_local double t_acquiredCpu;

double threadCpuMicros()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

void acquired()
{
    t_acquired = Clock::now();
    t_acquiredCpu = threadCpuMicros();
}

void recordHold()
{
    const Hold hold {Micros(Clock::now() - t_acquired).count(), threadCpuMicros() - t_acquiredCpu};
    std::lock_guard lock(g_holdsMutex);
    g_holds.push_back(hold);
}

std::vector<Hold> takeHolds()
{
    std::lock_guard lock(g_holdsMutex);
    return std::exchange(g_holds, {});
}

} // namespace

// The engine finds libpulse's functions by name, and the program's own come first (the benchmark is
// linked with its symbols exported): these stand in for libpulse's lock, and each hold is timed.
namespace {

template <class Function>
Function real(const char* name)
{
    static_assert(std::is_pointer_v<Function>);
    void* found = dlsym(RTLD_NEXT, name);
    if (!found) {
        std::fprintf(stderr, "lock_bench: libpulse has no %s\n", name);
        std::abort();
    }
    return reinterpret_cast<Function>(found);
}

} // namespace

extern "C" {
void pa_threaded_mainloop_lock(pa_threaded_mainloop* m)
{
    static const auto lock = real<void (*)(pa_threaded_mainloop*)>("pa_threaded_mainloop_lock");
    lock(m);
    acquired();
}
void pa_threaded_mainloop_unlock(pa_threaded_mainloop* m)
{
    static const auto unlock = real<void (*)(pa_threaded_mainloop*)>("pa_threaded_mainloop_unlock");
    recordHold();
    unlock(m);
}
void pa_threaded_mainloop_wait(pa_threaded_mainloop* m)
{
    static const auto wait = real<void (*)(pa_threaded_mainloop*)>("pa_threaded_mainloop_wait");
    recordHold();
    wait(m);
    acquired();
}
}

namespace {

constexpr int kRate = 44100;

struct Figures {
    std::string what;
    std::vector<double> steps; // the calling thread's time per step, microseconds
    std::vector<Hold> holds;
};

void print(const Figures& f)
{
    const auto maxOf = [](const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); };
    double sum = 0;
    for (double s : f.steps)
        sum += s;
    // Holds by length: under 10 us, 100 us, 1 ms, 10 ms, and longer.
    int buckets[5] = {};
    double longest = 0, longestCpu = 0;
    for (const Hold& h : f.holds) {
        ++buckets[h.wall < 10 ? 0 : h.wall < 100 ? 1 : h.wall < 1000 ? 2 : h.wall < 10000 ? 3 : 4];
        longest = std::max(longest, h.wall);
        longestCpu = std::max(longestCpu, h.cpu);
    }
    std::printf("%-26s %6zu steps: mean %8.0f us, longest %8.0f us | %5zu holds, longest %8.0f us (%6.0f us of work)"
                "  [<10us %d, <100us %d, <1ms %d, <10ms %d, >=10ms %d]\n",
                f.what.c_str(), f.steps.size(), f.steps.empty() ? 0.0 : sum / double(f.steps.size()), maxOf(f.steps),
                f.holds.size(), longest, longestCpu, buckets[0], buckets[1], buckets[2], buckets[3], buckets[4]);
}

// Runs step(i) steps times, gap apart, timing each; the holds counted are those made meanwhile.
Figures measure(const std::string& what, int steps, std::chrono::milliseconds gap, const std::function<void(int)>& step)
{
    takeHolds();
    Figures f {what, {}, {}};
    for (int i = 0; i < steps; ++i) {
        const auto start = Clock::now();
        step(i);
        f.steps.push_back(Micros(Clock::now() - start).count());
        std::this_thread::sleep_for(gap);
    }
    f.holds = takeHolds();
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    const double settle = argc > 1 ? std::atof(argv[1]) : 3.0;
    const auto dir = std::filesystem::temp_directory_path() / "tunsel-lock-bench";
    std::filesystem::create_directories(dir);
    const auto track = dir / "tone.flac";
    if (!std::filesystem::exists(track))
        fixtures::writeFlac(track, 120LL * kRate, kRate, 2, 16, fixtures::sine(440, kRate));

    auto engine = audio::Engine::open(-1, kRate);
    if (!engine) {
        std::fprintf(stderr, "lock_bench: no sound output\n");
        return 1;
    }
    std::printf("output: %s\n", engine->outputChoice().c_str());
    const audio::Handle stream = engine->createStream(track);
    std::vector<audio::Handle> bands;
    const float centres[] = {80, 170, 310, 600, 1000, 3000, 6000, 12000, 14000, 16000};
    for (float centre : centres) {
        bands.push_back(engine->addEffect(stream, audio::kParamEqEffect, 0));
        engine->setEffectParameters(bands.back(), {centre, 12, 0});
    }
    engine->setVolume(stream, 0.5f);
    engine->play(stream);
    std::this_thread::sleep_for(std::chrono::duration<double>(settle)); // the server's queue is full by now
    std::printf("queued and not yet heard: %.0f ms\n", engine->outputLatencyFrames() * 1000.0 / kRate);

    using namespace std::chrono_literals;
    print(measure("equalizer drag (10 steps)", 10, 30ms, [&](int i) {
        engine->setEffectParameters(bands[4], {1000, 12, float(i + 1)});
    }));
    print(measure("volume drag (10 steps)", 10, 30ms, [&](int i) { engine->setVolume(stream, 0.5f - 0.03f * float(i)); }));
    print(measure("seek (5 times)", 5, 400ms, [&](int i) {
        engine->setPosition(stream, engine->secondsToBytes(stream, 10.0 + 7.0 * i));
    }));
    print(measure("pause and play (5 times)", 10, 300ms, [&](int i) {
        if (i % 2)
            engine->play(stream);
        else
            engine->pause(stream);
    }));
    print(measure("playing, nothing changed", 1, 2000ms, [](int) {}));
    return 0;
}
