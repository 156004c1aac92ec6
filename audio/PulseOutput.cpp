#include "Output.h"

#include "LastError.h"
#include "PulseApi.h"
#include "Types.h"


#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace audio {

namespace {

// libpulse is not built with ThreadSanitizer, so the main loop's lock, the hand-off between the
// engine's threads and the loop's, is invisible to it. It is told here: taking the lock acquires,
// letting it go releases, and so does each callback, which the loop's thread runs with the lock held.
void loopTaken([[maybe_unused]] const void* output)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void*>(output));
#endif
}
void loopLeft([[maybe_unused]] const void* output)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void*>(output));
#endif
}
// A callback's run on the loop's thread.
struct InLoop {
    explicit InLoop(const void* o) : output(o) { loopTaken(output); }
    ~InLoop() { loopLeft(output); }
    InLoop(const InLoop&) = delete;
    InLoop& operator=(const InLoop&) = delete;
    const void* output;
};

constexpr int kChannels = 2;
// How long a connection to the server may take before the server counts as not answering (a
// stopped server accepts the socket and then says nothing).
constexpr auto kConnectTimeout = std::chrono::seconds(2);
// After the server went away, a new connection is tried this often.
constexpr auto kReconnectEvery = std::chrono::seconds(1);
// Underruns are reported at most this often; the count says how many there were.
constexpr auto kUnderrunReportEvery = std::chrono::seconds(5);
// The server asks for sound in pieces of a quarter of a second: the output wakes four times a second.
constexpr int kRequestMs = 250;
// What is queued is taken back only this far ahead of what is heard: the server needs a moment to
// rewind, and the last moments before playback may already be on their way to the device.
constexpr int kRewriteMarginMs = 25;

std::string serverError(pa_context* context)
{
    return std::string("PulseAudio: ") + pulseApi().pa_strerror(context ? pulseApi().pa_context_errno(context) : PA_ERR_UNKNOWN);
}

// The sound server, through libpulse's threaded main loop. Its thread asks for sound as the server
// wants it and runs the mix procedure under the main loop's lock, which is also this output's lock.
//
// The server holds a long buffer and asks for more in large pieces, without being asked to lower its
// own latency to ours, so that playing costs few wake-ups. A change is heard at once all the same:
// what is queued and not yet heard is replaced with the change in it, at the same place in the
// server's queue (which the server answers with a rewind), and syncs are handed on when what set them
// off is heard, timed by the server's clock.
//
// The stream rests corked while nothing plays, so neither the player nor the server wakes for it. It is
// corked only once its clock runs: libpulse starts a stream's clock with the first timing report that
// shows it has played, and until then the clock runs on while the stream is corked, so the first
// uncork would leave it as far ahead of what the server has played as the stream had rested (PipeWire's
// server reports playing only a few milliseconds after an uncork, PulseAudio's at once); the queue
// would look nearly empty, and a change could replace only its last moments. A stream is therefore
// opened playing (silence, until something plays) and corked, if nothing wants it, once a report shows
// it has played.
//
// No call waits for the server with the lock held, or lets the lock go in its middle: a change that
// starts playing takes the lock once, uncorks and is made under it, so a rest cannot come in between.
//
// A server that goes away is reported, and connected to again in the background once one answers:
// what was playing plays on from what was last heard.
class PulseOutput : public Output, public ReplaceableQueue {
public:
    PulseOutput(int rate, int bufferMs, MixProc mix, HeardProc heard, DroppedProc dropped, Report report)
        : m_rate(rate), m_bufferMs(bufferMs), m_mix(std::move(mix)), m_heard(std::move(heard)),
          m_dropped(std::move(dropped)), m_report(std::move(report))
    {
    }

    ~PulseOutput() override
    {
        if (!m_loop)
            return;
        takeLoop();
        if (m_retry)
            m_api->time_free(m_retry);
        if (m_heardTimer)
            m_api->time_free(m_heardTimer);
        disconnect();
        leaveLoop();
        pulseApi().pa_threaded_mainloop_stop(m_loop);
        pulseApi().pa_threaded_mainloop_free(m_loop);
    }

    // The only wait for the server: at the start, before the engine takes any call.
    bool open()
    {
        m_loop = pulseApi().pa_threaded_mainloop_new();
        if (!m_loop)
            return refuse("PulseAudio: cannot start its main loop");
        // Named, as the engine's own threads are: the mix runs on it (top -H, a stack dump).
        pulseApi().pa_threaded_mainloop_set_name(m_loop, "tunsel-pulse");
        if (pulseApi().pa_threaded_mainloop_start(m_loop) < 0)
            return refuse("PulseAudio: cannot start its main loop");
        m_api = pulseApi().pa_threaded_mainloop_get_api(m_loop);
        takeLoop();
        bool connected = connect();
        // A server that took the connection and then said nothing (stopped, or busy) is there: this
        // output waits for it in the background rather than leaving it for a driver that would wait
        // for it with the whole program.
        if (!connected && m_answerless) {
            m_description = "PulseAudio server, not answering yet";
            if (m_report)
                m_report("the sound server took the connection but did not answer; connecting again until it does");
            m_lost = true;
            retryLater();
            connected = true;
        }
        leaveLoop();
        return connected;
    }

    // The main loop's thread rewrites it as a connection is made.
    std::string describe() const override
    {
        takeLoop();
        std::string description = m_description;
        leaveLoop();
        return description;
    }

    int rate() const override { return m_rate; }

    // What the server says is queued and not yet heard, with its own clock between its reports. While
    // its last report says the stream is not playing (corked, or not started again since), nothing has
    // been heard since that report, which then says it all: libpulse's clock stands where it stood at
    // the cork, and for a stream corked moments after it opened that can be seconds past what the server
    // played, so that most of the queue would look heard and could not be replaced.
    int latencyFrames() const override
    {
        if (!ready())
            return 0;
        pa_usec_t latency = 0;
        int negative = 0;
        const pa_timing_info* timing = pulseApi().pa_stream_get_timing_info(m_stream);
        if (timing && !timing->playing && !timing->write_index_corrupt && !timing->read_index_corrupt) {
            const std::int64_t queued = std::max<std::int64_t>(0, timing->write_index - timing->read_index);
            latency = pulseApi().pa_bytes_to_usec(std::uint64_t(queued), pulseApi().pa_stream_get_sample_spec(m_stream)) + timing->sink_usec;
        } else if (pulseApi().pa_stream_get_latency(m_stream, &latency, &negative) < 0 || negative) {
            return 0;
        }
        const int frames = int(latency * pa_usec_t(m_rate) / PA_USEC_PER_SEC);
        m_lastLatency = frames;
        m_lastLatencyAt = std::chrono::steady_clock::now();
        return frames;
    }

    ReplaceableQueue* replaceableQueue() override { return this; }
    // The whole buffer and the server's own latency behind it.
    int replaceableAtMost() const override { return int(std::int64_t(2) * m_bufferMs * m_rate / 1000); }
    int askedAtOnceAtMost() const override { return int(std::int64_t(m_bufferMs) * m_rate / 1000); }
    int replaceableFrames() const override
    {
        return std::max(0, latencyFrames() - kRewriteMarginMs * m_rate / 1000);
    }

    void replace(const float* frames, int count) override
    {
        if (count <= 0)
            return;
        // Back over the last frames written; the server rewinds what of them it already took.
        if (!ready()
            || pulseApi().pa_stream_write(m_stream, frames, size_t(count) * kBytesPerFrame, nullptr,
                               -std::int64_t(count) * kBytesPerFrame, PA_SEEK_RELATIVE) < 0)
            writeFailed();
        timeHeard();
    }

    void lock() override { takeLoop(); }
    void unlock() override { leaveLoop(); }

    // With the lock held, never letting it go. While no server answers, the play is taken and sounds
    // once one does.
    bool start() override
    {
        m_wanted = true;
        if (ready() && m_corked) {
            drop(pulseApi().pa_stream_cork(m_stream, 0, nullptr, nullptr));
            m_corked = false;
        }
        return true;
    }

    void restIf(const std::function<bool()>& idle) override
    {
        lock();
        if (idle()) {
            m_wanted = false;
            corkIfUnwanted();
        }
        unlock();
    }

    void setMediaName(const std::string& name) override
    {
        lock();
        if (ready()) {
            pa_proplist* props = pulseApi().pa_proplist_new();
            pulseApi().pa_proplist_sets(props, PA_PROP_MEDIA_NAME, name.c_str());
            drop(pulseApi().pa_stream_proplist_update(m_stream, PA_UPDATE_REPLACE, props, nullptr, nullptr));
            pulseApi().pa_proplist_free(props);
        }
        unlock();
    }

private:
    void takeLoop() const
    {
        pulseApi().pa_threaded_mainloop_lock(m_loop);
        loopTaken(this);
    }
    void leaveLoop() const
    {
        loopLeft(this);
        pulseApi().pa_threaded_mainloop_unlock(m_loop);
    }

    // With the lock held: corks a stream nothing wants, once its clock runs.
    void corkIfUnwanted()
    {
        if (m_wanted || !m_clockRuns || m_corked || !ready())
            return;
        drop(pulseApi().pa_stream_cork(m_stream, 1, nullptr, nullptr));
        m_corked = true;
    }

    static void drop(pa_operation* operation)
    {
        if (operation)
            pulseApi().pa_operation_unref(operation);
    }

    bool ready() const
    {
        return m_context && pulseApi().pa_context_get_state(m_context) == PA_CONTEXT_READY && m_stream
               && pulseApi().pa_stream_get_state(m_stream) == PA_STREAM_READY;
    }

    // With the lock held, at the start only: connects to the default server, never starting one, and
    // opens a playback stream on it, waiting (the lock let go meanwhile) until it is ready or the
    // connect time has passed; false with the reason when it cannot.
    bool connect()
    {
        m_connecting = true;
        const bool started = startConnecting();
        const auto deadline = std::chrono::steady_clock::now() + kConnectTimeout;
        pa_time_event* timer = m_api->time_new(
            m_api, nullptr, [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* loop) {
                pulseApi().pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
            },
            m_loop);
        const auto settled = [this] {
            return ready() || !PA_CONTEXT_IS_GOOD(pulseApi().pa_context_get_state(m_context))
                   || (m_stream && !PA_STREAM_IS_GOOD(pulseApi().pa_stream_get_state(m_stream)));
        };
        bool answered = false;
        while (started && !(answered = settled()) && std::chrono::steady_clock::now() < deadline) {
            struct timeval tv;
            pulseApi().pa_gettimeofday(&tv);
            pulseApi().pa_timeval_add(&tv, 100 * PA_USEC_PER_MSEC);
            m_api->time_restart(timer, &tv);
            loopLeft(this); // the wait lets the lock go meanwhile
            pulseApi().pa_threaded_mainloop_wait(m_loop);
            loopTaken(this);
        }
        m_api->time_free(timer);
        m_connecting = false;
        if (ready())
            return true;
        if (!started)
            return false; // the reason is recorded
        m_answerless = !answered;
        return refuse(answered ? serverError(m_context) : "PulseAudio: the server did not answer");
    }

    // With the lock held, without waiting: the context's and the stream's state callbacks go on.
    bool startConnecting()
    {
        pa_proplist* props = pulseApi().pa_proplist_new();
        pulseApi().pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Tunsel");
        pulseApi().pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "tunsel");
        pulseApi().pa_proplist_sets(props, PA_PROP_APPLICATION_ICON_NAME, "tunsel");
        pulseApi().pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "music");
        m_context = pulseApi().pa_context_new_with_proplist(m_api, "Tunsel", props);
        pulseApi().pa_proplist_free(props);
        if (!m_context)
            return refuse("PulseAudio: cannot create a context");
        pulseApi().pa_context_set_state_callback(m_context, &PulseOutput::contextState, this);
        if (pulseApi().pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return refuse(serverError(m_context));
        return true;
    }

    // With the lock held, once the context is ready.
    bool openStream()
    {
        const pa_sample_spec spec {PA_SAMPLE_FLOAT32NE, uint32_t(m_rate), kChannels};
        pa_channel_map map;
        pulseApi().pa_channel_map_init_stereo(&map);
        m_stream = pulseApi().pa_stream_new(m_context, "Music", &spec, &map);
        if (!m_stream)
            return refuse(serverError(m_context));
        pulseApi().pa_stream_set_state_callback(m_stream, &PulseOutput::streamState, this);
        pulseApi().pa_stream_set_write_callback(m_stream, &PulseOutput::write, this);
        pulseApi().pa_stream_set_latency_update_callback(m_stream, &PulseOutput::timingReported, this);
        pulseApi().pa_stream_set_underflow_callback(m_stream, &PulseOutput::underflow, this);
        const auto bytesOf = [&](int ms) { return uint32_t(pulseApi().pa_usec_to_bytes(pa_usec_t(ms) * PA_USEC_PER_MSEC, &spec)); };
        pa_buffer_attr attr;
        attr.maxlength = uint32_t(-1);
        attr.tlength = bytesOf(m_bufferMs);
        attr.minreq = bytesOf(std::min(kRequestMs, m_bufferMs / 4));
        // Playback starts (and after an underrun, goes on from where it was) once a request's worth is
        // queued, not a whole buffer's: the server would otherwise wait for more than it asks for.
        attr.prebuf = attr.minreq;
        attr.fragsize = uint32_t(-1);
        // The server's latency is left as it sets it: it rewinds for a change. Not started corked (see
        // the class's note).
        const auto flags = pa_stream_flags_t(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
        m_corked = false;
        m_clockRuns = false;
        if (pulseApi().pa_stream_connect_playback(m_stream, nullptr, &attr, flags, nullptr, nullptr) < 0)
            return refuse(serverError(m_context));
        return true;
    }

    // With the lock held, once the stream is ready.
    void streamReady()
    {
        m_writeFailed = false;
        // A connection still under way from before the retry was set (a server that answered late)
        // is as good as the retry's own: the retry would only drop what this one has queued.
        if (m_retry)
            m_api->time_restart(m_retry, nullptr);
        const char* server = pulseApi().pa_context_get_server(m_context);
        m_description = std::string("PulseAudio server ") + (server ? server : "(default)") + ", protocol "
                        + std::to_string(pulseApi().pa_context_get_server_protocol_version(m_context));
        if (m_lost) {
            m_lost = false;
            if (m_report)
                m_report("connected to the sound server again");
        }
    }

    // With the lock held.
    void disconnect()
    {
        if (m_stream) {
            pulseApi().pa_stream_set_state_callback(m_stream, nullptr, nullptr);
            pulseApi().pa_stream_set_write_callback(m_stream, nullptr, nullptr);
            pulseApi().pa_stream_set_latency_update_callback(m_stream, nullptr, nullptr);
            pulseApi().pa_stream_set_underflow_callback(m_stream, nullptr, nullptr);
            if (PA_STREAM_IS_GOOD(pulseApi().pa_stream_get_state(m_stream)))
                pulseApi().pa_stream_disconnect(m_stream);
            pulseApi().pa_stream_unref(m_stream);
            m_stream = nullptr;
        }
        if (m_context) {
            pulseApi().pa_context_set_state_callback(m_context, nullptr, nullptr);
            pulseApi().pa_context_disconnect(m_context);
            pulseApi().pa_context_unref(m_context);
            m_context = nullptr;
        }
        m_corked = false;
        m_clockRuns = false;
    }

    // On the main loop's thread, with the lock held.
    static void contextState(pa_context* context, void* user)
    {
        auto* self = static_cast<PulseOutput*>(user);
        const InLoop held(self);
        const pa_context_state_t state = pulseApi().pa_context_get_state(context);
        if (state == PA_CONTEXT_READY && !self->m_stream && !self->openStream())
            self->failed(lastError());
        else if (!PA_CONTEXT_IS_GOOD(state))
            self->failed(serverError(context));
        pulseApi().pa_threaded_mainloop_signal(self->m_loop, 0);
    }

    static void streamState(pa_stream* stream, void* user)
    {
        auto* self = static_cast<PulseOutput*>(user);
        const InLoop held(self);
        const pa_stream_state_t state = pulseApi().pa_stream_get_state(stream);
        if (state == PA_STREAM_READY)
            self->streamReady();
        else if (!PA_STREAM_IS_GOOD(state))
            self->failed(serverError(self->m_context));
        pulseApi().pa_threaded_mainloop_signal(self->m_loop, 0);
    }

    // A timing report came. The first that shows the server has played more than its own latency starts
    // libpulse's clock for the stream: from then on it may rest.
    static void timingReported(pa_stream* stream, void* user)
    {
        auto* self = static_cast<PulseOutput*>(user);
        const InLoop held(self);
        if (self->m_clockRuns)
            return;
        const pa_timing_info* t = pulseApi().pa_stream_get_timing_info(stream);
        if (!t || !t->playing || t->read_index_corrupt || t->read_index <= 0
            || pulseApi().pa_bytes_to_usec(std::uint64_t(t->read_index), pulseApi().pa_stream_get_sample_spec(stream)) <= t->sink_usec)
            return;
        self->m_clockRuns = true;
        self->corkIfUnwanted();
    }

    // The connection failed or ended. A connect that waits for its answer says why itself; otherwise
    // the loss is reported once, what the server had queued and not yet played is given up, so the
    // mix goes back to what was last heard, and a new connection is tried until a server answers.
    void failed(const std::string& why)
    {
        if (m_connecting)
            return;
        if (!m_lost) {
            m_lost = true;
            if (m_report)
                m_report("the sound server went away (" + why + "); connecting again once a server answers");
            m_dropped(unheardAtLoss());
        }
        retryLater();
    }

    // What was queued and not yet heard when the server went away: as much as the server last said,
    // less what has played since.
    int unheardAtLoss() const
    {
        const auto since = std::chrono::steady_clock::now() - m_lastLatencyAt;
        const auto played = std::chrono::duration_cast<std::chrono::microseconds>(since).count() * m_rate / 1'000'000;
        return int(std::max<std::int64_t>(0, m_lastLatency - played));
    }

    void retryLater()
    {
        if (!m_retry)
            m_retry = m_api->time_new(m_api, nullptr, &PulseOutput::retry, this);
        struct timeval tv;
        pulseApi().pa_gettimeofday(&tv);
        pulseApi().pa_timeval_add(&tv, pa_usec_t(std::chrono::microseconds(kReconnectEvery).count()));
        m_api->time_restart(m_retry, &tv);
    }

    static void retry(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* user)
    {
        auto* self = static_cast<PulseOutput*>(user);
        const InLoop held(self);
        self->disconnect();
        if (!self->startConnecting())
            self->failed(lastError());
    }

    static void write(pa_stream* stream, size_t bytes, void* user)
    {
        auto* self = static_cast<PulseOutput*>(user);
        const InLoop held(self);
        while (bytes >= size_t(kBytesPerFrame)) {
            void* data = nullptr;
            size_t size = bytes;
            if (pulseApi().pa_stream_begin_write(stream, &data, &size) < 0 || !data)
                return self->writeFailed();
            size = std::min(size, bytes) / kBytesPerFrame * kBytesPerFrame;
            self->m_mix(static_cast<float*>(data), int(size / kBytesPerFrame));
            if (pulseApi().pa_stream_write(stream, data, size, nullptr, 0, PA_SEEK_RELATIVE) < 0)
                return self->writeFailed();
            bytes -= size;
        }
        self->timeHeard();
    }

    // With the lock held: hands on the syncs heard by now, and wakes again when the next one is.
    void timeHeard()
    {
        const int next = m_heard();
        if (!m_heardTimer)
            m_heardTimer = m_api->time_new(m_api, nullptr, &PulseOutput::heardTime, this);
        if (next < 0)
            return m_api->time_restart(m_heardTimer, nullptr);
        struct timeval tv;
        pulseApi().pa_gettimeofday(&tv);
        pulseApi().pa_timeval_add(&tv, pa_usec_t(next) * PA_USEC_PER_SEC / pa_usec_t(m_rate) + PA_USEC_PER_MSEC);
        m_api->time_restart(m_heardTimer, &tv);
    }

    static void heardTime(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* user)
    {
        const InLoop held(user);
        static_cast<PulseOutput*>(user)->timeHeard();
    }

    // Said once a connection: a stream that cannot take sound fails, and its state says so next.
    void writeFailed()
    {
        if (m_writeFailed)
            return;
        m_writeFailed = true;
        if (m_report)
            m_report("cannot hand sound to the server (" + serverError(m_context) + ")");
    }

    static void underflow(pa_stream*, void* user)
    {
        auto* self = static_cast<PulseOutput*>(user);
        const InLoop held(self);
        ++self->m_underruns;
        const auto now = std::chrono::steady_clock::now();
        if (self->m_report && now - self->m_lastUnderrunReport >= kUnderrunReportEvery) {
            self->m_report("underrun: the sound server ran out of sound " + std::to_string(self->m_underruns)
                           + " time(s) so far; playback goes on where it was");
            self->m_lastUnderrunReport = now;
        }
    }

    const int m_rate;
    const int m_bufferMs;
    MixProc m_mix;
    HeardProc m_heard;
    DroppedProc m_dropped;
    Report m_report;
    pa_threaded_mainloop* m_loop = nullptr;
    pa_mainloop_api* m_api = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    bool m_corked = false;      // the server's stream is corked
    bool m_clockRuns = false;   // libpulse's clock for the stream runs: it may be corked
    bool m_wanted = false;      // the engine wants sound: between start() and a rest
    bool m_lost = false;        // the server went away; connecting again in the background
    bool m_connecting = false;  // the connect at the start, which waits for its answer, is under way
    bool m_answerless = false;  // that connect reached a server that did not answer in time
    bool m_writeFailed = false; // said once a connection: sound could not be handed to the server
    // What the server last said was queued and not yet heard, and when.
    mutable int m_lastLatency = 0;
    mutable std::chrono::steady_clock::time_point m_lastLatencyAt {};
    pa_time_event* m_retry = nullptr;
    pa_time_event* m_heardTimer = nullptr;
    long long m_underruns = 0;
    std::chrono::steady_clock::time_point m_lastUnderrunReport {};
    std::string m_description;
};

} // namespace

std::unique_ptr<Output> openPulseOutput(int rate, int bufferMs, Output::MixProc mix, ReplaceableQueue::HeardProc heard,
                                        ReplaceableQueue::DroppedProc dropped, Output::Report report)
{
    if (!pulseLibrary().ok) {
        refuse("PulseAudio: " + pulseLibrary().why);
        return nullptr;
    }
    auto output = std::make_unique<PulseOutput>(rate, bufferMs, std::move(mix), std::move(heard), std::move(dropped),
                                                std::move(report));
    if (!output->open())
        return nullptr;
    return output;
}

} // namespace audio
