#include "Output.h"

#include "LastError.h"
#include "SdlApi.h"

#include <algorithm>
#include <bit>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace audio {

namespace {

// The device is opened when something is to be played and closed again once nothing has played for
// a while: an open SDL device keeps its sound server busy even while it only plays silence.
class SdlOutput : public Output {
public:
    SdlOutput(int rate, MixProc mix) : m_rate(rate), m_mix(std::move(mix)) {}

    ~SdlOutput() override
    {
        closeDevice();
        if (m_initialised)
            sdlApi().SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    bool open(int device, int bufferMs)
    {
        // SDL would otherwise take over SIGINT and SIGTERM for its event queue, which nobody reads here.
        sdlApi().SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (sdlApi().SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return refuse(std::string("SDL: ") + sdlApi().SDL_GetError());
        m_initialised = true;
        m_want.freq = m_rate;
        m_want.format = AUDIO_F32SYS;
        m_want.channels = 2;
        // Drivers want a power of two; take the one nearest the asked-for time.
        m_want.samples = Uint16(std::bit_ceil(unsigned(std::max(64, m_rate * bufferMs / 1000))));
        m_want.callback = &SdlOutput::callback;
        m_want.userdata = this;
        if (device >= 0) {
            const char* name = sdlApi().SDL_GetAudioDeviceName(device, 0);
            if (!name)
                return refuse(std::string("SDL: ") + sdlApi().SDL_GetError());
            m_deviceName = name;
        }
        // Opened once now, so that a machine without sound is known at start.
        std::lock_guard state(m_stateMutex);
        if (!openDevice())
            return false;
        sdlApi().SDL_PauseAudioDevice(m_device, 0);
        return true;
    }

    std::string describe() const override
    {
        const char* driver = sdlApi().SDL_GetCurrentAudioDriver();
        return std::string("SDL, driver ") + (driver ? driver : "(none)");
    }
    int rate() const override { return m_rate; }
    int latencyFrames() const override { return m_latency; }
    void lock() override
    {
        m_stateMutex.lock();
        if (m_device != 0)
            sdlApi().SDL_LockAudioDevice(m_device);
    }
    void unlock() override
    {
        if (m_device != 0)
            sdlApi().SDL_UnlockAudioDevice(m_device);
        m_stateMutex.unlock();
    }
    bool start() override
    {
        if (m_device != 0)
            return true;
        if (!openDevice())
            return false;
        sdlApi().SDL_LockAudioDevice(m_device); // held as lock() would have, until unlock()
        sdlApi().SDL_PauseAudioDevice(m_device, 0);
        return true;
    }

    // Closing a device waits for SDL's thread, so it is done after this output's lock is let go: no
    // call waits for it but a start that needs the device again.
    void restIf(const std::function<bool()>& idle) override
    {
        std::unique_lock state(m_stateMutex);
        if (m_device == 0)
            return;
        sdlApi().SDL_LockAudioDevice(m_device);
        if (!idle()) {
            sdlApi().SDL_UnlockAudioDevice(m_device);
            return;
        }
        // Paused under its lock, the device never calls the mix again.
        sdlApi().SDL_PauseAudioDevice(m_device, 1);
        sdlApi().SDL_UnlockAudioDevice(m_device);
        const SDL_AudioDeviceID resting = std::exchange(m_device, 0);
        std::lock_guard closing(m_closingMutex); // taken before the output is let go: no start comes between
        state.unlock();
        sdlApi().SDL_CloseAudioDevice(resting);
    }

private:
    static void SDLCALL callback(void* user, Uint8* stream, int bytes)
    {
        auto* self = static_cast<SdlOutput*>(user);
        self->m_mix(reinterpret_cast<float*>(stream), bytes / int(2 * sizeof(float)));
    }

    // With m_stateMutex held. The device opens paused: its callback runs once it is unpaused. A device
    // that rested is closed first: a driver may not open its device twice (the disk driver would write
    // its file from two threads).
    bool openDevice()
    {
        std::lock_guard closed(m_closingMutex);
        SDL_AudioSpec have {};
        // SDL converts if the device differs.
        m_device = sdlApi().SDL_OpenAudioDevice(m_deviceName.empty() ? nullptr : m_deviceName.c_str(), 0, &m_want, &have, 0);
        if (m_device == 0)
            return refuse(std::string("SDL: ") + sdlApi().SDL_GetError());
        m_latency = have.samples;
        return true;
    }

    // With m_stateMutex held; SDL waits for a callback under way to return.
    void closeDevice()
    {
        if (m_device != 0)
            sdlApi().SDL_CloseAudioDevice(m_device);
        m_device = 0;
    }

    int m_rate;
    MixProc m_mix;
    bool m_initialised = false;
    SDL_AudioSpec m_want {};
    std::string m_deviceName;
    // Guards opening and closing the device; lock() takes it first, so the device cannot come or go
    // under a caller that holds the output.
    std::mutex m_stateMutex;
    // Held while a device that rested is closed, off m_stateMutex; an open waits for it. Taken after
    // m_stateMutex, never before it.
    std::mutex m_closingMutex;
    SDL_AudioDeviceID m_device = 0;
    int m_latency = 0;
};

} // namespace

std::unique_ptr<Output> openSdlOutput(int device, int rate, int bufferMs, Output::MixProc mix)
{
    if (!sdlLibrary().ok) {
        refuse("SDL: " + sdlLibrary().why);
        return nullptr;
    }
    auto output = std::make_unique<SdlOutput>(rate, std::move(mix));
    if (!output->open(device, bufferMs))
        return nullptr;
    return output;
}

} // namespace audio
