#include "MprisService.h"

#include "MprisAdaptors.h"
#include "audio/Engine.h"
#include "playback/FadeRules.h"
#include "playback/TimeFormat.h"
#include "rules/Logging.h"
#include "ui/MainUnit.h"
#include "ui/controls/CheckBox.h"
#include "ui/controls/ListBox.h"
#include "ui/controls/RunHandler.h"
#include "ui/controls/SeekBar.h"
#include "ui/controls/Slider.h"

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
// A position further than this from where playback alone would have taken it was moved by a seek.
constexpr qlonglong kSeekJumpUs = 1'000'000;

bool dialogOpen() { return QApplication::activeModalWidget() != nullptr; }

// Closed: shown once and hidden since (a minimised window still counts as shown).
bool closed(const QWidget* window) { return window->testAttribute(Qt::WA_WState_ExplicitShowHide) && window->isHidden(); }

} // namespace

MprisService::MprisService(TMainForm* player, QDBusConnection bus) : m_player(player), m_bus(std::move(bus))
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
    m_last = snapshot();
    m_sinceLast.start();
    m_announceTimer.setSingleShot(true);
    m_announceTimer.setInterval(0);
    connect(&m_announceTimer, &QTimer::timeout, this, &MprisService::announceChanges);
    // Whatever changes the player arrives as an event (a click, a key, a timer, a track's end, a
    // hand-off, a call from the bus): one look once the events at hand have been handled.
    qApp->installEventFilter(this);
}

MprisService::~MprisService()
{
    if (!m_registered)
        return;
    qApp->removeEventFilter(this);
    m_bus.unregisterService(kServiceName);
    m_bus.unregisterObject(kObjectPath);
}

bool MprisService::eventFilter(QObject* watched, QEvent*)
{
    if (watched != &m_announceTimer && !m_announceTimer.isActive())
        m_announceTimer.start();
    return false;
}

bool MprisService::runCommand(std::function<void()> command)
{
    if (dialogOpen() || closed(m_player))
        return false;
    QTimer::singleShot(0, this, [this, command = std::move(command)] {
        // A box may have opened between the call and now, which blocks the buttons and so this; and
        // a command after Quit finds the window closed and its sound released.
        if (!dialogOpen() && !closed(m_player))
            runHandler(command);
    });
    return true;
}

void MprisService::raise() { m_player->bringToFront(); }
void MprisService::quit() { m_player->SpeedButton7Click(); }
void MprisService::play() { m_player->SpeedButton1Click(); }
void MprisService::playPause() { m_player->SpeedButton6Click(); }
void MprisService::stop() { m_player->SpeedButton3Click(); }
void MprisService::next() { m_player->SpeedButton4Click(); }
void MprisService::previous() { m_player->SpeedButton5Click(); }

// Pause alone never starts or resumes anything, as the Pause button would with nothing playing.
void MprisService::pause()
{
    if (playbackStatus() == QLatin1String("Playing"))
        m_player->SpeedButton6Click();
}

void MprisService::seek(qlonglong offsetUs)
{
    if (!canSeek())
        return;
    const qlonglong target = std::max<qlonglong>(0, position() + offsetUs);
    if (double(target) > m_player->TotalDuration * 1e6) {
        next(); // past the end: as if the track had ended
        return;
    }
    moveSeekBarTo(target);
}

void MprisService::setPosition(const QString& trackId, qlonglong positionUs)
{
    if (!canSeek() || trackId != this->trackId() || positionUs < 0 || double(positionUs) > m_player->TotalDuration * 1e6)
        return;
    moveSeekBarTo(positionUs);
}

// As a drag of the seek bar to there, which goes in whole seconds.
void MprisService::moveSeekBarTo(qlonglong positionUs)
{
    m_player->JvProgressBar1MouseDown(Qt::LeftButton, 0, 0);
    m_player->JvProgressBar1->setPosition(int(playback::roundHalfEven(double(positionUs) / 1e6)));
    m_player->JvProgressBar1MouseUp(Qt::LeftButton, 0, 0);
    m_last.position = position();
    m_sinceLast.restart();
    emit m_playerAdaptor->Seeked(m_last.position);
}

void MprisService::openUri(const QUrl& file) { m_player->WMCopyData(file.toLocalFile()); }

QString MprisService::playbackStatus() const
{
    audio::Engine* engine = m_player->engine();
    if (!engine || m_player->CurrentStream == 0)
        return QStringLiteral("Stopped");
    switch (engine->activity(m_player->CurrentStream)) {
    case audio::Activity::Playing:
        return QStringLiteral("Playing");
    case audio::Activity::Paused:
        return QStringLiteral("Paused");
    default:
        return QStringLiteral("Stopped");
    }
}

QString MprisService::trackId() const
{
    if (!m_player->engine() || m_player->CurrentStream == 0)
        return kNoTrack;
    return QStringLiteral("/tunsel/track/") + QString::number(m_player->CurrentStream);
}

QVariantMap MprisService::metadata() const
{
    QVariantMap map;
    const QString id = trackId();
    map.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(id)));
    if (id == kNoTrack)
        return map;
    const QString& path = m_player->loadedTrack();
    map.insert(QStringLiteral("xesam:title"), TMainForm::FileNameFromPath(path));
    map.insert(QStringLiteral("xesam:url"), QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
    map.insert(QStringLiteral("mpris:length"), qlonglong(std::llround(m_player->TotalDuration * 1e6)));
    return map;
}

double MprisService::volume() const { return playback::volumeFraction(m_player->TrackBarVolume->position()); }

// Moves the volume slider, which sets the volume as a drag of it would.
void MprisService::setVolume(double volume)
{
    if (std::isnan(volume))
        return;
    m_player->TrackBarVolume->setPosition(playback::sliderPositionFor(std::clamp(volume, 0.0, 1.0)));
}

qlonglong MprisService::position() const
{
    audio::Engine* engine = m_player->engine();
    if (!engine || m_player->CurrentStream == 0)
        return 0;
    const auto stream = m_player->CurrentStream;
    return std::llround(engine->bytesToSeconds(stream, engine->position(stream)) * 1e6);
}

bool MprisService::shuffle() const { return m_player->CheckBox1->isChecked(); }

void MprisService::setShuffle(bool on)
{
    runCommand([this, on] {
        if (shuffle() != on)
            m_player->ShuffleON1Click();
    });
}

QString MprisService::loopStatus() const
{
    return m_player->CheckBox2->isChecked() ? QStringLiteral("Playlist") : QStringLiteral("None");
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
            m_player->RepeatPlayList1Click();
    });
}

// Next does something when a following entry exists or the playlist loops.
bool MprisService::canGoNext() const
{
    const int n = m_player->ListBox1->entryCount();
    return n > 0 && (m_player->CurrentOrderIndex < n - 1 || m_player->CheckBox2->isChecked());
}

bool MprisService::canGoPrevious() const
{
    return m_player->ListBox1->entryCount() > 0 && m_player->CurrentOrderIndex > 0;
}

bool MprisService::canPlay() const { return m_player->ListBox1->entryCount() > 0; }

bool MprisService::canPause() const { return canPlay(); }

bool MprisService::canSeek() const { return m_player->engine() && m_player->CurrentStream != 0; }

MprisService::Snapshot MprisService::snapshot() const
{
    Snapshot s;
    s.player.insert(QStringLiteral("PlaybackStatus"), playbackStatus());
    s.player.insert(QStringLiteral("Metadata"), metadata());
    s.player.insert(QStringLiteral("Volume"), volume());
    s.player.insert(QStringLiteral("CanGoNext"), canGoNext());
    s.player.insert(QStringLiteral("CanGoPrevious"), canGoPrevious());
    s.player.insert(QStringLiteral("CanPlay"), canPlay());
    s.player.insert(QStringLiteral("CanPause"), canPause());
    s.player.insert(QStringLiteral("CanSeek"), canSeek());
    s.player.insert(QStringLiteral("Shuffle"), shuffle());
    s.player.insert(QStringLiteral("LoopStatus"), loopStatus());
    s.position = position();
    s.playing = s.player.value(QStringLiteral("PlaybackStatus")) == QLatin1String("Playing");
    s.trackId = trackId();
    return s;
}

void MprisService::announceChanges()
{
    const Snapshot now = snapshot();
    QVariantMap changed;
    for (auto it = now.player.cbegin(); it != now.player.cend(); ++it) {
        if (m_last.player.value(it.key()) != it.value())
            changed.insert(it.key(), it.value());
    }
    if (!changed.isEmpty()) {
        QDBusMessage signal = QDBusMessage::createSignal(kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                         QStringLiteral("PropertiesChanged"));
        signal << kPlayerInterface << changed << QStringList();
        m_bus.send(signal);
    }
    if (now.trackId == m_last.trackId && now.trackId != kNoTrack) {
        const qlonglong expected = m_last.position + (m_last.playing ? m_sinceLast.elapsed() * 1000 : 0);
        if (std::llabs(now.position - expected) > kSeekJumpUs)
            emit m_playerAdaptor->Seeked(now.position);
    }
    m_last = now;
    m_sinceLast.restart();
}
