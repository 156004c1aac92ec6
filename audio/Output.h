#pragma once

#include <functional>
#include <memory>
#include <string>

namespace audio {

class ReplaceableQueue;

// Where mixed sound goes: a device, or a sound server. Whatever it is, it meets this small contract; an
// output that can replace what it queued meets ReplaceableQueue as well.
//
// It is given a mix procedure when it is opened, and calls it (on its own thread, for a device) to fill
// interleaved stereo float frames, with its lock held.
class Output {
public:
    using MixProc = std::function<void(float* out, int frames)>;
    // Troubles that come while playing, not as the answer to a call (the server went away, an
    // underrun); called on the output's own thread.
    using Report = std::function<void(const std::string& trouble)>;
    virtual ~Output() = default;

    // What plays the sound, for the log.
    virtual std::string describe() const = 0;
    // The name desktop mixers show for what plays now (a track's title).
    virtual void setMediaName(const std::string& name) { (void)name; }
    virtual int rate() const = 0;

    // Keeps the mix procedure from running while held; held only briefly, never by the mix itself.
    virtual void lock() = 0;
    virtual void unlock() = 0;

    // With the lock held, and never letting it go: frames mixed but not yet heard.
    virtual int latencyFrames() const = 0;
    // With the lock held, and never letting it go: makes sure the mix procedure runs (an output may
    // rest while nothing plays, so that an idle player costs the machine nothing). False when it cannot;
    // the reason is recorded (lastError).
    virtual bool start() = 0;
    // Lets the device go, or the server's stream rest, when idle(), asked with the lock held, says
    // nothing is left to mix; the next start() takes it back. Called without the lock.
    virtual void restIf(const std::function<bool()>& idle) = 0;

    // The optional contract; nullptr when the output cannot replace what it queued.
    virtual ReplaceableQueue* replaceableQueue() { return nullptr; }
};

// An output that queues far more than a device buffer (a sound server's seconds) and can replace what it
// queued and has not yet played, so that a change is heard at once all the same. Such an output also
// hands on the syncs when they are heard (the engine gives it a heard procedure for that), and tells the
// engine when it lost what it queued (the server went away).
class ReplaceableQueue {
public:
    // Hands on the syncs whose moment has been heard, with the lock held; returns how many frames from
    // now the next one is heard, or -1 when none waits.
    using HeardProc = std::function<int()>;
    // The last frames it was given are lost without having been played; with the lock held.
    using DroppedProc = std::function<void(int frames)>;
    virtual ~ReplaceableQueue() = default;

    // The most frames it will ever offer to replace.
    virtual int replaceableAtMost() const = 0;
    // With the lock held: how many of the last frames it queued it can still replace now.
    virtual int replaceableFrames() const = 0;
    // With the lock held: plays frames (count of them, ready mixed) in place of the last count it queued.
    virtual void replace(const float* frames, int count) = 0;
    // The most frames the mix may be asked for at once (a server asks for its whole queue when its
    // stream starts or comes back): decoding keeps that much more in hand.
    virtual int askedAtOnceAtMost() const = 0;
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
// nullptr when no server answers (none is started for it). It replaces queued sound for a change (the
// server rewinds), calls heard at the moment each sync is heard, and dropped when what it queued is lost.
std::unique_ptr<Output> openPulseOutput(int rate, int bufferMs, Output::MixProc mix, ReplaceableQueue::HeardProc heard,
                                        ReplaceableQueue::DroppedProc dropped, Output::Report report);

} // namespace audio
