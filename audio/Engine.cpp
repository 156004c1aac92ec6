#include "Engine.h"

#include "LastError.h"
#include "MixHistory.h"
#include "OfflineOutput.h"
#include "Output.h"
#include "Stream.h"
#include "SyncThread.h"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace audio {

namespace {

constexpr int kMaxStreams = 256;
// The decode thread wakes this often while something plays, and keeps each stream this far ahead,
// beyond what the output may ask for at once (its ring holds a little more, Stream.cpp): a wake every
// quarter second leaves three quarters of a second in hand, and a playing track costs four wakes a
// second. A wake holds the stream's decode mutex while it decodes, and a change waits for that mutex:
// waking less often would decode more under it, and a seek or a volume change would be heard later.
constexpr auto kDecodePeriod = std::chrono::milliseconds(250);
constexpr double kAheadSeconds = 1.0;
// Decoded when a stream is created or moved, beyond what the output may ask for at once, so it starts
// without waiting for the decode thread.
constexpr double kPrimeSeconds = 0.1;
// The output rests once nothing has played for this long: longer than the pause between two
// tracks (Stop's second and the wait before the next load), so a playlist keeps its device.
constexpr auto kRestAfter = std::chrono::milliseconds(3000);
// How long an offline render waits for the procedures it set off, unless one says it waits for
// another thread (ProcedureWaiting): a bound for one that blocks without saying so.
constexpr auto kRenderSyncWait = std::chrono::seconds(10);
// Room in a stream's ring beyond what the decode side keeps in hand and a take-back may read again.
constexpr double kRingSlackSeconds = 0.2;
// A piece an offline engine renders and then waits for the sync procedures it set off: a block of the
// mix's history.
constexpr int kRenderPiece = MixHistory::kBlockFrames;

Handle refuseHandle(std::string reason)
{
    refuse(std::move(reason));
    return 0;
}

} // namespace

Engine::Engine(int rate)
    : m_rate(rate), m_syncs(std::make_unique<SyncThread>()), m_history(std::make_unique<MixHistory>(0, *m_syncs)),
      m_remix(std::make_unique<Remix>())
{
}

std::unique_ptr<Engine> Engine::open(int device, int rate, int bufferMs,
                                     std::function<void(const std::string&)> report)
{
    auto engine = std::unique_ptr<Engine>(new Engine(rate));
    Engine* raw = engine.get();
    const Output::MixProc mix = [raw](float* out, int frames) { raw->mix(out, frames); };
    const std::string forced = std::getenv("TUNSEL_AUDIO") ? std::getenv("TUNSEL_AUDIO") : "";
    const char* sdlDriver = std::getenv("SDL_AUDIODRIVER");
    std::string why;
    std::unique_ptr<Output> output;
    if (forced == "pulse" || (forced.empty() && device < 0 && !(sdlDriver && *sdlDriver))) {
        output = openPulseOutput(
            rate, kServerBufferMs, mix, [raw] { return raw->deliverHeard(); },
            [raw](int frames) { raw->m_history->dropped(frames); },
            report);
        if (output)
            why = forced.empty() ? "a sound server was found" : "TUNSEL_AUDIO=pulse";
        else if (forced == "pulse")
            return nullptr; // the output said why
        else
            why = "no sound server could be used: " + lastError(); // none answered, or libpulse is missing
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

std::unique_ptr<Engine> Engine::openOffline(int rate, int queueFrames, int fixedFrames)
{
    auto engine = std::unique_ptr<Engine>(new Engine(rate));
    Engine* raw = engine.get();
    auto output = std::make_unique<OfflineOutput>(rate, [raw](float* out, int frames) { raw->mix(out, frames); },
                                                  queueFrames, fixedFrames);
    engine->m_offline = output.get();
    engine->startOutput(std::move(output));
    return engine;
}

void Engine::startOutput(std::unique_ptr<Output> output)
{
    ReplaceableQueue* queue = output->replaceableQueue();
    const int reach = queue ? queue->replaceableAtMost() : 0;
    const int atOnce = queue ? queue->askedAtOnceAtMost() : 0;
    // A sound server may ask for sound as soon as its stream is open: the mix may already be running.
    {
        OutputLock lock(*output);
        m_output = std::move(output);
        m_queue = queue;
        m_history->setReach(reach);
        m_aheadFrames = int(kAheadSeconds * m_rate) + atOnce;
        m_primeFrames = int(kPrimeSeconds * m_rate) + atOnce;
        m_ringFrames = m_aheadFrames + int(kRingSlackSeconds * m_rate) + reach + 2 * MixHistory::kBlockFrames;
    }
    if (!m_offline)
        m_decodeThread = std::thread([this] {
            // Named, so that what playing costs can be told apart per thread (top -H, bench/playcost.sh).
            pthread_setname_np(pthread_self(), "tunsel-decode");
            decodeLoop();
        });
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
    m_history.reset();
}

int Engine::outputLatencyFrames() const
{
    OutputLock output(*m_output);
    return m_output->latencyFrames();
}

int Engine::replaceable() const { return m_queue ? m_queue->replaceableFrames() : 0; }

std::int64_t Engine::heardFrame() const
{
    m_heardFrame = std::max(m_heardFrame, m_history->mixed() - m_output->latencyFrames());
    return m_heardFrame;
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

std::shared_ptr<Stream> Engine::ownerOf(Handle fx) const
{
    std::lock_guard lock(m_mutex);
    const auto owner = m_effectOwner.find(fx);
    if (owner == m_effectOwner.end())
        return nullptr;
    const auto stream = m_streams.find(owner->second);
    return stream == m_streams.end() ? nullptr : stream->second;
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
    auto stream = std::make_shared<Stream>(handle, std::move(decoder), m_rate, m_ringFrames);
    if (!stream->ready())
        return refuseHandle(stream->refusal());
    {
        std::lock_guard decode(stream->decodeMutex());
        stream->fill(m_primeFrames);
    }
    // A header that promises frames none of which decode.
    if (stream->lengthFrames() == 0)
        return refuseHandle("no decodable audio");
    MixHistory::Kept kept = m_history->keptFor(m_rate);
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return refuseHandle("the engine is shutting down");
        m_streams.emplace(handle, stream);
    }
    {
        std::lock_guard serial(m_changeMutex);
        OutputLock output(*m_output);
        m_history->add(*stream, std::move(kept));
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
    }
    MixHistory::Kept kept;
    {
        std::lock_guard serial(m_changeMutex);
        changeHeard(*stream, nullptr, false, [](StreamMix& s) { s.stop(); });
        OutputLock output(*m_output);
        kept = m_history->remove(*stream);
    }
    // The decode thread may still hold a reference; the stream goes when the last one does.
    return true;
}

template <typename Change>
bool Engine::changeHeard(Stream& stream, Move* move, bool startsSound, Change&& change)
{
    // The output does not rest between this change's start and its end.
    struct UnderWay {
        std::atomic<int>& count;
        explicit UnderWay(std::atomic<int>& c) : count(c) { ++count; }
        ~UnderWay() { --count; }
    } underWay {m_changesUnderWay};
    std::unique_ptr<FrameRing> oldRing; // let go after the lock
    Remix& remix = *m_remix;
    struct Finished {
        Remix& remix;
        ~Finished() { remix.finish(); }
    } finished {remix};
    // Made where the mix stands, with the output's lock held.
    const auto asThingsStand = [&] {
        if (move) {
            oldRing = stream.completeMove(std::move(*move));
            m_history->moved(stream);
            stream.mix().restartAt(move->frame());
        }
    };
    while (true) {
        {
            OutputLock output(*m_output);
            if (startsSound && !m_output->start()) {
                // Not heard, but a move is made all the same: the decoder already stands at its place.
                asThingsStand();
                return false; // the output said why
            }
            if (!m_history->takeBack(stream, startsSound, replaceable(), remix)) {
                // Nothing queued changes, or nothing can be replaced: made as things stand.
                asThingsStand();
                change(stream.mix());
                return true;
            }
        }
        // Off the lock: the change made at the boundary, and the mix made again from there. A stream
        // that starts or moves is decoded first as far as the mix reaches.
        if (move)
            remix.restartAt(stream, *move);
        StreamMix& changed = remix.state(stream);
        change(changed);
        for (std::int64_t until = remix.target();;) {
            if (startsSound || move)
                stream.fillFrom(changed.ringPosition(), int(until - remix.end()), move);
            remix.mixTo(until);
            OutputLock output(*m_output);
            if (!m_history->current(remix))
                break; // the output lost its queue meanwhile: again
            // What the output mixed meanwhile is mixed again too, and then swapped in.
            if (m_history->mixed() > remix.end()) {
                until = m_history->mixed();
                continue;
            }
            // What the output has played meanwhile stays as it was: the change is heard from the first
            // boundary it can still replace.
            const std::int64_t from = std::max(remix.from(), m_history->replaceableFrom(replaceable()));
            if (from >= remix.end())
                break;
            m_queue->replace(remix.frames().data() + size_t(from - remix.from()) * 2, int(remix.end() - from));
            m_history->commit(remix, from);
            if (move)
                oldRing = stream.completeMove(std::move(*move));
            return true;
        }
    }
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
        fromStart = stream->mix().ended();
    }
    std::optional<Move> move;
    if (fromStart) {
        if (!(move = stream->moveTo(0)))
            return refuse("the decoder cannot go back to the start");
        stream->fill(*move, m_primeFrames);
    }
    bool played = false;
    {
        std::lock_guard serial(m_changeMutex);
        played = changeHeard(*stream, move ? &*move : nullptr, true, [](StreamMix& s) { s.play(); });
    }
    stream->fill(m_primeFrames);
    wakeDecoder();
    return played;
}

template <typename Change>
bool Engine::changeMixSide(Handle handle, Change&& change)
{
    const auto stream = find(handle);
    if (!stream)
        return false;
    std::lock_guard serial(m_changeMutex);
    return changeHeard(*stream, nullptr, false, change);
}

bool Engine::pause(Handle handle)
{
    return changeMixSide(handle, [](StreamMix& s) { s.pause(); });
}

bool Engine::stop(Handle handle)
{
    return changeMixSide(handle, [](StreamMix& s) { s.stop(); });
}

Activity Engine::activity(Handle handle) const
{
    const auto stream = find(handle);
    if (!stream)
        return Activity::Stopped;
    OutputLock output(*m_output);
    return stream->mix().activity();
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
    return stream->mix().positionFrames(heardFrame(), *stream) * kBytesPerFrame;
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
    // The decoder's move reads the file, and the new place is decoded into a ring of its own: the mix
    // plays on from the old one meanwhile, and only the swap takes the output's lock.
    std::optional<Move> move = stream->moveTo(frame);
    if (!move)
        return refuse("the decoder refused the seek");
    stream->fill(*move, m_primeFrames);
    {
        std::lock_guard serial(m_changeMutex);
        changeHeard(*stream, &*move, false, [](StreamMix&) {});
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
    return std::isfinite(volume) && changeMixSide(handle, [&](StreamMix& s) { s.setVolume(volume); });
}

bool Engine::slideVolume(Handle handle, float target, int ms)
{
    const int frames = int(std::int64_t(ms) * m_rate / 1000);
    return std::isfinite(target) && ms >= 0
           && changeMixSide(handle, [&](StreamMix& s) { s.slideVolume(target, frames); });
}

float Engine::volume(Handle handle) const
{
    const auto stream = find(handle);
    if (!stream)
        return -1;
    OutputLock output(*m_output);
    return stream->mix().volume();
}

std::uint32_t Engine::moves(Handle handle) const
{
    const auto stream = find(handle);
    if (!stream)
        return 0;
    OutputLock output(*m_output);
    return stream->mix().moves();
}

Handle Engine::setSync(Handle handle, SyncType type, std::int64_t bytes, SyncProc proc, void* user)
{
    if (!proc || (type != SyncType::Position && type != SyncType::End))
        return 0;
    const auto stream = find(handle);
    if (!stream)
        return 0;
    Handle sync = 0;
    {
        std::lock_guard lock(m_mutex);
        sync = newHandle();
    }
    // A negative position (a fade point before the start of a very short track) never fires.
    const std::int64_t frame = bytes < 0 ? -1 : bytes / kBytesPerFrame;
    std::lock_guard serial(m_changeMutex);
    {
        OutputLock output(*m_output);
        stream->addSync({sync, type, frame, proc, user});
    }
    // Mixed ahead but not yet heard, a position it names may already have been passed: the mix is
    // made again with it.
    changeHeard(*stream, nullptr, false, [](StreamMix&) {});
    return sync;
}

Handle Engine::addEffect(Handle handle, int type, int priority)
{
    if (type != kParamEqEffect)
        return 0;
    const auto stream = find(handle);
    if (!stream)
        return 0;
    std::lock_guard serial(m_changeMutex);
    {
        OutputLock output(*m_output);
        if (stream->mix().bandCount() == StreamMix::kMaxBands)
            return refuseHandle("a stream takes at most " + std::to_string(StreamMix::kMaxBands) + " bands");
    }
    Handle fx = 0;
    {
        std::lock_guard lock(m_mutex);
        if (!m_streams.contains(handle))
            return 0;
        fx = newHandle();
        m_effectOwner.emplace(fx, handle);
    }
    changeHeard(*stream, nullptr, false, [&](StreamMix& s) { s.addBand(fx, priority); });
    return fx;
}

bool Engine::removeEffect(Handle fx)
{
    const auto stream = ownerOf(fx);
    if (!stream)
        return false;
    {
        std::lock_guard lock(m_mutex);
        m_effectOwner.erase(fx);
    }
    std::lock_guard serial(m_changeMutex);
    bool removed = false;
    changeHeard(*stream, nullptr, false, [&](StreamMix& s) { removed = s.removeBand(fx); });
    return removed;
}

bool Engine::setEffectParameters(Handle fx, const ParamEq& parameters)
{
    const auto stream = ownerOf(fx);
    if (!stream)
        return false;
    std::lock_guard serial(m_changeMutex);
    {
        OutputLock output(*m_output);
        const PeakingFilter* band = stream->mix().band(fx);
        if (!band)
            return false;
        if (!band->acceptable(parameters))
            return refuse("band values the filter cannot honour: " + std::to_string(parameters.center) + " Hz, "
                          + std::to_string(parameters.bandwidth) + " semitones, " + std::to_string(parameters.gain)
                          + " dB");
        const ParamEq& now = band->parameters();
        if (parameters.center == now.center && parameters.bandwidth == now.bandwidth && parameters.gain == now.gain)
            return true;
    }
    return changeHeard(*stream, nullptr, false, [&](StreamMix& s) {
        if (PeakingFilter* band = s.band(fx))
            band->setParameters(parameters);
    });
}

bool Engine::effectParameters(Handle fx, ParamEq& parameters) const
{
    const auto stream = ownerOf(fx);
    if (!stream)
        return false;
    OutputLock output(*m_output);
    const PeakingFilter* band = stream->mix().band(fx);
    if (!band)
        return false;
    parameters = band->parameters();
    return true;
}

// The output's mix procedure. On a device this is the device's thread: it must never block, allocate,
// touch a file or wait for a lock; it only reads the rings the decode side filled and holds syncs.
void Engine::mix(float* out, int frames)
{
    m_history->mix(out, frames);
    // An output that does not time them has every sync handed on as soon as it is mixed.
    if (!m_queue)
        m_history->deliverUpTo(m_history->mixed());
}

int Engine::deliverHeard()
{
    if (!m_output)
        return -1; // still opening
    const std::int64_t heard = heardFrame();
    m_history->deliverUpTo(heard);
    const std::int64_t next = m_history->nextHeard();
    return next < 0 ? -1 : int(std::clamp<std::int64_t>(next - heard, 0, m_rate * 60LL));
}

void Engine::render(float* out, int frames)
{
    if (!m_offline)
        return;
    std::vector<std::shared_ptr<Stream>> streams;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [handle, stream] : m_streams)
            streams.push_back(stream);
    }
    // Offline, decoding runs here, just ahead of each piece mixed, and each piece waits for the sync
    // procedures it set off (a fade they start applies from the next piece, as on a device), so the
    // result never depends on timing.
    for (int done = 0; done < frames; done += kRenderPiece) {
        const int n = std::min(kRenderPiece, frames - done);
        for (const auto& stream : streams) {
            std::lock_guard decode(stream->decodeMutex());
            stream->fill(n);
        }
        const std::uint64_t postedBefore = m_syncs->posted();
        {
            OutputLock output(*m_output);
            m_offline->pull(out + size_t(done) * 2, n);
            if (m_queue)
                deliverHeard();
        }
        if (m_syncs->posted() != postedBefore)
            m_syncs->waitIdle(kRenderSyncWait);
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

bool Engine::idle() const { return m_changesUnderWay.load() == 0 && !m_history->anyPlaying(); }

void Engine::restIfIdle()
{
    m_output->restIf([this] { return idle(); });
}

// Keeps every stream a second ahead of what is mixed, beyond what the output may ask for at once,
// and lets the output rest once nothing has played for a while. Asleep meanwhile: every call
// that changes what is to be decoded or played wakes it.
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
            playing = !idle();
        }
        const auto now = Clock::now();
        if (playing)
            lastPlayed = now;
        const bool rest = !playing && now - lastPlayed >= kRestAfter;
        if (rest)
            restIfIdle(); // asked again: a play may have come in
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
