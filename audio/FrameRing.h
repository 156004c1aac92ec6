#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>

namespace audio {

// A ring of stereo float frames with one producer (the decode side) and readers that read at
// positions of their own: the mix, and a change that makes the mix again off the output's lock. No side
// waits for another, and the capacity is fixed at construction, so none of them allocates.
//
// Positions count frames since the ring was made. A frame stays readable until it is released: a mix
// that is taken back reads the same frames again. The producer overwrites only released frames.
class FrameRing {
public:
    explicit FrameRing(int capacityFrames)
        : m_data(std::make_unique_for_overwrite<float[]>(size_t(capacityFrames) * 2)), m_capacity(capacityFrames)
    {
    }

    int capacity() const { return m_capacity; }

    // Producer side.
    int writable() const
    {
        return m_capacity - int(m_write.load(std::memory_order_relaxed) - m_release.load(std::memory_order_acquire));
    }
    int write(const float* frames, int count)
    {
        const std::uint64_t w = m_write.load(std::memory_order_relaxed);
        const int n = std::min(count, writable());
        const Runs r = runs(w, n);
        std::copy_n(frames, r.first, m_data.get() + r.start);
        std::copy_n(frames + r.first, r.rest, m_data.get());
        m_write.store(w + std::uint64_t(n), std::memory_order_release);
        return n;
    }
    // Nothing more will be written: an empty ring past here is the end of the track.
    void finish() { m_finished.store(true, std::memory_order_release); }
    // Frames written beyond what the mix has read.
    int ahead() const { return int(m_write.load(std::memory_order_acquire) - m_mixRead.load(std::memory_order_acquire)); }

    // Reader side: the frames written from position at on (0 before the position is written).
    int available(std::uint64_t at) const
    {
        const std::uint64_t w = m_write.load(std::memory_order_acquire);
        return w > at ? int(w - at) : 0;
    }
    // The producer has finished; read before available(), so a last piece written between the two is seen.
    bool finished() const { return m_finished.load(std::memory_order_acquire); }
    // Copies up to count frames from position at, which is written and not released.
    int read(std::uint64_t at, float* frames, int count) const
    {
        const int n = std::min(count, available(at));
        const Runs r = runs(at, n);
        std::copy_n(m_data.get() + r.start, r.first, frames);
        std::copy_n(m_data.get(), r.rest, frames + r.first);
        return n;
    }
    std::uint64_t writePosition() const { return m_write.load(std::memory_order_acquire); }

    // The mix (the one reader that plays): it has read up to at, which the producer keeps ahead of.
    void mixedTo(std::uint64_t at) { m_mixRead.store(at, std::memory_order_release); }
    // Frames before at will not be read again; the producer may overwrite them.
    void release(std::uint64_t at)
    {
        at = std::min(at, m_write.load(std::memory_order_acquire));
        if (at > m_release.load(std::memory_order_relaxed))
            m_release.store(at, std::memory_order_release);
    }

private:
    // Where n frames from position at lie: a first straight run from start, then the rest from the
    // ring's beginning (in floats).
    struct Runs {
        size_t start;
        size_t first;
        size_t rest;
    };
    Runs runs(std::uint64_t at, int n) const
    {
        const int start = int(at % std::uint64_t(m_capacity));
        const int first = std::min(n, m_capacity - start);
        return {size_t(start) * 2, size_t(first) * 2, size_t(n - first) * 2};
    }

    std::unique_ptr<float[]> m_data;
    int m_capacity;
    std::atomic<std::uint64_t> m_write {0};
    std::atomic<std::uint64_t> m_mixRead {0};
    std::atomic<std::uint64_t> m_release {0}; // never after m_write
    std::atomic<bool> m_finished {false};
};

} // namespace audio
