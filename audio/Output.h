#pragma once

#include <functional>
#include <memory>
#include <string>

namespace audio {

// Where mixed sound goes. The mix procedure fills interleaved stereo float frames; for a device it
// runs on the device's own thread.
class Output {
public:
    using MixProc = std::function<void(float* out, int frames)>;
    // Troubles that come while playing, not as the answer to a call (the server went away, an
    // underrun); called on the output's own thread.
    using Report = std::function<void(const std::string& trouble)>;
    virtual ~Output() = default;

    // What plays the sound, for the log.
    virtual std::string describe() const { return {}; }
    // The name desktop mixers show for what plays now (a track's title).
    virtual void setMediaName(const std::string& name) { (void)name; }

    virtual int rate() const = 0;
    // Frames mixed but not yet heard, subtracted from reported positions.
    virtual int latencyFrames() const = 0;
    // Keeps the mix procedure from running while held; held only briefly, never by the mix itself.
    virtual void lock() = 0;
    virtual void unlock() = 0;
    // True when mixing happens only when asked (render), with decoding done on the asking thread.
    virtual bool offline() const = 0;

    // An output may rest while nothing plays, so that an idle player costs the machine nothing.
    // With the lock held: makes sure the mix procedure runs again (opening the device, the only time
    // the lock is held for more than a moment, while nothing is being mixed). False when it cannot;
    // the reason is recorded (lastError).
    virtual bool ensureRunning() { return true; }
    // Lets the device go when idle(), asked with the lock held, says nothing is left to mix; the
    // next ensureRunning() takes it back. Call without the lock.
    virtual void restIf(const std::function<bool()>& idle) { (void)idle; }
};

class OutputLock {
public:
    explicit OutputLock(Output& output) : m_output(output) { m_output.lock(); }
    ~OutputLock() { m_output.unlock(); }
    OutputLock(const OutputLock&) = delete;
    OutputLock& operator=(const OutputLock&) = delete;

private:
    Output& m_output;
};

// The default sound device through SDL2 (32-bit float, stereo, the given rate, a buffer of about
// bufferMs). nullptr when no device can be opened. SDL's own variables choose the driver
// (SDL_AUDIODRIVER=dummy or disk with SDL_DISKAUDIOFILE).
std::unique_ptr<Output> openSdlOutput(int device, int rate, int bufferMs, Output::MixProc mix);

// The PulseAudio server, or PipeWire's PulseAudio server, with a server buffer of about bufferMs.
// nullptr when no server answers (none is started for it).
std::unique_ptr<Output> openPulseOutput(int rate, int bufferMs, Output::MixProc mix, Output::Report report);

// Renders only when asked, deterministically.
std::unique_ptr<Output> openOfflineOutput(int rate);

} // namespace audio
