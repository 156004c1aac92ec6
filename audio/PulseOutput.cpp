#include "Output.h"

#include "LastError.h"

#include <pulse/pulseaudio.h>

#include <chrono>
#include <cstring>
#include <string>

namespace audio {

namespace {

constexpr int kChannels = 2;
constexpr int kBytesPerFrame = kChannels * int(sizeof(float));
// How long a connection to the server may take before the server counts as not answering (a
// stopped server accepts the socket and then says nothing).
constexpr auto kConnectTimeout = std::chrono::seconds(2);
// Underruns are reported at most this often; the count says how many there were.
constexpr auto kUnderrunReportEvery = std::chrono::seconds(5);

std::string serverError(pa_context* context)
{
    return std::string("PulseAudio: ") + pa_strerror(context ? pa_context_errno(context) : PA_ERR_UNKNOWN);
}

// The sound server, through libpulse's threaded main loop. Its thread asks for sound as the server
// wants it and runs the mix procedure under the main loop's lock, which is also this output's lock.
//
// The stream is corked while nothing plays, so neither the player nor the server wakes for it. A
// server that goes away is reported; the next ensureRunning connects again.
class PulseOutput : public Output {
public:
    PulseOutput(int rate, int bufferMs, MixProc mix, Report report)
        : m_rate(rate), m_bufferMs(bufferMs), m_mix(std::move(mix)), m_report(std::move(report))
    {
    }

    ~PulseOutput() override
    {
        if (!m_loop)
            return;
        pa_threaded_mainloop_lock(m_loop);
        disconnect();
        pa_threaded_mainloop_unlock(m_loop);
        pa_threaded_mainloop_stop(m_loop);
        pa_threaded_mainloop_free(m_loop);
    }

    bool open()
    {
        m_loop = pa_threaded_mainloop_new();
        if (!m_loop || pa_threaded_mainloop_start(m_loop) < 0)
            return refuse("PulseAudio: cannot start its main loop");
        pa_threaded_mainloop_lock(m_loop);
        const bool connected = connect();
        pa_threaded_mainloop_unlock(m_loop);
        return connected;
    }

    std::string describe() const override { return m_description; }

    int rate() const override { return m_rate; }

    // What the server says is queued and not yet heard, with its own clock between its reports.
    int latencyFrames() const override
    {
        pa_usec_t latency = 0;
        int negative = 0;
        if (!m_stream || m_corked || pa_stream_get_latency(m_stream, &latency, &negative) < 0 || negative)
            return 0;
        return int(latency * pa_usec_t(m_rate) / PA_USEC_PER_SEC);
    }

    void lock() override { pa_threaded_mainloop_lock(m_loop); }
    void unlock() override { pa_threaded_mainloop_unlock(m_loop); }
    bool offline() const override { return false; }

    // With the lock held. Waiting for the server releases the lock meanwhile; nothing has been changed
    // under it yet when this runs, so a mix in between sees a consistent engine.
    bool ensureRunning() override
    {
        if (!ready() && !(disconnect(), connect()))
            return false;
        if (m_corked) {
            // What was queued when the stream rested (the tail of a fade, silence) is not played now.
            drop(pa_stream_flush(m_stream, nullptr, nullptr));
            drop(pa_stream_cork(m_stream, 0, nullptr, nullptr));
            m_corked = false;
        }
        return true;
    }

    void restIf(const std::function<bool()>& idle) override
    {
        lock();
        if (ready() && !m_corked && idle()) {
            drop(pa_stream_cork(m_stream, 1, nullptr, nullptr));
            m_corked = true;
        }
        unlock();
    }

    void setMediaName(const std::string& name) override
    {
        lock();
        if (ready()) {
            pa_proplist* props = pa_proplist_new();
            pa_proplist_sets(props, PA_PROP_MEDIA_NAME, name.c_str());
            drop(pa_stream_proplist_update(m_stream, PA_UPDATE_REPLACE, props, nullptr, nullptr));
            pa_proplist_free(props);
        }
        unlock();
    }

private:
    static void drop(pa_operation* operation)
    {
        if (operation)
            pa_operation_unref(operation);
    }

    bool ready() const
    {
        return m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY && m_stream
               && pa_stream_get_state(m_stream) == PA_STREAM_READY;
    }

    // With the lock held: waits (releasing it) until done() or the connect time has passed.
    template <typename Done>
    bool waitFor(Done&& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + kConnectTimeout;
        pa_time_event* timer = m_api->time_new(
            m_api, nullptr, [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* loop) {
                pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
            },
            m_loop);
        bool finished = false;
        while (!(finished = done()) && std::chrono::steady_clock::now() < deadline) {
            struct timeval tv;
            pa_gettimeofday(&tv);
            pa_timeval_add(&tv, 100 * PA_USEC_PER_MSEC);
            m_api->time_restart(timer, &tv);
            pa_threaded_mainloop_wait(m_loop);
        }
        m_api->time_free(timer);
        return finished;
    }

    // With the lock held. Connects to the default server, never starting one, and opens a corked
    // playback stream on it.
    bool connect()
    {
        m_api = pa_threaded_mainloop_get_api(m_loop);
        pa_proplist* props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Tunsel");
        pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "tunsel");
        pa_proplist_sets(props, PA_PROP_APPLICATION_ICON_NAME, "tunsel");
        pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "music");
        m_context = pa_context_new_with_proplist(m_api, "Tunsel", props);
        pa_proplist_free(props);
        if (!m_context)
            return refuse("PulseAudio: cannot create a context");
        pa_context_set_state_callback(m_context, &PulseOutput::contextState, this);
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return refuse(serverError(m_context));
        const auto contextSettled = [this] {
            const pa_context_state_t s = pa_context_get_state(m_context);
            return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
        };
        if (!waitFor(contextSettled))
            return refuse("PulseAudio: the server did not answer");
        if (pa_context_get_state(m_context) != PA_CONTEXT_READY)
            return refuse(serverError(m_context));

        const pa_sample_spec spec {PA_SAMPLE_FLOAT32NE, uint32_t(m_rate), kChannels};
        pa_channel_map map;
        pa_channel_map_init_stereo(&map);
        m_stream = pa_stream_new(m_context, "Music", &spec, &map);
        if (!m_stream)
            return refuse(serverError(m_context));
        pa_stream_set_state_callback(m_stream, &PulseOutput::streamState, this);
        pa_stream_set_write_callback(m_stream, &PulseOutput::write, this);
        pa_stream_set_underflow_callback(m_stream, &PulseOutput::underflow, this);
        const uint32_t bytes = uint32_t(pa_usec_to_bytes(pa_usec_t(m_bufferMs) * PA_USEC_PER_MSEC, &spec));
        pa_buffer_attr attr;
        attr.maxlength = uint32_t(-1);
        attr.tlength = bytes;
        // Playback starts (and after an underrun, goes on from where it was) once a request's worth is
        // queued, not a whole buffer's: the server would otherwise wait for more than it asks for.
        attr.minreq = bytes / 4;
        attr.prebuf = attr.minreq;
        attr.fragsize = uint32_t(-1);
        const auto flags = pa_stream_flags_t(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE
                                             | PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED);
        if (pa_stream_connect_playback(m_stream, nullptr, &attr, flags, nullptr, nullptr) < 0)
            return refuse(serverError(m_context));
        m_corked = true;
        const auto streamSettled = [this] {
            const pa_stream_state_t s = pa_stream_get_state(m_stream);
            return s == PA_STREAM_READY || !PA_STREAM_IS_GOOD(s);
        };
        if (!waitFor(streamSettled) || pa_stream_get_state(m_stream) != PA_STREAM_READY)
            return refuse(serverError(m_context));
        const char* server = pa_context_get_server(m_context);
        m_description = std::string("PulseAudio server ") + (server ? server : "(default)") + ", protocol "
                        + std::to_string(pa_context_get_server_protocol_version(m_context));
        m_lost = false;
        return true;
    }

    // With the lock held.
    void disconnect()
    {
        if (m_stream) {
            pa_stream_set_state_callback(m_stream, nullptr, nullptr);
            pa_stream_set_write_callback(m_stream, nullptr, nullptr);
            pa_stream_set_underflow_callback(m_stream, nullptr, nullptr);
            if (PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream)))
                pa_stream_disconnect(m_stream);
            pa_stream_unref(m_stream);
            m_stream = nullptr;
        }
        if (m_context) {
            pa_context_set_state_callback(m_context, nullptr, nullptr);
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
            m_context = nullptr;
        }
        m_corked = true;
    }

    // On the main loop's thread, with the lock held.
    static void contextState(pa_context* context, void* user)
    {
        auto* self = static_cast<PulseOutput*>(user);
        const pa_context_state_t state = pa_context_get_state(context);
        if (!PA_CONTEXT_IS_GOOD(state))
            self->lost(serverError(context));
        pa_threaded_mainloop_signal(self->m_loop, 0);
    }

    static void streamState(pa_stream* stream, void* user)
    {
        auto* self = static_cast<PulseOutput*>(user);
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
            self->lost(serverError(self->m_context));
        pa_threaded_mainloop_signal(self->m_loop, 0);
    }

    void lost(const std::string& why)
    {
        if (m_lost || !m_stream)
            return; // while connecting, the caller reports it
        m_lost = true;
        if (m_report)
            m_report("the sound server went away (" + why + "); the next Play connects again");
    }

    static void write(pa_stream* stream, size_t bytes, void* user)
    {
        auto* self = static_cast<PulseOutput*>(user);
        while (bytes >= size_t(kBytesPerFrame)) {
            void* data = nullptr;
            size_t size = bytes;
            if (pa_stream_begin_write(stream, &data, &size) < 0 || !data)
                return;
            size = std::min(size, bytes) / kBytesPerFrame * kBytesPerFrame;
            self->m_mix(static_cast<float*>(data), int(size / kBytesPerFrame));
            if (pa_stream_write(stream, data, size, nullptr, 0, PA_SEEK_RELATIVE) < 0)
                return;
            bytes -= size;
        }
    }

    static void underflow(pa_stream*, void* user)
    {
        auto* self = static_cast<PulseOutput*>(user);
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
    Report m_report;
    pa_threaded_mainloop* m_loop = nullptr;
    pa_mainloop_api* m_api = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    bool m_corked = true;
    bool m_lost = false;
    long long m_underruns = 0;
    std::chrono::steady_clock::time_point m_lastUnderrunReport {};
    std::string m_description;
};

} // namespace

std::unique_ptr<Output> openPulseOutput(int rate, int bufferMs, Output::MixProc mix, Output::Report report)
{
    auto output = std::make_unique<PulseOutput>(rate, bufferMs, std::move(mix), std::move(report));
    if (!output->open())
        return nullptr;
    return output;
}

} // namespace audio
