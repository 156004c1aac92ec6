#include "MprisAdaptors.h"

#include "MprisService.h"

#include <QDBusError>
#include <QUrl>

namespace {

const QString kBusyError = QStringLiteral("org.mpris.MediaPlayer2.tunsel.Error.Busy");
const QString kBusyText = QStringLiteral("A dialog of the player is open; close it first.");

} // namespace

MprisRootAdaptor::MprisRootAdaptor(QObject* owner, MprisService* service)
    : QDBusAbstractAdaptor(owner), m_service(service)
{
}

QString MprisRootAdaptor::identity() const { return QStringLiteral("Tunsel"); }

QString MprisRootAdaptor::desktopEntry() const { return QStringLiteral("tunsel"); }

QStringList MprisRootAdaptor::supportedUriSchemes() const { return {QStringLiteral("file")}; }

QStringList MprisRootAdaptor::supportedMimeTypes() const
{
    return {QStringLiteral("audio/mpeg"), QStringLiteral("audio/flac"), QStringLiteral("audio/x-flac")};
}

void MprisRootAdaptor::Raise()
{
    if (!m_service->runCommand([s = m_service] { s->raise(); }))
        sendErrorReply(kBusyError, kBusyText);
}

void MprisRootAdaptor::Quit()
{
    if (!m_service->runCommand([s = m_service] { s->quit(); }))
        sendErrorReply(kBusyError, kBusyText);
}

MprisPlayerAdaptor::MprisPlayerAdaptor(QObject* owner, MprisService* service)
    : QDBusAbstractAdaptor(owner), m_service(service)
{
}

void MprisPlayerAdaptor::command(std::function<void()> action)
{
    if (!m_service->runCommand(std::move(action)))
        sendErrorReply(kBusyError, kBusyText);
}

QString MprisPlayerAdaptor::playbackStatus() const { return m_service->playbackStatus(); }
QVariantMap MprisPlayerAdaptor::metadata() const { return m_service->metadata(); }
double MprisPlayerAdaptor::volume() const { return m_service->volume(); }
void MprisPlayerAdaptor::setVolume(double volume) { m_service->setVolume(volume); }
qlonglong MprisPlayerAdaptor::position() const { return m_service->position(); }
bool MprisPlayerAdaptor::canGoNext() const { return m_service->canGoNext(); }
bool MprisPlayerAdaptor::canGoPrevious() const { return m_service->canGoPrevious(); }
bool MprisPlayerAdaptor::canPlay() const { return m_service->canPlay(); }
bool MprisPlayerAdaptor::canPause() const { return m_service->canPause(); }
bool MprisPlayerAdaptor::canSeek() const { return m_service->canSeek(); }

void MprisPlayerAdaptor::Next() { command([s = m_service] { s->next(); }); }
void MprisPlayerAdaptor::Previous() { command([s = m_service] { s->previous(); }); }
void MprisPlayerAdaptor::Pause() { command([s = m_service] { s->pause(); }); }
void MprisPlayerAdaptor::PlayPause() { command([s = m_service] { s->playPause(); }); }
void MprisPlayerAdaptor::Stop() { command([s = m_service] { s->stop(); }); }
void MprisPlayerAdaptor::Play() { command([s = m_service] { s->play(); }); }
void MprisPlayerAdaptor::Seek(qlonglong Offset) { command([s = m_service, Offset] { s->seek(Offset); }); }

void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath& TrackId, qlonglong Position)
{
    command([s = m_service, id = TrackId.path(), Position] { s->setPosition(id, Position); });
}

void MprisPlayerAdaptor::OpenUri(const QString& Uri)
{
    if (!QUrl(Uri).isLocalFile()) {
        sendErrorReply(QDBusError::NotSupported, QStringLiteral("Only local files can be opened: ") + Uri);
        return;
    }
    command([s = m_service, Uri] { s->openUri(Uri); });
}
