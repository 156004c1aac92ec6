#include "Engine.h"

#include "LastError.h"
#include "Output.h"
#include "Stream.h"
#include "SyncThread.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace audio {

namespace {

constexpr int kBytesPerFrame = 2 * sizeof(float);
constexpr int kMaxStreams = 256;
// The decode thread wakes this often while something plays, and keeps each stream this far ahead,
// beyond what the output may ask for at once (its ring holds a little more, Stream.cpp): a wake every
// quarter second leaves three quarters of a second in hand, and a playing track costs four wakes a
// second.
constexpr auto kDecodePeriod = std::chrono::milliseconds(250);
constexpr double kAheadSeconds = 1.0;
// Decoded when a stream is created or moved, beyond what the output may ask for at once, so it starts
// without waiting for the decode thread.
constexpr double kPrimeSeconds = 0.1;
// The output rests once nothing has played for this long: longer than the pause between two
// tracks (Stop's second and the wait before the next load), so a playlist keeps its device.
constexpr auto kRestAfter = std::chrono::milliseconds(3000);
constexpr auto kBlockedSyncWait = std::chrono::milliseconds(200);
// On an output that takes back what it queued, the mix is taken back to a block boundary: each stream
// keeps its mix side as it was at every boundary still queued. 512 frames is 12 ms at 44.1 kHz: a
// change waits no longer than that for its boundary.
constexpr int kBlockFrames = 512;

Handle refuseHandle(std::string reason)
{
    refuse(std::move(reason));
    return 0;
}

} // namespace

Engine::Engine(int rate) : m_rate(rate), m_syncs(std::make_unique<SyncThread>())
{
    m_mixList.reserve(kMaxStreams); // the mix never allocates
}

std::unique_ptr<Engine> Engine::open(int device, int rate, int bufferMs,
                                     std::function<void(const std::string&)> report)
{
    auto engine = std::unique_ptr<Engine>(new Engine(rate));
    Engine* raw = engine.get();
    const Output::MixProc mix = [raw](float* out, int frames) { raw->mix(out, frames); };
    const Output::HeardProc heard = [raw] { return raw->deliverHeard(); };
    const std::string forced = std::getenv("TUNSEL_AUDIO") ? std::getenv("TUNSEL_AUDIO") : "";
    const char* sdlDriver = std::getenv("SDL_AUDIODRIVER");
    std::string why;
    std::unique_ptr<Output> output;
    if (forced == "pulse" || (forced.empty() && device < 0 && !(sdlDriver && *sdlDriver))) {
        output = openPulseOutput(rate, kServerBufferMs, mix, heard, report);
        if (output)
            why = forced.empty() ? "a sound server was found" : "TUNSEL_AUDIO=pulse";
        else if (forced == "pulse")
            return nullptr; // the output said why
        else
            why = "no sound server answered: " + lastError();
    } else if (!forced.empty() && forced != "sdl") {
        why = "TUNSEL_AUDIO=" + forced + " is neither pulse nor sdl";
    } else {
        why = forced == "sdl" ? "TUNSEL_AUDIO=sdl" : device >= 0 ? "a numbered device" : "SDL_AUDIODRIVER chooses SDL";
    }
    if (!output) {
        output = openSdlOutput(device, rate, bufferMs, mix);
        if (!output)
            return nullptr; // the output said why
    }
    engine->m_outputChoice = output->describe() + " (" + why + ")";
    engine->startOutput(std::move(output));
    return engine;
}

void Engine::setMediaName(const std::string& name)
{
    if (m_output)
        m_output->setMediaName(name);
}

std::unique_ptr<Engine> Engine::openOffline(int rate, int queueFrames)
{
    auto engine = std::unique_ptr<Engine>(new Engine(rate));
    Engine* raw = engine.get();
    engine->startOutput(openOfflineOutput(rate, [raw](float* out, int frames) { raw->mix(out, frames); }, queueFrames));
    return engine;
}

void Engine::startOutput(std::unique_ptr<Output> output)
{
    // A sound server may ask for sound as soon as its stream is open: the mix may already be running.
    {
        OutputLock lock(*output);
        m_output = std::move(output);
        m_outputTimesSyncs = m_output->timesSyncs();
        if (const int most = m_output->rewritableFramesAtMost(); most > 0)
            m_historyBlocks = (most + kBlockFrames - 1) / kBlockFrames + 2;
        const int atOnce = m_output->askedAtOnceAtMost();
        m_aheadFrames = int(kAheadSeconds * m_rate) + atOnce;
        m_primeFrames = int(kPrimeSeconds * m_rate) + atOnce;
    }
    if (!m_output->offline())
        m_decodeThread = std::thread([this] { decodeLoop(); });
}

// In the reverse order of start-up: refuse every call from here on, join the threads that may call
// back (the decode thread, then the sync thread, whose procedures may still be calling in and are
// now refused), then stop the output, and only then free the streams it was mixing.
Engine::~Engine()
{
    std::unordered_map<Handle, std::shared_ptr<Stream>> streams;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        streams.swap(m_streams);
        m_effectOwner.clear();
    }
    m_decodeWake.notify_all();
    if (m_decodeThread.joinable())
        m_decodeThread.join();
    m_syncs->shutdown();
    // The output's thread may be in the mix or heard procedure, which read m_output: the output stops
    // it (and waits for it) as it is destroyed, and only then is the pointer let go.
    delete m_output.get();
    (void)m_output.release();
    m_mixList.clear();
}

int Engine::outputLatencyFrames() const
{
    OutputLock output(*m_output);
    return m_output->latencyFrames();
}

Handle Engine::newHandle()
{
    do {
        ++m_lastHandle;
    } while (m_lastHandle == 0 || m_streams.contains(m_lastHandle) || m_effectOwner.contains(m_lastHandle));
    return m_lastHandle;
}

std::shared_ptr<Stream> Engine::find(Handle stream) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_streams.find(stream);
    return it == m_streams.end() ? nullptr : it->second;
}

Handle Engine::createStream(const std::filesystem::path& path)
{
    std::unique_ptr<Decoder> decoder = openDecoder(path); // reads the file: outside every lock
    if (!decoder)
        return 0; // the decoder said why
    return createStream(std::move(decoder));
}

Handle Engine::createStream(std::unique_ptr<Decoder> decoder)
{
    if (!decoder)
        return refuseHandle("no decoder");
    if (std::string why = unplayableFormat(decoder->format()); !why.empty())
        return refuseHandle(std::move(why));
    Handle handle = 0;
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return refuseHandle("the engine is shutting down");
        if (m_streams.size() >= kMaxStreams)
            return refuseHandle("too many streams (" + std::to_string(kMaxStreams) + ")");
        handle = newHandle();
    }
    auto stream = std::make_shared<Stream>(handle, std::move(decoder), m_rate, m_aheadFrames, m_historyBlocks,
                                           kBlockFrames);
    if (!stream->ready())
        return refuseHandle(stream->refusal());
    {
        std::lock_guard decode(stream->decodeMutex());
        stream->fill(m_primeFrames);
    }
    // A header that promises frames none of which decode.
    if (stream->lengthFrames() == 0)
        return refuseHandle("no decodable audio");
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return refuseHandle("the engine is shutting down");
        m_streams.emplace(handle, stream);
        OutputLock output(*m_output);
        m_mixList.push_back(stream.get());
    }
    wakeDecoder();
    return handle;
}

bool Engine::freeStream(Handle handle)
{
    std::shared_ptr<Stream> stream;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_streams.find(handle);
        if (it == m_streams.end())
            return false;
        stream = it->second;
        m_streams.erase(it);
        std::erase_if(m_effectOwner, [&](const auto& e) { return e.second == handle; });
        OutputLock output(*m_output);
        changeHeard(*stream, false, [&] { std::erase(m_mixList, stream.get()); });
    }
    // The decode thread may still hold a reference; the stream goes when the last one does.
    return true;
}

bool Engine::play(Handle handle, bool restart)
{
    const auto stream = find(handle);
    if (!stream)
        return false;
    std::lock_guard decode(stream->decodeMutex());
    bool fromStart = restart;
    if (!fromStart) {
        OutputLock output(*m_output);
        fromStart = stream->ended();
    }
    if (fromStart && !stream->seekDecoder(0))
        return refuse("the decoder cannot go back to the start");
    {
        OutputLock output(*m_output);
        if (!m_output->ensureRunning())
            return false; // the output said why
        changeHeard(*stream, true, [&] {
            if (fromStart)
                stream->restartMixAt(0);
            stream->play();
        }, stream.get());
    }
    stream->fill(m_primeFrames);
    wakeDecoder();
    return true;
}

template <typename Change>
bool Engine::changeMixSide(Handle handle, Change&& change)
{
    const auto stream = find(handle);
    if (!stream)
        return false;
    OutputLock output(*m_output);
    changeHeard(*stream, false, [&] { change(*stream); });
    return true;
}

bool Engine::pause(Handle handle)
{
    return changeMixSide(handle, [](Stream& s) { s.pause(); });
}

bool Engine::stop(Handle handle)
{
    return changeMixSide(handle, [](Stream& s) { s.stop(); });
}

Activity Engine::activity(Handle handle) const
{
    const auto stream = find(handle);
    if (!stream)
        return Activity::Stopped;
    OutputLock output(*m_output);
    return stream->activity();
}

std::int64_t Engine::length(Handle handle) const
{
    const auto stream = find(handle);
    return stream ? stream->lengthFrames() * kBytesPerFrame : -1;
}

std::int64_t Engine::position(Handle handle) const
{
    const auto stream = find(handle);
    if (!stream)
        return -1;
    OutputLock output(*m_output);
    return stream->positionFrames(m_mixed - m_output->latencyFrames()) * kBytesPerFrame;
}

bool Engine::setPosition(Handle handle, std::int64_t bytes)
{
    const auto stream = find(handle);
    if (!stream || bytes < 0)
        return false;
    const std::int64_t frame = bytes / kBytesPerFrame;
    if (frame > stream->lengthFrames())
        return refuse("position beyond the end");
    std::lock_guard decode(stream->decodeMutex());
    // The decoder's seek reads the file, so it runs outside the output lock: the mix goes on
    // meanwhile, and the lock is taken only to drop what was decoded before the move.
    if (!stream->seekDecoder(frame))
        return refuse("the decoder refused the seek");
    {
        OutputLock output(*m_output);
        changeHeard(*stream, false, [&] { stream->restartMixAt(frame); }, stream.get());
    }
    stream->fill(m_primeFrames);
    wakeDecoder();
    return true;
}

double Engine::bytesToSeconds(Handle handle, std::int64_t bytes) const
{
    const auto stream = find(handle);
    if (!stream || bytes < 0)
        return -1;
    return double(bytes / kBytesPerFrame) / stream->sourceRate();
}

std::int64_t Engine::secondsToBytes(Handle handle, double seconds) const
{
    const auto stream = find(handle);
    if (!stream)
        return -1;
    return std::int64_t(std::floor(seconds * stream->sourceRate())) * kBytesPerFrame;
}

bool Engine::setVolume(Handle handle, float volume)
{
    return std::isfinite(volume) && changeMixSide(handle, [&](Stream& s) { s.setVolume(volume); });
}

bool Engine::slideVolume(Handle handle, float target, int ms)
{
    const int frames = int(std::int64_t(ms) * m_rate / 1000);
    return std::isfinite(target) && ms >= 0 && changeMixSide(handle, [&](Stream& s) { s.slideVolume(target, frames); });
}

float Engine::volume(Handle handle) const
{
    const auto stream = find(handle);
    if (!stream)
        return -1;
    OutputLock output(*m_output);
    return stream->volume();
}

Handle Engine::setSync(Handle handle, SyncType type, std::int64_t bytes, SyncProc proc, void* user)
{
    if (!proc || (type != SyncType::Position && type != SyncType::End))
        return 0;
    std::lock_guard lock(m_mutex);
    const auto it = m_streams.find(handle);
    if (it == m_streams.end())
        return 0;
    const Handle sync = newHandle();
    // A negative position (a fade point before the start of a very short track) never fires.
    const std::int64_t frame = bytes < 0 ? -1 : bytes / kBytesPerFrame;
    Stream& stream = *it->second;
    OutputLock output(*m_output);
    // Mixed ahead but not yet heard, a position it names may already have been passed.
    changeHeard(stream, false, [&] { stream.addSync(sync, type, frame, proc, user); });
    return sync;
}

Handle Engine::addEffect(Handle handle, int type, int priority)
{
    if (type != kParamEqEffect)
        return 0;
    std::lock_guard lock(m_mutex);
    const auto it = m_streams.find(handle);
    if (it == m_streams.end())
        return 0;
    const Handle fx = newHandle();
    m_effectOwner.emplace(fx, handle);
    Stream& stream = *it->second;
    OutputLock output(*m_output);
    changeHeard(stream, false, [&] { stream.addEffect(fx, priority); });
    return fx;
}

bool Engine::removeEffect(Handle fx)
{
    std::lock_guard lock(m_mutex);
    const auto owner = m_effectOwner.find(fx);
    if (owner == m_effectOwner.end())
        return false;
    const auto stream = m_streams.at(owner->second);
    m_effectOwner.erase(owner);
    OutputLock output(*m_output);
    bool removed = false;
    changeHeard(*stream, false, [&] { removed = stream->removeEffect(fx); });
    return removed;
}

bool Engine::setEffectParameters(Handle fx, const ParamEq& parameters)
{
    std::lock_guard lock(m_mutex);
    const auto owner = m_effectOwner.find(fx);
    if (owner == m_effectOwner.end())
        return false;
    Stream& stream = *m_streams.at(owner->second);
    OutputLock output(*m_output);
    PeakingFilter* band = stream.effect(fx);
    if (!band)
        return false;
    if (!band->acceptable(parameters))
        return refuse("band values the filter cannot honour: " + std::to_string(parameters.center) + " Hz, "
                      + std::to_string(parameters.bandwidth) + " semitones, " + std::to_string(parameters.gain) + " dB");
    const ParamEq& now = band->parameters();
    if (parameters.center == now.center && parameters.bandwidth == now.bandwidth && parameters.gain == now.gain)
        return true;
    changeHeard(stream, false, [&] { band->setParameters(parameters); });
    return true;
}

bool Engine::effectParameters(Handle fx, ParamEq& parameters) const
{
    std::lock_guard lock(m_mutex);
    const auto owner = m_effectOwner.find(fx);
    if (owner == m_effectOwner.end())
        return false;
    OutputLock output(*m_output);
    parameters = m_streams.at(owner->second)->effect(fx)->parameters();
    return true;
}

// The output's mix procedure. On a device this is the device's thread: it must never block, allocate,
// touch a file or wait for a lock; it only reads the rings the decode side filled and holds syncs.
// On an output that takes back what it queued, it mixes block by block and each stream keeps its mix
// side at every block boundary.
void Engine::mix(float* out, int frames)
{
    std::memset(out, 0, size_t(frames) * kBytesPerFrame);
    while (frames > 0) {
        int n = frames;
        if (m_historyBlocks > 0) {
            const std::int64_t into = m_mixed % kBlockFrames;
            if (into == 0) {
                for (Stream* stream : m_mixList)
                    stream->keep(m_mixed / kBlockFrames);
            }
            n = std::min<int>(n, int(kBlockFrames - into));
        }
        for (Stream* stream : m_mixList)
            stream->mixInto(out, n, m_mixed, m_heard, *m_syncs);
        m_mixed += n;
        out += size_t(n) * 2;
        frames -= n;
    }
    if (!m_outputTimesSyncs)
        deliverUpTo(m_mixed);
    m_syncs->wake();
}

int Engine::deliverHeard()
{
    if (!m_output)
        return -1; // still opening
    const std::int64_t heard = m_mixed - m_output->latencyFrames();
    deliverUpTo(heard);
    m_syncs->wake();
    const std::int64_t next = m_heard.next();
    return next < 0 ? -1 : int(std::clamp<std::int64_t>(next - heard, 0, m_rate * 60LL));
}

void Engine::deliverUpTo(std::int64_t frame)
{
    m_heard.deliverUpTo(frame, *m_syncs, [this](Handle ended) {
        for (Stream* stream : m_mixList) {
            if (stream->handle() == ended)
                stream->endHeard();
        }
    });
}

std::int64_t Engine::takeBack(const Stream& changed, bool startsSound)
{
    const std::int64_t head = m_mixed;
    if (m_historyBlocks == 0)
        return head;
    // From the first block boundary the output can still replace, and no earlier than the last
    // take-back (whatever was changed there is in the blocks kept since) or the oldest block kept.
    const std::int64_t lastKept = (head - 1) / kBlockFrames;
    std::int64_t from = std::max<std::int64_t>(0, head - m_output->rewritableFrames());
    from = (from + kBlockFrames - 1) / kBlockFrames * kBlockFrames;
    from = std::max({from, m_takenBackTo, (lastKept - m_historyBlocks + 2) * kBlockFrames});
    if (from >= head)
        return head;
    const std::int64_t block = from / kBlockFrames;
    // A change to a stream that is not heard from there on changes nothing queued.
    if (!startsSound && changed.silentSince(block))
        return head;
    for (const Stream* stream : m_mixList) {
        if (!stream->canGoBackTo(block))
            return head;
    }
    for (Stream* stream : m_mixList)
        stream->goBackTo(block);
    m_heard.dropFrom(from);
    m_mixed = from;
    m_takenBackTo = from;
    return from;
}

template <typename Change>
void Engine::changeHeard(const Stream& changed, bool startsSound, Change&& change, Stream* refill)
{
    const std::int64_t head = m_mixed;
    const std::int64_t from = takeBack(changed, startsSound);
    change();
    if (from == head)
        return;
    // What is mixed again from here must be decoded already: a stream that starts or moves now has
    // only its first moments decoded (with its decode mutex held, as every caller passing it holds).
    if (refill)
        refill->fill(int(head - from) + int(kPrimeSeconds * m_rate));
    m_output->rewrite(int(head - from));
}

void Engine::render(float* out, int frames)
{
    if (!m_output->offline())
        return;
    std::vector<std::shared_ptr<Stream>> streams;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [handle, stream] : m_streams)
            streams.push_back(stream);
    }
    // Offline, decoding runs here, just ahead of each piece mixed, and each piece waits for the sync
    // procedures it set off (a fade they start applies from the next piece, as on a device), so the
    // result never depends on timing. Pieces are a block long.
    for (int done = 0; done < frames; done += kBlockFrames) {
        const int n = std::min(kBlockFrames, frames - done);
        for (const auto& stream : streams) {
            std::lock_guard decode(stream->decodeMutex());
            stream->fill(n);
        }
        const std::uint64_t postedBefore = m_syncs->posted();
        {
            OutputLock output(*m_output);
            m_output->pull(out + size_t(done) * 2, n);
            if (m_output->timesSyncs())
                deliverHeard();
        }
        // A procedure that blocks on this very thread is waited for only so long.
        if (m_syncs->posted() != postedBefore)
            m_syncs->waitIdle(kBlockedSyncWait);
    }
}

void Engine::wakeDecoder()
{
    {
        std::lock_guard lock(m_mutex);
        ++m_decodeWakes;
    }
    m_decodeWake.notify_all();
}

bool Engine::anyPlaying() const
{
    for (const Stream* stream : m_mixList) {
        if (stream->activity() == Activity::Playing)
            return true;
    }
    return false;
}

// Keeps every stream about a second ahead of what is being heard, and lets the output rest once
// nothing has played for a while. Asleep meanwhile: every call that changes what is to be decoded
// or played wakes it.
void Engine::decodeLoop()
{
    using Clock = std::chrono::steady_clock;
    std::vector<std::shared_ptr<Stream>> streams;
    auto lastPlayed = Clock::now();
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        const std::uint64_t wakesSeen = m_decodeWakes;
        streams.clear();
        for (const auto& [handle, stream] : m_streams)
            streams.push_back(stream);
        lock.unlock();
        for (const auto& stream : streams) {
            std::lock_guard decode(stream->decodeMutex());
            stream->fill(m_aheadFrames);
        }
        streams.clear();
        bool playing = false;
        {
            OutputLock output(*m_output);
            playing = anyPlaying();
        }
        const auto now = Clock::now();
        if (playing)
            lastPlayed = now;
        const bool rest = !playing && now - lastPlayed >= kRestAfter;
        if (rest)
            m_output->restIf([this] { return !anyPlaying(); }); // asked again: a play may have come in
        lock.lock();
        // A wake that came while this pass ran is not lost: the pass simply runs again.
        const auto woken = [&] { return m_stopping || m_decodeWakes != wakesSeen; };
        if (playing)
            m_decodeWake.wait_for(lock, kDecodePeriod, woken);
        else if (!rest)
            m_decodeWake.wait_until(lock, lastPlayed + kRestAfter, woken);
        else
            m_decodeWake.wait(lock, woken);
    }
}

} // namespace audio
