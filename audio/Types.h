#pragma once

#include <cstdint>

namespace audio {

// Positions and lengths count bytes of a stream's decoded form: stereo frames of 32-bit floats.
inline constexpr int kBytesPerFrame = 2 * int(sizeof(float));

// Streams, syncs and effects share one handle space; 0 is never a valid handle.
using Handle = std::uint32_t;

enum class Activity : int { Stopped = 0, Playing = 1, Stalled = 2, Paused = 3 };

enum class SyncType : int {
    Position = 0, // fires each time playback crosses a byte position
    End = 2,      // fires once each time the stream has played its last frame
};

// A sync procedure runs on the engine's sync thread, never on the output thread, and may block. data is
// a position sync's move count (Engine::setSync), 0 for an end sync.
using SyncProc = void (*)(Handle sync, Handle stream, std::uint32_t data, void* user);

// Held by a sync procedure while it waits for another thread (the player's end procedure waits for its
// user-interface thread). An offline engine's render waits for the procedures it set off, so that its
// result never depends on timing, but not for one that waits meanwhile: that one may be waiting for the
// very thread that renders. Anywhere but on the sync thread it does nothing.
class ProcedureWaiting {
public:
    ProcedureWaiting();
    ~ProcedureWaiting();
    ProcedureWaiting(const ProcedureWaiting&) = delete;
    ProcedureWaiting& operator=(const ProcedureWaiting&) = delete;
};

// One peaking-filter band: centre in Hz, bandwidth in semitones, gain in dB.
struct ParamEq {
    float center = 0;
    float bandwidth = 0;
    float gain = 0;
};

inline constexpr int kParamEqEffect = 7;

} // namespace audio
