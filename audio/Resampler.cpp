/*
 * Converts interleaved stereo floats from one rate to another through a single soxr stream, whose
 * history carries over between process() calls. A constructor that fails leaves the handle null
 * and the reason in m_error; process() then returns -1 and reset() does nothing.
 */
#include "Resampler.h"

#include "SoxrApi.h"

namespace audio {

Resampler::Resampler(double inRate, double outRate)
{
    if (!soxrLibrary().ok) {
        m_error = soxrLibrary().why;
        return;
    }
    soxr_error_t error = nullptr;
    const soxr_io_spec_t io = soxrApi().soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxrApi().soxr_quality_spec(SOXR_HQ, 0);
    soxr* created = soxrApi().soxr_create(inRate, outRate, 2, &error, &io, &quality, nullptr);
    if (error) {
        m_error = error;
        if (created)
            soxrApi().soxr_delete(created);
        return;
    }
    m_soxr = created;
}

Resampler::~Resampler()
{
    if (m_soxr)
        soxrApi().soxr_delete(m_soxr);
}

int Resampler::process(const float* in, int inFrames, int& consumed, float* out, int outCapacity)
{
    consumed = 0;
    if (!m_soxr)
        return -1;
    size_t used = 0;
    size_t written = 0;
    // At a flush in is null, so used is not handed over and stays 0, and consumed with it.
    if (soxr_error_t error =
            soxrApi().soxr_process(m_soxr, in, size_t(inFrames), in ? &used : nullptr, out, size_t(outCapacity), &written)) {
        m_error = error;
        return -1;
    }
    consumed = int(used);
    return int(written);
}

void Resampler::reset()
{
    if (m_soxr)
        soxrApi().soxr_clear(m_soxr);
}

} // namespace audio
