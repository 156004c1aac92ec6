#pragma once

#include "Output.h"

#include <mutex>
#include <vector>

namespace audio {

// Mixes only when asked (pull), on the asking thread: the same results every run, for tests and
// measurements. With queueFrames, it stands for a sound server: it holds that much before it is heard
// (starting with as much silence), can replace all of it but the first fixedFrames (on their way to the
// device), and has syncs handed on when they are heard. Resting, it plays silence and keeps what it
// holds, as a corked stream does, until started again.
class OfflineOutput : public Output, public ReplaceableQueue {
public:
    OfflineOutput(int rate, MixProc mix, int queueFrames, int fixedFrames = 0);

    std::string describe() const override { return "offline"; }
    int rate() const override { return m_rate; }
    void lock() override { m_mutex.lock(); }
    void unlock() override { m_mutex.unlock(); }
    int latencyFrames() const override { return m_queued; }
    bool start() override;
    void restIf(const std::function<bool()>& idle) override;
    ReplaceableQueue* replaceableQueue() override { return m_queued > 0 ? this : nullptr; }

    int replaceableAtMost() const override { return m_queued - m_fixed; }
    int replaceableFrames() const override { return m_queued - m_fixed; }
    void replace(const float* frames, int count) override;
    int askedAtOnceAtMost() const override { return 0; }

    // With the lock held: what is heard over the next frames, mixing as much onto the queue's end.
    void pull(float* out, int frames);

private:
    float* at(int frame) { return m_buffer.data() + size_t(frame) * 2; }

    int m_rate;
    MixProc m_mix;
    const int m_queued;
    const int m_fixed;
    bool m_resting = false;
    // The queue lives in a buffer twice its length and is moved back to the buffer's start only when
    // it reaches the end.
    std::vector<float> m_buffer;
    int m_start = 0;
    std::mutex m_mutex;
};

} // namespace audio
