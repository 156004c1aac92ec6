#pragma once

#include "Types.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace audio {

class Decoder;
class MixHistory;
class Move;
class OfflineOutput;
class Output;
class ReplaceableQueue;
class Remix;
class Stream;
class SyncThread;

// The audio engine: streams decoded from files, mixed to one output with per-stream volume, volume
// slides, effects and syncs.
//
// Threads. Every public function may be called from any thread except the output's own (the
// device's callback), including from inside a sync procedure, unless its note says otherwise.
// Calls never wait for a sync procedure to return, so a procedure may block on a thread that is
// itself calling the engine (the player's end procedure waits for its user-interface thread, which
// then frees the stream). Every call on a handle that is 0, freed or unknown is refused without effect.
// A refusal records its reason for the calling thread: audio::lastError() (LastError.h).
//
// Locks, always taken in this order and never the other way: a stream's decode mutex, the change
// mutex (one change is made at a time), the output's lock. The handle tables' mutex (m_mutex) is taken
// with none of them held, or innermost. No thread holds two decode mutexes. The output's lock is held
// only for moments: no file is read, nothing decoded and nothing mixed again under it, and it is never
// let go and taken back in the middle of a change (the one slow thing done under it is opening a
// rested SDL device, while nothing is being mixed). The output's callback takes none of the others;
// the sync thread only through the public calls its procedures make.
//
// Positions and lengths are bytes of the stream's decoded form: stereo 32-bit float frames at the
// file's own rate (8 bytes a frame), and report what is being heard.
class Engine {
public:
    // 2048 frames at 44100 Hz. The sound server is asked for about one device buffer of latency and
    // wakes about four times per buffer: at 10 ms it, and the output's thread, woke over a thousand
    // times a second. At 46 ms a change of volume, a Pause or a Stop is still heard within 100 ms.
    static constexpr int kDefaultBufferMs = 46;

    // On a sound server (PulseAudio, or PipeWire's PulseAudio server) the server's stream holds about
    // this much, asked for a quarter of a second at a time: playing wakes the player four times a
    // second. A change is heard at once all the same: what is queued is written again with it.
    static constexpr int kServerBufferMs = 2000;

    // The default device (-1) or device number n, at rate Hz, with a device buffer of about bufferMs.
    // nullptr when no device can be opened. The device is let go (on a sound server: the stream
    // corked) while nothing has played for a few seconds, and taken back by the next play.
    //
    // The default device is the sound server when one answers, else SDL's; TUNSEL_AUDIO=pulse or
    // TUNSEL_AUDIO=sdl chooses, and a driver chosen for SDL (SDL_AUDIODRIVER) chooses SDL.
    // outputChoice() says which and why. report hears of troubles while playing, on the output's thread.
    static std::unique_ptr<Engine> open(int device, int rate, int bufferMs = kDefaultBufferMs,
                                        std::function<void(const std::string&)> report = {});
    const std::string& outputChoice() const { return m_outputChoice; }
    // The name desktop mixers show for what plays (a track's title).
    void setMediaName(const std::string& name);
    // An engine that mixes only when render() is called, decoding on the calling thread: the same
    // results every run, for tests and measurements.
    // With queueFrames, the output stands for a sound server that holds that much before it is heard
    // and takes back what it holds for a change, as a server that rewinds does: all of it but its first
    // fixedFrames, which are as good as heard (on their way to the device).
    static std::unique_ptr<Engine> openOffline(int rate, int queueFrames = 0, int fixedFrames = 0);

    // Refuses every call from then on, waits for a running sync procedure to return (one blocked on
    // the destroying thread must be let go first), stops the output and releases every stream. Must
    // not be called from a sync procedure.
    ~Engine();

    int rate() const { return m_rate; }
    // Frames mixed but not yet heard: the device's buffer (0 offline).
    int outputLatencyFrames() const;

    // Any Unicode path; the format is chosen by content. 0 when the file is missing, unreadable or
    // not playable. The stream starts stopped at volume 1. Reads the file: not a call for the output's
    // own thread, and it takes no lock while reading.
    Handle createStream(const std::filesystem::path& path);
    // A stream from a decoder of the caller's own (any source of frames), played as a file's would be.
    Handle createStream(std::unique_ptr<Decoder> decoder);
    bool freeStream(Handle stream);

    // Plays on from the current position; restart (or a stream that played to its end) starts over.
    // Takes the device back if it rested; false (and the reason) when it cannot.
    bool play(Handle stream, bool restart = false);
    bool pause(Handle stream); // keeps the position
    bool stop(Handle stream);
    Activity activity(Handle stream) const;

    // -1 for a refused handle.
    std::int64_t length(Handle stream) const;
    std::int64_t position(Handle stream) const;
    // Sample-accurate; refused beyond the end. The length itself ends the track as playing to it
    // would. A position the decoder refuses leaves the stream playing where it was.
    bool setPosition(Handle stream, std::int64_t bytes);
    double bytesToSeconds(Handle stream, std::int64_t bytes) const;
    std::int64_t secondsToBytes(Handle stream, double seconds) const;

    // Volume 0..1, applied per sample. A direct set ends a running slide.
    bool setVolume(Handle stream, float volume);
    // Returns at once; the volume then moves linearly to target over ms of output.
    bool slideVolume(Handle stream, float target, int ms);
    float volume(Handle stream) const; // -1 for a refused handle

    // A position sync fires each time playback crosses bytes (again after a seek back); an end sync
    // once each time the last frame has been played, when the stream already reads as stopped.
    // Procedures run on the sync thread, in order. 0 when refused.
    //
    // A position sync's data is the stream's move count (moves()) when playback crossed bytes. One whose
    // stream has moved since (a seek, a start over) before it is heard does not fire: what it was set
    // for has been replaced by what the move plays. A procedure that runs while a call moves the stream
    // can tell the same by comparing moves() with its data, under a lock of its own that the moving call
    // holds too.
    Handle setSync(Handle stream, SyncType type, std::int64_t bytes, SyncProc proc, void* user);
    // How many times the stream has moved: setPosition, and play from the start. 0 for a refused handle.
    std::uint32_t moves(Handle stream) const;

    // A peaking-EQ band (kParamEqEffect) on the stream, run before the volume; higher priority first.
    Handle addEffect(Handle stream, int type, int priority);
    bool removeEffect(Handle fx);
    // Refused (and the band unchanged) for values the filter cannot honour.
    bool setEffectParameters(Handle fx, const ParamEq& parameters);
    bool effectParameters(Handle fx, ParamEq& parameters) const;

    // Offline engines only: mixes frames stereo frames into out (interleaved floats). Call from one
    // thread at a time.
    void render(float* out, int frames);
    // Lets the output rest now, unless something plays or a change is being made; the next play takes it
    // back. An engine does this by itself once nothing has played for a few seconds; an offline engine
    // only when asked.
    void restIfIdle();

private:
    explicit Engine(int rate);
    void startOutput(std::unique_ptr<Output> output);
    // The output's mix procedure.
    void mix(float* out, int frames);
    // With the output's lock held: hands on the syncs heard so far; frames until the next, or -1.
    int deliverHeard();
    // With the output's lock held: how many frames at the end of the output's queue it can replace now.
    int replaceable() const;
    // With the output's lock held: the output frame heard now, what is mixed less what the output
    // holds. Never before one it said before: a sound server that comes back counts its sink's latency
    // in what it holds until its clock runs again, and the time shown would step back meanwhile.
    std::int64_t heardFrame() const;
    // Makes a change to a stream's mix side so that it is heard at once, with the change mutex held:
    // change(StreamMix&) is made where the output can still replace what it queued, and what was mixed
    // from there is mixed again off the output's lock and then swapped in. move: the caller's own move
    // under way (a seek, a start over), which the change restarts the stream at and completes, whether
    // or not it returns true. startsSound: the change makes the stream heard, and the output is started
    // for it. For a move or startsSound the caller holds the stream's decode mutex: what the change
    // makes it play is decoded first. False when the output cannot be started (the change is not made).
    template <typename Change>
    bool changeHeard(Stream& stream, Move* move, bool startsSound, Change&& change);
    // Takes the change mutex and makes change heard on a stream; false for a refused handle.
    template <typename Change>
    bool changeMixSide(Handle stream, Change&& change);
    void decodeLoop();
    void wakeDecoder();
    bool idle() const; // with the output's lock held
    std::shared_ptr<Stream> find(Handle stream) const;
    std::shared_ptr<Stream> ownerOf(Handle fx) const;
    Handle newHandle();

    const int m_rate;
    std::string m_outputChoice;
    std::unique_ptr<SyncThread> m_syncs;
    std::unique_ptr<Output> m_output;
    ReplaceableQueue* m_queue = nullptr; // the output's, when it can replace what it queued
    OfflineOutput* m_offline = nullptr;  // the output, when it renders only when asked
    std::unique_ptr<MixHistory> m_history; // under the output's lock
    mutable std::int64_t m_heardFrame = 0; // under the output's lock: heardFrame()

    mutable std::mutex m_mutex; // the handle tables and m_stopping
    std::unordered_map<Handle, std::shared_ptr<Stream>> m_streams;
    std::unordered_map<Handle, Handle> m_effectOwner; // effect -> stream
    std::uint32_t m_lastHandle = 0;

    std::mutex m_changeMutex;
    // Where a change is mixed again off the output's lock, with the change mutex held.
    std::unique_ptr<Remix> m_remix;
    // Changes between their start and their end: the output does not rest meanwhile.
    std::atomic<int> m_changesUnderWay {0};
    // Decoded frames the decode thread keeps in hand, and those a stream has when it is created or
    // moved; both cover what the output may ask for at once. A stream's ring holds what it keeps in
    // hand, what a take-back may read again, and a little more. Set once the output is open.
    int m_aheadFrames = 0;
    int m_primeFrames = 0;
    int m_ringFrames = 0;

    std::thread m_decodeThread;
    std::condition_variable m_decodeWake;
    bool m_stopping = false; // under m_mutex
    std::uint64_t m_decodeWakes = 0; // under m_mutex: counts the calls that want a decode pass
};

} // namespace audio
