#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

namespace audio {

// A single-producer, single-consumer ring of stereo float frames. The producer (decode side) and the
// consumer (mix side) never wait on each other; capacity is fixed at construction, so neither side
// allocates.
//
// What the consumer has read stays in the ring until it releases it: a mix that is taken back (the
// sound server's queue rewritten) reads the same frames again.
class FrameRing {
public:
    explicit FrameRing(int capacityFrames) : m_data(size_t(capacityFrames) * 2), m_capacity(capacityFrames) {}

    int capacity() const { return m_capacity; }
    int readable() const { return int(m_write.load(std::memory_order_acquire) - m_read.load(std::memory_order_relaxed)); }
    int writable() const { return m_capacity - int(m_write.load(std::memory_order_relaxed) - m_release.load(std::memory_order_acquire)); }

    // Producer side.
    int write(const float* frames, int count)
    {
        const std::uint64_t w = m_write.load(std::memory_order_relaxed);
        const int n = std::min(count, writable());
        copyIn(frames, n, w);
        m_write.store(w + std::uint64_t(n), std::memory_order_release);
        return n;
    }

    // Consumer side.
    int read(float* frames, int count)
    {
        const std::uint64_t r = m_read.load(std::memory_order_relaxed);
        const int n = std::min(count, readable());
        copyOut(frames, n, r);
        m_read.store(r + std::uint64_t(n), std::memory_order_release);
        return n;
    }

    // Consumer side: where reading stands, to come back to with rereadFrom.
    std::uint64_t readPosition() const { return m_read.load(std::memory_order_relaxed); }
    // Consumer side: reads again from at, a position read before and not yet released.
    void rereadFrom(std::uint64_t at)
    {
        if (at >= m_release.load(std::memory_order_relaxed) && at <= m_read.load(std::memory_order_relaxed))
            m_read.store(at, std::memory_order_release);
    }
    // Consumer side: frames before at will not be read again; the producer may overwrite them.
    void release(std::uint64_t at)
    {
        at = std::min(at, m_read.load(std::memory_order_relaxed));
        if (at > m_release.load(std::memory_order_relaxed))
            m_release.store(at, std::memory_order_release);
    }

    // Drops everything; only while neither side is running (both are locked out by the caller).
    void clear()
    {
        const std::uint64_t w = m_write.load(std::memory_order_acquire);
        m_read.store(w, std::memory_order_release);
        m_release.store(w, std::memory_order_release);
    }

private:
    // Where n frames from the frame counter at lie in the ring: a first straight run from start of
    // first frames, then the rest from the ring's beginning.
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
    void copyIn(const float* frames, int n, std::uint64_t at)
    {
        const Runs r = runs(at, n);
        std::copy_n(frames, r.first, m_data.data() + r.start);
        std::copy_n(frames + r.first, r.rest, m_data.data());
    }
    void copyOut(float* frames, int n, std::uint64_t at) const
    {
        const Runs r = runs(at, n);
        std::copy_n(m_data.data() + r.start, r.first, frames);
        std::copy_n(m_data.data(), r.rest, frames + r.first);
    }

    std::vector<float> m_data;
    int m_capacity;
    std::atomic<std::uint64_t> m_write {0};
    std::atomic<std::uint64_t> m_read {0};
    std::atomic<std::uint64_t> m_release {0}; // never after m_read
};

} // namespace audio
