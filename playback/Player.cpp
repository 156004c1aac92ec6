#include "Player.h"

#include "FadeRules.h"
#include "audio/Engine.h"
#include "audio/LastError.h"
#include "rules/Logging.h"
#include "rules/PathNames.h"

#include <QThread>
#include <algorithm>
#include <utility>

using namespace playback;

namespace {
// The equalizer sliders' range: a position is minus the band's gain in dB.
constexpr int kHighestBandPosition = 12;
} // namespace

Player::Parts Player::realParts()
{
    return {[] {
                // Troubles of the sound server come on its own thread; the log takes them from any thread.
                return audio::Engine::open(-1, 44100, audio::Engine::kDefaultBufferMs, [](const std::string& trouble) {
                    qCWarning(lcAudio, "%s", trouble.c_str());
                });
            },
            [](int ms) { QThread::msleep(unsigned(ms)); }};
}

Player::Player(Parts parts, QObject* parent) : QObject(parent), m_parts(std::move(parts)) {}

Player::~Player() { releaseAudio(); }

bool Player::InitAudio()
{
    // The device buffer is set when the output opens. FLAC is built into the engine, so there is no
    // add-on to load.
    return openOutput();
}

bool Player::openOutput()
{
    m_engine = m_parts.openEngine();
    m_syncEngine = m_engine.get();
    if (!m_engine) {
        qCWarning(lcAudio, "no sound output: %s", audio::lastError().c_str());
        return false;
    }
    qCInfo(lcAudio, "sound output: %s", m_engine->outputChoice().c_str());
    return true;
}

void Player::releaseAudio()
{
    m_released = true;
    // First let go of a track's end notice waiting for this thread, and drop any not yet run: the
    // engine's shutdown waits for its sync thread.
    m_trackEnds.close();
    const bool hadTrack = m_stream != 0;
    freeStream();
    m_syncEngine = nullptr;
    m_engine.reset();
    if (hadTrack)
        emit stateChanged();
}

void Player::freeStream()
{
    if (m_engine && m_stream != 0) {
        m_engine->stop(m_stream);
        m_engine->freeStream(m_stream);
    }
    m_stream = 0;
    m_bandEffects = {};
    m_seekedWhilePaused = false;
}

Player::State Player::state() const
{
    if (!m_engine || m_stream == 0)
        return State::Stopped;
    switch (m_engine->activity(m_stream)) {
    case audio::Activity::Playing:
        return State::Playing;
    case audio::Activity::Paused:
        return State::Paused;
    default:
        return State::Stopped;
    }
}

double Player::positionSeconds() const
{
    if (!m_engine || m_stream == 0)
        return 0.0;
    return m_engine->bytesToSeconds(m_stream, m_engine->position(m_stream));
}

void Player::setCurrentOrderIndex(int index)
{
    if (index == m_orderIndex)
        return;
    m_orderIndex = index;
    emit orderIndexChanged();
}

bool Player::PlayFile(const QString& path, int orderIndex, const std::function<void()>& started)
{
    const float volume = sliderVolume(m_volume);
    if (m_stream != 0) {
        m_engine->setVolume(m_stream, volume);
        if (m_engine->activity(m_stream) == audio::Activity::Paused)
            resume();
        return true;
    }

    m_parts.sleep(kWaitBeforeLoadMs);
    // No output at start: a sound server that came since (a session that starts it after the player,
    // a server restarted after a crash) is taken up by the next track.
    if (!m_engine && !m_released)
        openOutput();
    m_stream = m_engine ? m_engine->createStream(path.toStdU16String()) : 0;
    if (m_stream == 0) {
        qCWarning(lcAudio, "cannot play %s: %s", qUtf8Printable(path),
                  m_engine ? audio::lastError().c_str() : "no sound output");
        return false;
    }
    m_loadedTrack = path;
    m_engine->setMediaName(paths::fileName(path).toStdString());
    m_totalDuration = m_engine->bytesToSeconds(m_stream, m_engine->length(m_stream));
    m_fadePoint = m_totalDuration - kFadeOutBeforeEndSeconds;
    {
        std::lock_guard fade(m_fadeMutex);
        m_fadedOutStream = 0;
    }
    m_engine->setSync(m_stream, audio::SyncType::Position, m_engine->secondsToBytes(m_stream, m_fadePoint),
                      &Player::FadeOutSyncProc, this);
    m_engine->setSync(m_stream, audio::SyncType::End, 0, &Player::SongEndedCallback, this);
    m_engine->setVolume(m_stream, 0.0f);
    setCurrentOrderIndex(orderIndex);
    // The bands are in place before the first frame plays.
    SetEqualizer(m_stream);
    if (!m_engine->play(m_stream, false))
        qCWarning(lcAudio, "cannot start %s: %s", qUtf8Printable(path), audio::lastError().c_str());
    if (started)
        started();
    // Fades in to the volume the slider shows, not to full volume, so the slider means what it says.
    m_engine->slideVolume(m_stream, volume, kFadeMs);
    emit trackStarted(path);
    emit stateChanged();
    return true;
}

void Player::stop()
{
    if (m_stream == 0)
        return;
    m_engine->slideVolume(m_stream, 0.0f, kFadeMs);
    m_parts.sleep(kStopWaitMs);
    freeStream();
    emit stateChanged();
}

void Player::stopAtOnce()
{
    if (m_stream == 0)
        return;
    freeStream();
    emit stateChanged();
}

void Player::pauseOrResume()
{
    if (m_stream == 0)
        return;
    switch (m_engine->activity(m_stream)) {
    case audio::Activity::Playing:
        m_engine->slideVolume(m_stream, 0.0f, kPauseFadeMs);
        m_parts.sleep(kPauseFadeMs);
        m_pausePosition = std::uint64_t(m_engine->position(m_stream));
        m_engine->pause(m_stream);
        break;
    case audio::Activity::Paused:
        resume();
        // Back to the volume the slider shows, not to full volume.
        m_engine->slideVolume(m_stream, sliderVolume(m_volume), kPauseFadeMs);
        return;
    default:
        return;
    }
    emit stateChanged();
}

// From where the pause stopped, whatever a seek while paused did.
void Player::resume()
{
    m_engine->setPosition(m_stream, std::int64_t(m_pausePosition));
    m_engine->play(m_stream, false);
    if (std::exchange(m_seekedWhilePaused, false))
        emit resumedElsewhere(positionSeconds());
    emit stateChanged();
}

void Player::seekTo(double seconds)
{
    if (m_stream == 0 || !m_engine)
        return;
    {
        std::lock_guard fade(m_fadeMutex);
        m_engine->setPosition(m_stream, m_engine->secondsToBytes(m_stream, seconds));
        // Decided by whether the fade-out started, not by the volume, which is anywhere between full
        // and 0 while the fade runs.
        if (seconds < m_fadePoint && m_fadedOutStream == m_stream) {
            m_fadedOutStream = 0;
            m_engine->slideVolume(m_stream, sliderVolume(m_volume), kFadeMs);
        }
    }
    m_seekedWhilePaused = m_engine->activity(m_stream) == audio::Activity::Paused;
    emit seeked(seconds);
}

void Player::setVolume(int position)
{
    position = std::clamp(position, 0, 100);
    if (position == m_volume)
        return;
    m_volume = position;
    if (m_engine)
        m_engine->setVolume(m_stream, m_stream != 0 ? sliderVolume(m_volume) : 0.0f);
    emit volumeChanged(m_volume);
}

// On the engine's sync thread, four seconds before the end (and again whenever playback passes there).
// A seek made since the fade point was crossed has replaced what it was set for (moves is the stream's
// move count then): the track plays on from where the seek put it, unfaded.
void Player::FadeOutSyncProc(audio::Handle, audio::Handle channel, std::uint32_t moves, void* user)
{
    auto* self = static_cast<Player*>(user);
    std::lock_guard fade(self->m_fadeMutex);
    audio::Engine* engine = self->m_syncEngine.load();
    if (!engine || engine->moves(channel) != moves)
        return;
    self->m_fadedOutStream = channel;
    engine->slideVolume(channel, 0.0f, kFadeMs);
}

// On the engine's sync thread, once the track has played to its end: handled on this object's
// thread, and this thread waits until it has.
void Player::SongEndedCallback(audio::Handle, audio::Handle channel, std::uint32_t, void* user)
{
    static_cast<Player*>(user)->m_trackEnds.deliver(channel);
}

// It can arrive late: a track that ends while Stop, Next, Previous, First or Last waits is handed
// over only after that command, which has already moved on. Only the end of the loaded track counts.
void Player::endOfTrackArrived(audio::Handle stream)
{
    if (!m_engine || stream != m_stream)
        return;
    emit stateChanged();
    emit trackEnded();
}

void Player::setBands(const equalizer::EqualizerBands& bands)
{
    m_bands = bands;
    for (int band = 0; band < equalizer::kBands; ++band)
        moveBand(band, bands.positions[band]);
}

void Player::moveBand(int band, int position)
{
    position = std::clamp(position, -kHighestBandPosition, kHighestBandPosition);
    m_bands.positions[band] = position;
    m_bands.BandParams[band].gain = float(-position);
    applyBand(band);
    emit bandChanged(band);
}

void Player::SetEqualizer(audio::Handle AStream)
{
    for (int band = 0; band < equalizer::kBands; ++band) {
        m_bandEffects[band] = m_engine ? m_engine->addEffect(AStream, audio::kParamEqEffect, 0) : 0;
        applyBand(band);
    }
}

void Player::applyBand(int band)
{
    const audio::Handle fx = m_bandEffects[band];
    if (!m_engine || fx == 0 || m_engine->setEffectParameters(fx, m_bands.BandParams[band]))
        return;
    // A centre or bandwidth the engine cannot honour (a hand-edited file): the band keeps what its
    // effect holds, with the slider's gain, so the slider still works and the file heals when saved.
    audio::ParamEq held;
    if (m_engine->effectParameters(fx, held)) {
        held.gain = m_bands.BandParams[band].gain;
        m_bands.BandParams[band] = held;
        m_engine->setEffectParameters(fx, held);
    }
}
