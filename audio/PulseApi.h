/*
 * Keeps libpulse's functions in a struct filled at run time from one list of names, so that the
 * output can learn whether the library loaded before it calls into it. The list is expanded twice:
 * here for the struct's members, and in the loader to look them up. openPulseOutput() tests the
 * load's ok first; the output's methods then go through pulseApi() without testing again.
 */
#pragma once

#include "LazyLibrary.h"

#include <pulse/pulseaudio.h>

// The functions of libpulse the sound server's output calls.
#define TUNSEL_PULSE_FUNCTIONS(F) \
    F(pa_bytes_to_usec) F(pa_channel_map_init_stereo) \
    F(pa_context_connect) F(pa_context_disconnect) \
    F(pa_context_errno) F(pa_context_get_server) \
    F(pa_context_get_server_protocol_version) F(pa_context_get_state) \
    F(pa_context_new_with_proplist) F(pa_context_set_state_callback) \
    F(pa_context_unref) F(pa_gettimeofday) \
    F(pa_operation_unref) F(pa_proplist_free) \
    F(pa_proplist_new) F(pa_proplist_sets) \
    F(pa_stream_begin_write) F(pa_stream_connect_playback) \
    F(pa_stream_cork) F(pa_stream_disconnect) \
    F(pa_stream_get_latency) F(pa_stream_get_sample_spec) \
    F(pa_stream_get_state) F(pa_stream_get_timing_info) \
    F(pa_stream_new) F(pa_stream_proplist_update) \
    F(pa_stream_set_latency_update_callback) F(pa_stream_set_state_callback) \
    F(pa_stream_set_underflow_callback) F(pa_stream_set_write_callback) \
    F(pa_stream_unref) F(pa_stream_write) \
    F(pa_strerror) F(pa_threaded_mainloop_free) \
    F(pa_threaded_mainloop_get_api) F(pa_threaded_mainloop_lock) \
    F(pa_threaded_mainloop_new) F(pa_threaded_mainloop_set_name) F(pa_threaded_mainloop_signal) \
    F(pa_threaded_mainloop_start) F(pa_threaded_mainloop_stop) \
    F(pa_threaded_mainloop_unlock) F(pa_threaded_mainloop_wait) \
    F(pa_timeval_add) F(pa_usec_to_bytes)

namespace audio {

struct PulseApi {
    // pulseApi().name compiles only for a name in the list, so a libpulse function newly needed is
    // added there first.
    TUNSEL_PULSE_FUNCTIONS(TUNSEL_LAZY_FUNCTION)
};

// Loaded the first time it is asked for, from any thread.
const lazy_library::Loaded<PulseApi>& pulseLibrary();
// Once pulseLibrary() has loaded.
inline const PulseApi& pulseApi() { return pulseLibrary().api; }

} // namespace audio
