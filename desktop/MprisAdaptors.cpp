/*
 * Answers media player calls and property reads arriving over D-Bus by handing them to
 * MprisService; the adaptors keep no playback state of their own. Methods wrap their work in a
 * lambda and pass it through command(), which sends an error reply when the service refuses to run
 * it. Property reads and writes go straight to the service and have no such reply. OpenUri also
 * turns down addresses that are not local files before a command is asked for.
 */
#include "MprisAdaptors.h"

#include "MprisService.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QUrl>

namespace {

const QString kBusyError = QStringLiteral("org.mpris.MediaPlayer2.tunsel.Error.Busy");
const QString kBusyText = QStringLiteral("A dialog of the player is open, or the player is closing.");

void replyWithError(MprisService* service, const QDBusMessage& call, const QString& name, const QString& text)
{
    // The flag must be set before the slot returns, or Qt would send its automatic reply as well
    // and the call would be answered twice.
    call.setDelayedReply(true); // this reply instead of the empty one
    service->bus().send(call.createErrorReply(name, text));
}

// Runs a command, or answers the caller that a dialog is open.
void command(MprisService* service, const QDBusMessage& call, std::function<void()> action)
{
    // When the action is accepted nothing is sent here, and the caller gets Qt's automatic empty
    // reply, which says nothing of how the command ended. The actions capture the service pointer
    // and their arguments by value, so they stay usable after the slot has returned.
    if (!service->runCommand(std::move(action)))
        replyWithError(service, call, kBusyError, kBusyText);
}

} // namespace

// The owner becomes the QObject parent and deletes the adaptor, while the service is only pointed
// to and must outlive it.
MprisRootAdaptor::MprisRootAdaptor(QObject* owner, MprisService* service)
    : QDBusAbstractAdaptor(owner), m_service(service)
{
}

QString MprisRootAdaptor::identity() const { return QStringLiteral("Tunsel"); }

QString MprisRootAdaptor::desktopEntry() const { return QStringLiteral("tunsel"); }

// Matches OpenUri, which refuses every other scheme.
QStringList MprisRootAdaptor::supportedUriSchemes() const { return {QStringLiteral("file")}; }

QStringList MprisRootAdaptor::supportedMimeTypes() const
{
    return {QStringLiteral("audio/mpeg"), QStringLiteral("audio/flac"), QStringLiteral("audio/x-flac")};
}

// Qt fills in the trailing QDBusMessage itself; it is not part of the method's signature on the
// bus.
void MprisRootAdaptor::Raise(const QDBusMessage& call) { command(m_service, call, [s = m_service] { s->raise(); }); }
void MprisRootAdaptor::Quit(const QDBusMessage& call) { command(m_service, call, [s = m_service] { s->quit(); }); }

MprisPlayerAdaptor::MprisPlayerAdaptor(QObject* owner, MprisService* service)
    : QDBusAbstractAdaptor(owner), m_service(service)
{
}

QString MprisPlayerAdaptor::playbackStatus() const { return m_service->playbackStatus(); }
QVariantMap MprisPlayerAdaptor::metadata() const { return m_service->metadata(); }
double MprisPlayerAdaptor::volume() const { return m_service->volume(); }
// A property setter receives no message, so a refusal cannot be reported to the caller from here.
void MprisPlayerAdaptor::setVolume(double volume) { m_service->setVolume(volume); }
qlonglong MprisPlayerAdaptor::position() const { return m_service->position(); }
bool MprisPlayerAdaptor::canGoNext() const { return m_service->canGoNext(); }
bool MprisPlayerAdaptor::canGoPrevious() const { return m_service->canGoPrevious(); }
bool MprisPlayerAdaptor::canPlay() const { return m_service->canPlay(); }
bool MprisPlayerAdaptor::canPause() const { return m_service->canPause(); }
bool MprisPlayerAdaptor::canSeek() const { return m_service->canSeek(); }
bool MprisPlayerAdaptor::shuffle() const { return m_service->shuffle(); }
void MprisPlayerAdaptor::setShuffle(bool on) { m_service->setShuffle(on); }
QString MprisPlayerAdaptor::loopStatus() const { return m_service->loopStatus(); }
void MprisPlayerAdaptor::setLoopStatus(const QString& status) { m_service->setLoopStatus(status); }

void MprisPlayerAdaptor::Next(const QDBusMessage& call) { command(m_service, call, [s = m_service] { s->next(); }); }
void MprisPlayerAdaptor::Previous(const QDBusMessage& call) { command(m_service, call, [s = m_service] { s->previous(); }); }
void MprisPlayerAdaptor::Pause(const QDBusMessage& call) { command(m_service, call, [s = m_service] { s->pause(); }); }
void MprisPlayerAdaptor::PlayPause(const QDBusMessage& call) { command(m_service, call, [s = m_service] { s->playPause(); }); }
void MprisPlayerAdaptor::Stop(const QDBusMessage& call) { command(m_service, call, [s = m_service] { s->stop(); }); }
void MprisPlayerAdaptor::Play(const QDBusMessage& call) { command(m_service, call, [s = m_service] { s->play(); }); }
// MPRIS gives the offset in microseconds relative to the current position, so -5000000 means five
// seconds back.
void MprisPlayerAdaptor::Seek(qlonglong Offset, const QDBusMessage& call)
{
    command(m_service, call, [s = m_service, Offset] { s->seek(Offset); });
}

void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath& TrackId, qlonglong Position, const QDBusMessage& call)
{
    // The track id travels with the position, so the service can tell which track the request was
    // meant for.
    command(m_service, call, [s = m_service, id = TrackId.path(), Position] { s->setPosition(id, Position); });
}

void MprisPlayerAdaptor::OpenUri(const QString& Uri, const QDBusMessage& call)
{
    const QUrl url(Uri);
    if (!url.isLocalFile()) {
        replyWithError(m_service, call, QDBusError::errorString(QDBusError::NotSupported),
                       QStringLiteral("Only local files can be opened: ") + Uri);
        return;
    }
    command(m_service, call, [s = m_service, url] { s->openUri(url); });
}
