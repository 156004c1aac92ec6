/*
 * Delays mixed sound by a queue of constant length: pull() hands out the oldest frames and mixes
 * as many new ones onto the end, while replace() overwrites the newest.
 */
#include "OfflineOutput.h"

#include <algorithm>

namespace audio {

OfflineOutput::OfflineOutput(int rate, MixProc mix, int queueFrames, int fixedFrames)
    : m_rate(rate), m_mix(std::move(mix)), m_queued(queueFrames), m_fixed(std::clamp(fixedFrames, 0, queueFrames)),
      m_buffer(size_t(queueFrames) * 4, 0.0f)
{
}

bool OfflineOutput::start()
{
    m_resting = false;
    return true;
}

void OfflineOutput::restIf(const std::function<bool()>& idle)
{
    std::lock_guard lock(m_mutex);
    if (!m_resting && idle())
        m_resting = true;
}

void OfflineOutput::replace(const float* frames, int count)
{
    count = std::min(count, m_queued);
    std::copy_n(frames, size_t(count) * 2, at(m_start + m_queued - count));
}

void OfflineOutput::pull(float* out, int frames)
{
    if (m_resting) {
        std::fill_n(out, size_t(frames) * 2, 0.0f);
        return;
    }
    // Without a queue the loop below would take 0 frames a turn and never finish.
    if (m_queued == 0)
        return m_mix(out, frames);
    while (frames > 0) {
        const int n = std::min(frames, m_queued);
        std::copy_n(at(m_start), size_t(n) * 2, out);
        m_start += n;
        // With 100 queued and pulls of 60, m_start reaches 120; 120 + 100 passes 200, so the 40
        // frames left move to the front before mixing.
        if (m_start + m_queued > 2 * m_queued) {
            std::copy_n(at(m_start), size_t(m_queued - n) * 2, at(0));
            m_start = 0;
        }
        m_mix(at(m_start + m_queued - n), n);
        out += size_t(n) * 2;
        frames -= n;
    }
}

} // namespace audio
