/*
 * Puts the player on the session bus and keeps the desktop's picture of it current. Transport
 * commands go straight to m_commands, while volume, shuffle and loop writes pass through
 * runCommand; reads are computed afresh from m_player and m_playlist. Signals from those two start
 * a single-shot timer, and when it fires announceChanges compares a new snapshot with m_last and
 * sends the difference. A starting track also passes through readTags and takeTags, which can hold
 * that announcement back for up to kTagWaitMs. The signals are connected only once registration
 * has succeeded.
 */
#include "MprisService.h"

#include "MprisAdaptors.h"
#include "commands/Commands.h"
#include "playback/FadeRules.h"
#include "playback/Player.h"
#include "playback/TimeFormat.h"
#include "playlist/Playlist.h"
#include "rules/Logging.h"
#include "rules/PathNames.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QUrl>
#include <cmath>

const QString MprisService::kServiceName = QStringLiteral("org.mpris.MediaPlayer2.tunsel");
const QString MprisService::kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");

namespace {

const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
// The path MPRIS reserves for "no track"; metadata() compares against it to decide whether there
// is anything more to tell.
const QString kNoTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");

} // namespace

MprisService::MprisService(commands::Commands& commands, QDBusConnection bus, TagReader::Setup tagReading)
    : m_commands(commands), m_player(&commands.player()), m_playlist(&commands.playlist()), m_bus(std::move(bus)),
      m_tagReader(std::move(tagReading))
{
    // Both adaptors are children of this object, which deletes them. They have to exist before
    // registerObject, whose default option exports an object's adaptors.
    new MprisRootAdaptor(this, this);
    m_playerAdaptor = new MprisPlayerAdaptor(this, this);
    if (!m_bus.isConnected()) {
        qCWarning(lcDesktop, "no session bus (%s): media keys and the desktop's sound menu will not reach the player",
                  qUtf8Printable(m_bus.lastError().message()));
        return;
    }
    // The object goes up before the name, so a client that sees the name appear finds the object
    // already answering. If the object is refused, the name is not asked for.
    if (!m_bus.registerObject(kObjectPath, this) || !m_bus.registerService(kServiceName)) {
        qCWarning(lcDesktop, "cannot take %s on the session bus (%s): media keys and the desktop's sound menu will "
                             "not reach the player",
                  qUtf8Printable(kServiceName), qUtf8Printable(m_bus.lastError().message()));
        m_bus.unregisterObject(kObjectPath);
        return;
    }
    m_registered = true;
    // The baseline for the first announcement: only what differs from this snapshot is sent.
    m_last = properties();
    m_announceTimer.setSingleShot(true);
    m_announceTimer.setInterval(0);
    connect(&m_announceTimer, &QTimer::timeout, this, &MprisService::announceChanges);
    // The braces deduce a single pointer type, so only signals with the same class and parameter
    // list can share such a loop.
    for (auto signal : {&Player::stateChanged, &Player::trackEnded})
        connect(m_player, signal, this, &MprisService::announceSoon);
    connect(m_player, &Player::trackStarted, this, &MprisService::readTags);
    connect(&m_tagReader, &TagReader::finished, this, &MprisService::takeTags);
    connect(m_player, &Player::volumeChanged, this, &MprisService::announceSoon);
    connect(m_player, &Player::orderIndexChanged, this, &MprisService::announceSoon);
    connect(m_player, &Player::seeked, this, &MprisService::announceSeek);
    connect(m_player, &Player::resumedElsewhere, this, &MprisService::announceSeek);
    for (auto signal : {&Playlist::contentsChanged, &Playlist::modesChanged})
        connect(m_playlist, signal, this, &MprisService::announceSoon);
    // The bus is taken after the window's first show, which may have started a track already (one
    // given on the command line).
    if (m_player->CurrentStream() != 0)
        readTags();
}

MprisService::~MprisService()
{
    if (!m_registered)
        return;
    // The reverse of the constructor's order, so the name is never on the bus without its object.
    m_bus.unregisterService(kServiceName);
    m_bus.unregisterObject(kObjectPath);
}

// While a track's tags are awaited, the announcement of everything that changed is held with it
// (announceChanges), so the desktop hears of the new track once, whole; otherwise at once.
void MprisService::announceSoon()
{
    // Restarting a running timer at 0 merges a burst of changes into one announcement. While tags
    // are awaited the running timer may hold the rest of the wait, and a restart would cut it
    // short.
    if (!waitingForTags() || !m_announceTimer.isActive())
        m_announceTimer.start(0);
}

void MprisService::readTags()
{
    // Ties the tags to this stream: metadata() uses them only while it is still the current one.
    m_tagsStream = m_player->CurrentStream();
    m_tags.reset();
    m_tagsAsked.start();
    // Without a reader program this starts nothing, isReading() stays false, and the announcement
    // goes out without a wait.
    m_tagReader.read(m_player->loadedTrack());
    announceSoon();
}

void MprisService::takeTags(const QString& track, const tags::TrackTags& tags)
{
    // A late result for a track that has been replaced is dropped. The path alone would not do,
    // since the same file may have been started again as a new stream.
    if (m_player->CurrentStream() != m_tagsStream || m_player->loadedTrack() != track)
        return;
    m_tags = tags;
    // Replaces whatever remains of the wait. A failed read arrives here too, as a default
    // TrackTags, and so ends the wait the same way.
    m_announceTimer.start(0);
}

bool MprisService::waitingForTags() const
{
    return m_tagReader.isReading() && m_tagsStream != 0 && m_tagsStream == m_player->CurrentStream()
        && !m_tagsAsked.hasExpired(kTagWaitMs);
}

bool MprisService::runCommand(std::function<void()> command) { return m_commands.post(std::move(command)); }

void MprisService::raise() { m_commands.bringWindowToFront(); }
void MprisService::quit() { m_commands.exit(); }
void MprisService::play() { m_commands.play(); }
void MprisService::playPause() { m_commands.pauseOrResume(); }
void MprisService::stop() { m_commands.stop(); }
void MprisService::next() { m_commands.next(); }
void MprisService::previous() { m_commands.previous(); }

// Pause alone never starts or resumes anything, as the Pause button would with nothing playing.
void MprisService::pause()
{
    if (playbackStatus() == QLatin1String("Playing"))
        m_commands.pauseOrResume();
}

void MprisService::seek(qlonglong offsetUs)
{
    // With no stream loaded there is no position to move from, so the call is ignored.
    if (!canSeek())
        return;
    // At 10 s an offset of -15000000 would give -5 s and is held at 0. At 198 s of a 200 s track,
    // an offset of 5000000 gives 203000000, which is beyond 200000000 and moves on to the next
    // entry.
    const qlonglong target = std::max<qlonglong>(0, position() + offsetUs);
    if (double(target) > m_player->TotalDuration() * 1e6) {
        next(); // past the end: as if the track had ended
        return;
    }
    seekTo(target);
}

void MprisService::setPosition(const QString& trackId, qlonglong positionUs)
{
    // Unlike seek(), a place outside the track is ignored, not clamped or turned into next();
    // exactly the end is still accepted. The id check keeps a late call meant for the previous
    // track from moving the new one.
    if (!canSeek() || trackId != this->trackId() || positionUs < 0
        || double(positionUs) > m_player->TotalDuration() * 1e6)
        return;
    seekTo(positionUs);
}

void MprisService::seekTo(qlonglong positionUs)
{
    // Converted to seconds before rounding: 83400000 becomes 83.4 and then 83.
    m_commands.seekTo(double(playback::roundHalfEven(double(positionUs) / 1e6)));
}

// The seek bar shows where the track went; the bus is told at once, with the position it reads now.
void MprisService::announceSeek(double)
{
    if (m_registered)
        emit m_playerAdaptor->Seeked(position());
}

// Expects a file URL, as toLocalFile gives an empty string for other schemes.
void MprisService::openUri(const QUrl& file) { m_commands.takeHandedOverFile(file.toLocalFile()); }

QString MprisService::playbackStatus() const
{
    // These strings are MPRIS's own values, and pause() compares against them too, so they must
    // not be reworded or translated.
    switch (m_player->state()) {
    case Player::State::Playing:
        return QStringLiteral("Playing");
    case Player::State::Paused:
        return QStringLiteral("Paused");
    case Player::State::Stopped:
        break;
    }
    return QStringLiteral("Stopped");
}

QString MprisService::trackId() const
{
    if (!m_player->engine() || m_player->CurrentStream() == 0)
        return kNoTrack;
    // Stream 7 gives "/tunsel/track/7". A number keeps this a valid object path, which a file name
    // with spaces or dots would not.
    return QStringLiteral("/tunsel/track/") + QString::number(m_player->CurrentStream());
}

QVariantMap MprisService::metadata() const
{
    QVariantMap map;
    const QString id = trackId();
    // Wrapped as QDBusObjectPath so that it travels as an object path and not as a plain string.
    map.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(id)));
    if (id == kNoTrack)
        return map;
    const QString& path = m_player->loadedTrack();
    // The tags go in first, so the title falls back to the file name only when they brought none,
    // and the URL and length below replace any entry under the same keys.
    if (m_tags && m_tagsStream == m_player->CurrentStream())
        map.insert(tags::xesamFields(*m_tags));
    if (!map.contains(QStringLiteral("xesam:title")))
        map.insert(QStringLiteral("xesam:title"), paths::fileName(path));
    map.insert(QStringLiteral("xesam:url"), QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
    // Seconds to whole microseconds: 215.3 becomes 215300000.
    map.insert(QStringLiteral("mpris:length"), qlonglong(std::llround(m_player->TotalDuration() * 1e6)));
    return map;
}

double MprisService::volume() const { return playback::volumeFraction(m_player->volume()); }

// As a move of the volume slider to there, which a box that is open keeps out of reach as well.
void MprisService::setVolume(double volume)
{
    // std::clamp would let NaN through, since every comparison with it is false.
    if (std::isnan(volume))
        return;
    // Out of range values are pulled in, so 1.7 counts as 1.0. The slider position is worked out
    // now and captured by value, because the command runs after this call has returned.
    const int position = playback::sliderPositionFor(std::clamp(volume, 0.0, 1.0));
    if (!runCommand([this, position] { m_commands.setVolume(position); }))
        qCWarning(lcDesktop, "volume from the bus refused: a dialog is open");
}

qlonglong MprisService::position() const { return std::llround(m_player->positionSeconds() * 1e6); }

bool MprisService::shuffle() const { return m_playlist->shuffle(); }

void MprisService::setShuffle(bool on)
{
    // The comparison belongs inside the posted command because the only tool is a toggle. If two
    // writes of true were both compared before either ran, the second would switch shuffle off
    // again.
    runCommand([this, on] {
        if (shuffle() != on)
            m_commands.toggleShuffle();
    });
}

QString MprisService::loopStatus() const
{
    return m_playlist->loop() ? QStringLiteral("Playlist") : QStringLiteral("None");
}

void MprisService::setLoopStatus(const QString& status)
{
    if (status != QLatin1String("Playlist") && status != QLatin1String("None")) {
        qCWarning(lcDesktop, "loop status %s refused: the player loops the whole playlist or nothing",
                  qUtf8Printable(status));
        return;
    }
    // Compared when the command runs, as in setShuffle. status is captured by copy, since the
    // caller's string may be gone by then.
    runCommand([this, status] {
        if (loopStatus() != status)
            m_commands.toggleLoop();
    });
}

// Next does something when a following entry exists or the playlist loops.
bool MprisService::canGoNext() const
{
    const int n = m_playlist->count();
    // With 5 entries, index 3 can go on, while index 4 can only when the playlist loops.
    return n > 0 && (m_player->CurrentOrderIndex() < n - 1 || m_playlist->loop());
}

// Looping makes no difference here, unlike in canGoNext: the first entry has no previous one.
bool MprisService::canGoPrevious() const { return m_playlist->count() > 0 && m_player->CurrentOrderIndex() > 0; }

bool MprisService::canPlay() const { return m_playlist->count() > 0; }

bool MprisService::canPause() const { return canPlay(); }

// The exact opposite of the case in which trackId() returns kNoTrack, so setPosition never gets to
// match that id.
bool MprisService::canSeek() const { return m_player->engine() && m_player->CurrentStream() != 0; }

// The snapshot that announceChanges compares. Position is left out because it moves all the time
// during playback and would make each comparison differ. A new property whose changes clients
// should hear of must be added here.
QVariantMap MprisService::properties() const
{
    QVariantMap p;
    p.insert(QStringLiteral("PlaybackStatus"), playbackStatus());
    p.insert(QStringLiteral("Metadata"), metadata());
    p.insert(QStringLiteral("Volume"), volume());
    p.insert(QStringLiteral("CanGoNext"), canGoNext());
    p.insert(QStringLiteral("CanGoPrevious"), canGoPrevious());
    p.insert(QStringLiteral("CanPlay"), canPlay());
    p.insert(QStringLiteral("CanPause"), canPause());
    p.insert(QStringLiteral("CanSeek"), canSeek());
    p.insert(QStringLiteral("Shuffle"), shuffle());
    p.insert(QStringLiteral("LoopStatus"), loopStatus());
    return p;
}

void MprisService::announceChanges()
{
    if (waitingForTags()) {
        // Sleeps for the rest of the wait: 120 ms after the request, that is 380 ms. At exactly
        // 500 ms hasExpired is still false and the rest is 0, so the floor of 1 ms lets the clock
        // move on.
        m_announceTimer.start(int(std::max<qint64>(1, kTagWaitMs - m_tagsAsked.elapsed())));
        return;
    }
    const QVariantMap now = properties();
    QVariantMap changed;
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        // Metadata is compared as one value, so a single changed field sends the whole map again.
        if (m_last.value(it.key()) != it.value())
            changed.insert(it.key(), it.value());
    }
    m_last = now;
    if (changed.isEmpty())
        return;
    // Built by hand because QtDBus does not send PropertiesChanged for adaptor properties. The
    // arguments must keep this order: interface, changed values, then names of invalidated
    // properties, of which there are none.
    QDBusMessage signal = QDBusMessage::createSignal(kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    signal << kPlayerInterface << changed << QStringList();
    m_bus.send(signal);
}
