#include "SingleInstance.h"

#include "HandOffRecord.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QThread>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace single_instance {

namespace {

constexpr int kRequestTimeoutMs = 5000;

bool isPrivateFolder(const QByteArray& path)
{
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid()
        && (st.st_mode & 077) == 0;
}

bool peerIsThisUser(QLocalSocket* socket)
{
    ucred credentials {};
    socklen_t size = sizeof credentials;
    if (::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    return credentials.uid == ::getuid();
}

} // namespace

QString runtimeFolder(int* errorCode)
{
    const QByteArray xdg = qgetenv("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty() && QDir(QString::fromLocal8Bit(xdg)).exists())
        return QString::fromLocal8Bit(xdg);

    const QByteArray fallback = "/tmp/tunsel-" + QByteArray::number(::getuid());
    if (::mkdir(fallback.constData(), 0700) != 0 && errno != EEXIST) {
        if (errorCode)
            *errorCode = errno;
        return {};
    }
    if (!isPrivateFolder(fallback)) {
        if (errorCode)
            *errorCode = EACCES;
        return {};
    }
    return QString::fromLocal8Bit(fallback);
}

QString lockPath(const QString& folder) { return folder + QStringLiteral("/Global-MyUniqueApplicationMutex.lock"); }

QString socketPath(const QString& folder) { return folder + QStringLiteral("/Zozuderu.socket"); }

QString systemErrorReport(int code)
{
    return QString::number(code) + QStringLiteral(" - ") + QString::fromLocal8Bit(std::strerror(code));
}

InstanceLock::~InstanceLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

InstanceLock::State InstanceLock::create(const QString& path)
{
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd < 0) {
        m_errorCode = errno;
        return State::Failed;
    }
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0)
        return State::Created;
    if (errno == EWOULDBLOCK)
        return State::AlreadyExists;
    m_errorCode = errno;
    return State::Failed;
}


HandOffServer::HandOffServer(QObject* parent) : QObject(parent), m_server(new QLocalServer(this))
{
    connect(m_server, &QLocalServer::newConnection, this, &HandOffServer::acceptConnections);
}

HandOffServer::~HandOffServer() = default;

bool HandOffServer::listen(const QString& path)
{
    QLocalServer::removeServer(path);
    m_server->setSocketOptions(m_worldAccess ? QLocalServer::WorldAccessOption : QLocalServer::UserAccessOption);
    return m_server->listen(path);
}

void HandOffServer::release()
{
    m_holding = false;
    acceptConnections();
}

void HandOffServer::acceptConnections()
{
    if (m_holding)
        return;
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(socket)) {
            socket->abort();
            continue;
        }
        // A sender that stalls mid-request is dropped rather than kept forever.
        auto* stall = new QTimer(socket);
        stall->setSingleShot(true);
        connect(stall, &QTimer::timeout, socket, &QLocalSocket::abort);
        stall->start(kRequestTimeoutMs);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        if (socket->bytesAvailable() > 0)
            readFrom(socket);
    }
}

void HandOffServer::readFrom(QLocalSocket* socket)
{
    // Requests are small; peek until the whole one is there, so nothing is read twice.
    const QByteArray received = socket->peek(1 + handoff::kHeaderBytes + handoff::kMaxDataBytes);
    if (received.isEmpty())
        return;

    QString path;
    if (received.at(0) == handoff::kCopyData) {
        const handoff::Parsed parsed = handoff::parse(received.mid(1));
        if (parsed.status == handoff::Parsed::Incomplete)
            return;
        if (parsed.status == handoff::Parsed::Malformed) {
            socket->abort();
            return;
        }
        path = parsed.text;
    } else if (received.at(0) != handoff::kBringToFront) {
        socket->abort();
        return;
    }
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    socket->findChild<QTimer*>()->stop(); // handling may wait on the user; the sender waits as long
    socket->readAll();

    // The sender is answered even when a handler fails, so it never waits in vain. A handler may
    // show a message box, whose event loop deletes the socket if the sender gives up meanwhile:
    // it is held weakly and looked at again before answering.
    const QPointer<QLocalSocket> held(socket);
    const auto answer = qScopeGuard([held] {
        if (held && held->state() == QLocalSocket::ConnectedState) {
            held->write(&handoff::kHandled, 1);
            held->flush();
            held->disconnectFromServer();
        }
    });
    if (!path.isEmpty() && onPath)
        onPath(path);
    if (onBringToFront)
        onBringToFront();
}

bool sendHandOff(const QString& path, const std::optional<QString>& argument, int timeoutMs, int listenWaitMs)
{
    // The copy that holds the lock may not be listening yet (files opened many at once start many
    // copies together): keep knocking for a bounded while rather than lose the file.
    QLocalSocket socket;
    QElapsedTimer waiting;
    waiting.start();
    for (;;) {
        socket.connectToServer(path);
        if (socket.waitForConnected(timeoutMs))
            break;
        const auto error = socket.error();
        const bool notYet = error == QLocalSocket::ServerNotFoundError || error == QLocalSocket::ConnectionRefusedError;
        if (!notYet || waiting.elapsed() >= listenWaitMs)
            return false;
        socket.abort();
        QThread::msleep(kKnockIntervalMs);
    }

    QByteArray request(1, argument ? handoff::kCopyData : handoff::kBringToFront);
    if (argument)
        request += handoff::encode(*argument);
    socket.write(request);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    // Like a sent window message, return only once the running copy has handled the request.
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    }
    return socket.read(1).at(0) == handoff::kHandled;
}

} // namespace single_instance
