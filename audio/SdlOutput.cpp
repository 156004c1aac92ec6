#include "Output.h"

#include "LastError.h"

#include <SDL2/SDL.h>

#include <string>

#include <bit>
#include <mutex>

namespace audio {

namespace {

class SdlOutput : public Output {
public:
    SdlOutput(int rate, MixProc mix) : m_rate(rate), m_mix(std::move(mix)) {}

    ~SdlOutput() override
    {
        if (m_device != 0)
            SDL_CloseAudioDevice(m_device);
        if (m_initialised)
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    bool open(int device, int bufferMs)
    {
        // SDL would otherwise take over SIGINT and SIGTERM for its event queue, which nobody reads here.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return refuse(std::string("SDL: ") + SDL_GetError());
        m_initialised = true;
        SDL_AudioSpec want {};
        want.freq = m_rate;
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        // Drivers want a power of two; take the one nearest the asked-for time.
        want.samples = Uint16(std::bit_ceil(unsigned(std::max(64, m_rate * bufferMs / 1000))));
        want.callback = &SdlOutput::callback;
        want.userdata = this;
        const char* name = nullptr;
        if (device >= 0)
            name = SDL_GetAudioDeviceName(device, 0);
        SDL_AudioSpec have {};
        m_device = SDL_OpenAudioDevice(name, 0, &want, &have, 0); // SDL converts if the device differs
        if (m_device == 0)
            return refuse(std::string("SDL: ") + SDL_GetError());
        m_latency = have.samples;
        SDL_PauseAudioDevice(m_device, 0);
        return true;
    }

    int rate() const override { return m_rate; }
    int latencyFrames() const override { return m_latency; }
    void lock() override { SDL_LockAudioDevice(m_device); }
    void unlock() override { SDL_UnlockAudioDevice(m_device); }
    bool offline() const override { return false; }

private:
    static void SDLCALL callback(void* user, Uint8* stream, int bytes)
    {
        auto* self = static_cast<SdlOutput*>(user);
        self->m_mix(reinterpret_cast<float*>(stream), bytes / int(2 * sizeof(float)));
    }

    int m_rate;
    MixProc m_mix;
    bool m_initialised = false;
    SDL_AudioDeviceID m_device = 0;
    int m_latency = 0;
};

class OfflineOutput : public Output {
public:
    explicit OfflineOutput(int rate) : m_rate(rate) {}
    int rate() const override { return m_rate; }
    int latencyFrames() const override { return 0; }
    void lock() override { m_mutex.lock(); }
    void unlock() override { m_mutex.unlock(); }
    bool offline() const override { return true; }

private:
    int m_rate;
    std::mutex m_mutex;
};

} // namespace

std::unique_ptr<Output> openSdlOutput(int device, int rate, int bufferMs, Output::MixProc mix)
{
    auto output = std::make_unique<SdlOutput>(rate, std::move(mix));
    if (!output->open(device, bufferMs))
        return nullptr;
    return output;
}

std::unique_ptr<Output> openOfflineOutput(int rate) { return std::make_unique<OfflineOutput>(rate); }

} // namespace audio
