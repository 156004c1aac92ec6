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
    // Hands on the syncs whose moment has been heard, with the lock held; returns how many frames
    // from now the next one is heard, or -1 when none waits.
    using HeardProc = std::function<int()>;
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

    // An output that queues much (a sound server's long buffer) may take back what it has queued and
    // not yet played, so that a change is heard at once. With the lock held:
    // - the most frames it will ever offer to take back (0: it takes nothing back);
    virtual int rewritableFramesAtMost() const { return 0; }
    // - how many frames at the end of its queue it can take back now;
    virtual int rewritableFrames() const { return 0; }
    // - takes back the last frames it queued and queues what the mix procedure makes in their place.
    virtual void rewrite(int frames) { (void)frames; }
    // The most frames the mix procedure may be asked for at once beyond a device's buffer (a sound
    // server asks for its whole buffer when its stream starts or comes back): decoding keeps that much
    // more in hand, so that such a request finds sound, not silence.
    virtual int askedAtOnceAtMost() const { return 0; }
    // Whether it calls the heard procedure itself at the moments syncs are heard (else the mix hands
    // on every sync as soon as it is mixed).
    virtual bool timesSyncs() const { return false; }

    // Offline outputs: what is heard over the next frames, mixing as needed (with the lock held).
    virtual void pull(float* out, int frames) { (void)out, (void)frames; }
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
// It takes back queued sound for a change (the server rewinds), and calls heard at the moment each
// sync is heard.
std::unique_ptr<Output> openPulseOutput(int rate, int bufferMs, Output::MixProc mix, Output::HeardProc heard,
                                        Output::Report report);

// Renders only when asked, deterministically. With queueFrames, it stands for a sound server that
// holds that much sound before it is heard (starting with as much silence), and takes back all of it
// but what is heard next.
std::unique_ptr<Output> openOfflineOutput(int rate, Output::MixProc mix, int queueFrames = 0);

} // namespace audio
