#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

namespace audio {

// A single-producer, single-consumer ring of stereo float frames. The producer (decode side) and the
// consumer (mix side) never wait on each other; capacity is fixed at construction, so neither side
// allocates.
class FrameRing {
public:
    explicit FrameRing(int capacityFrames) : m_data(size_t(capacityFrames) * 2), m_capacity(capacityFrames) {}

    int capacity() const { return m_capacity; }
    int readable() const { return int(m_write.load(std::memory_order_acquire) - m_read.load(std::memory_order_relaxed)); }
    int writable() const { return m_capacity - int(m_write.load(std::memory_order_relaxed) - m_read.load(std::memory_order_acquire)); }

    // Producer side.
    int write(const float* frames, int count)
    {
        const std::uint64_t w = m_write.load(std::memory_order_relaxed);
        const int n = std::min(count, writable());
        for (int i = 0; i < n; ++i) {
            const size_t at = size_t((w + std::uint64_t(i)) % std::uint64_t(m_capacity)) * 2;
            m_data[at] = frames[2 * i];
            m_data[at + 1] = frames[2 * i + 1];
        }
        m_write.store(w + std::uint64_t(n), std::memory_order_release);
        return n;
    }

    // Consumer side.
    int read(float* frames, int count)
    {
        const std::uint64_t r = m_read.load(std::memory_order_relaxed);
        const int n = std::min(count, readable());
        for (int i = 0; i < n; ++i) {
            const size_t at = size_t((r + std::uint64_t(i)) % std::uint64_t(m_capacity)) * 2;
            frames[2 * i] = m_data[at];
            frames[2 * i + 1] = m_data[at + 1];
        }
        m_read.store(r + std::uint64_t(n), std::memory_order_release);
        return n;
    }

    // Drops everything; only while neither side is running (both are locked out by the caller).
    void clear() { m_read.store(m_write.load(std::memory_order_acquire), std::memory_order_release); }

private:
    std::vector<float> m_data;
    int m_capacity;
    std::atomic<std::uint64_t> m_write {0};
    std::atomic<std::uint64_t> m_read {0};
};

} // namespace audio
