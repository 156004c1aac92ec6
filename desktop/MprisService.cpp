#include "MprisService.h"

#include "MprisAdaptors.h"
#include "playback/FadeRules.h"
#include "playback/Player.h"
#include "playback/TimeFormat.h"
#include "playlist/Playlist.h"
#include "rules/Logging.h"
#include "rules/PathNames.h"
#include "ui/MainUnit.h"
#include "ui/controls/RunHandler.h"

#include <QApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QUrl>
#include <cmath>

const QString MprisService::kServiceName = QStringLiteral("org.mpris.MediaPlayer2.tunsel");
const QString MprisService::kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");

namespace {

const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kNoTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");

bool dialogOpen() { return QApplication::activeModalWidget() != nullptr; }

// Closed: shown once and hidden since (a minimised window still counts as shown).
bool closed(const QWidget* window) { return window->testAttribute(Qt::WA_WState_ExplicitShowHide) && window->isHidden(); }

} // namespace

MprisService::MprisService(TMainForm* window, QDBusConnection bus)
    : m_window(window), m_player(window->player()), m_playlist(window->playlist()), m_bus(std::move(bus))
{
    new MprisRootAdaptor(this, this);
    m_playerAdaptor = new MprisPlayerAdaptor(this, this);
    if (!m_bus.isConnected()) {
        qCWarning(lcDesktop, "no session bus (%s): media keys and the desktop's sound menu will not reach the player",
                  qUtf8Printable(m_bus.lastError().message()));
        return;
    }
    if (!m_bus.registerObject(kObjectPath, this) || !m_bus.registerService(kServiceName)) {
        qCWarning(lcDesktop, "cannot take %s on the session bus (%s): media keys and the desktop's sound menu will "
                             "not reach the player",
                  qUtf8Printable(kServiceName), qUtf8Printable(m_bus.lastError().message()));
        m_bus.unregisterObject(kObjectPath);
        return;
    }
    m_registered = true;
    m_last = properties();
    m_announceTimer.setSingleShot(true);
    m_announceTimer.setInterval(0);
    connect(&m_announceTimer, &QTimer::timeout, this, &MprisService::announceChanges);
    for (auto signal : {&Player::stateChanged, &Player::trackEnded})
        connect(m_player, signal, this, &MprisService::announceSoon);
    connect(m_player, &Player::trackStarted, this, &MprisService::announceSoon);
    connect(m_player, &Player::volumeChanged, this, &MprisService::announceSoon);
    connect(m_player, &Player::orderIndexChanged, this, &MprisService::announceSoon);
    connect(m_player, &Player::seeked, this, &MprisService::announceSeek);
    for (auto signal : {&Playlist::contentsChanged, &Playlist::modesChanged})
        connect(m_playlist, signal, this, &MprisService::announceSoon);
}

MprisService::~MprisService()
{
    if (!m_registered)
        return;
    m_bus.unregisterService(kServiceName);
    m_bus.unregisterObject(kObjectPath);
}

void MprisService::announceSoon()
{
    if (!m_announceTimer.isActive())
        m_announceTimer.start();
}

bool MprisService::runCommand(std::function<void()> command)
{
    if (dialogOpen() || closed(m_window))
        return false;
    QTimer::singleShot(0, this, [this, command = std::move(command)] {
        // A box may have opened between the call and now, which blocks the buttons and so this; and
        // a command after Quit finds the window closed and its sound released.
        if (!dialogOpen() && !closed(m_window))
            runHandler(command);
    });
    return true;
}

void MprisService::raise() { m_window->bringToFront(); }
void MprisService::quit() { m_window->SpeedButton7Click(); }
void MprisService::play() { m_window->SpeedButton1Click(); }
void MprisService::playPause() { m_window->SpeedButton6Click(); }
void MprisService::stop() { m_window->SpeedButton3Click(); }
void MprisService::next() { m_window->SpeedButton4Click(); }
void MprisService::previous() { m_window->SpeedButton5Click(); }

// Pause alone never starts or resumes anything, as the Pause button would with nothing playing.
void MprisService::pause()
{
    if (playbackStatus() == QLatin1String("Playing"))
        m_window->SpeedButton6Click();
}

void MprisService::seek(qlonglong offsetUs)
{
    if (!canSeek())
        return;
    const qlonglong target = std::max<qlonglong>(0, position() + offsetUs);
    if (double(target) > m_player->TotalDuration() * 1e6) {
        next(); // past the end: as if the track had ended
        return;
    }
    seekTo(target);
}

void MprisService::setPosition(const QString& trackId, qlonglong positionUs)
{
    if (!canSeek() || trackId != this->trackId() || positionUs < 0
        || double(positionUs) > m_player->TotalDuration() * 1e6)
        return;
    seekTo(positionUs);
}

void MprisService::seekTo(qlonglong positionUs)
{
    m_player->seekTo(double(playback::roundHalfEven(double(positionUs) / 1e6)));
}

// The seek bar shows where the track went; the bus is told at once, with the position it reads now.
void MprisService::announceSeek(double)
{
    if (m_registered)
        emit m_playerAdaptor->Seeked(position());
}

void MprisService::openUri(const QUrl& file) { m_window->WMCopyData(file.toLocalFile()); }

QString MprisService::playbackStatus() const
{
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
    return QStringLiteral("/tunsel/track/") + QString::number(m_player->CurrentStream());
}

QVariantMap MprisService::metadata() const
{
    QVariantMap map;
    const QString id = trackId();
    map.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(id)));
    if (id == kNoTrack)
        return map;
    const QString& path = m_player->loadedTrack();
    map.insert(QStringLiteral("xesam:title"), paths::fileName(path));
    map.insert(QStringLiteral("xesam:url"), QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
    map.insert(QStringLiteral("mpris:length"), qlonglong(std::llround(m_player->TotalDuration() * 1e6)));
    return map;
}

double MprisService::volume() const { return playback::volumeFraction(m_player->volume()); }

// As a move of the volume slider to there.
void MprisService::setVolume(double volume)
{
    if (std::isnan(volume))
        return;
    m_player->setVolume(playback::sliderPositionFor(std::clamp(volume, 0.0, 1.0)));
}

qlonglong MprisService::position() const { return std::llround(m_player->positionSeconds() * 1e6); }

bool MprisService::shuffle() const { return m_playlist->shuffle(); }

void MprisService::setShuffle(bool on)
{
    runCommand([this, on] {
        if (shuffle() != on)
            m_window->ShuffleON1Click();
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
    runCommand([this, status] {
        if (loopStatus() != status)
            m_window->RepeatPlayList1Click();
    });
}

// Next does something when a following entry exists or the playlist loops.
bool MprisService::canGoNext() const
{
    const int n = m_playlist->count();
    return n > 0 && (m_player->CurrentOrderIndex() < n - 1 || m_playlist->loop());
}

bool MprisService::canGoPrevious() const { return m_playlist->count() > 0 && m_player->CurrentOrderIndex() > 0; }

bool MprisService::canPlay() const { return m_playlist->count() > 0; }

bool MprisService::canPause() const { return canPlay(); }

bool MprisService::canSeek() const { return m_player->engine() && m_player->CurrentStream() != 0; }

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
    const QVariantMap now = properties();
    QVariantMap changed;
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        if (m_last.value(it.key()) != it.value())
            changed.insert(it.key(), it.value());
    }
    m_last = now;
    if (changed.isEmpty())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    signal << kPlayerInterface << changed << QStringList();
    m_bus.send(signal);
}
