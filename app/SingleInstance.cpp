#include "SingleInstance.h"

#include "rules/HandOffRecord.h"
#include "state/WriteAll.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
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

void HandOffServer::stop()
{
    m_stopped = true;
    m_server->close();
    for (QLocalSocket* socket : m_server->findChildren<QLocalSocket*>())
        socket->abort();
}

void HandOffServer::acceptConnections()
{
    if (m_holding || m_stopped)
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
    const handoff::Request request = handoff::readRequest(socket->peek(handoff::kMaxRequestBytes));
    if (request.status == handoff::Request::Incomplete)
        return;
    if (request.status == handoff::Request::Refused) {
        socket->abort();
        return;
    }
    const QString path = request.path;
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    socket->findChild<QTimer*>()->stop(); // handling may wait on the user; the sender waits as long
    socket->readAll();

    // Handled from the event loop, never inside the socket's own signal: a handler may open a modal
    // box, whose event loop deletes the socket if its sender gives up meanwhile, and the socket's code
    // that sent the signal would then go on in freed memory. The socket is held weakly from here on.
    QMetaObject::invokeMethod(
        this, [this, held = QPointer<QLocalSocket>(socket), path] { handle(held, path); }, Qt::QueuedConnection);
}

void HandOffServer::handle(const QPointer<QLocalSocket>& held, const QString& path)
{
    if (m_stopped) {
        if (held)
            held->abort();
        return;
    }
    // The sender is answered even when a handler fails, so it never waits in vain; one that went
    // away meanwhile is not, and nothing of it is touched.
    const auto answer = qScopeGuard([this, held] {
        if (held && held->state() == QLocalSocket::ConnectedState && !m_stopped) {
            held->write(&handoff::kHandled, 1);
            held->flush();
            held->disconnectFromServer();
        }
    });
    if (!path.isEmpty() && onPath)
        onPath(path);
    if (onBringToFront && !m_stopped)
        onBringToFront();
}

// Plain sockets: a start that finds the lock taken has no application object, and may still become
// the running copy and create one if the holder goes away.
HandOff sendHandOff(const QString& socketPath, const std::optional<QString>& file, int timeoutMs)
{
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof address.sun_path)
        return HandOff::Failed;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return HandOff::Failed;
    const auto closeSocket = qScopeGuard([fd] { ::close(fd); });
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return errno == ENOENT || errno == ECONNREFUSED ? HandOff::NotListening : HandOff::Failed;

    QByteArray request(1, file ? handoff::kCopyData : handoff::kBringToFront);
    if (file)
        request += handoff::encode(*file);
    if (!state::writeAll(fd, request))
        return HandOff::Dropped;

    // Like a sent window message, return only once the running copy has handled the request.
    QElapsedTimer waiting;
    waiting.start();
    for (;;) {
        pollfd ready {fd, POLLIN, 0};
        const int left = int(std::max<qint64>(0, timeoutMs - waiting.elapsed()));
        const int polled = ::poll(&ready, 1, left);
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0)
            return HandOff::Failed;
        char answer = 0;
        const ssize_t n = ::recv(fd, &answer, 1, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 || (n < 0 && errno == ECONNRESET))
            return HandOff::Dropped;
        if (n < 0)
            return HandOff::Failed;
        return answer == handoff::kHandled ? HandOff::Handled : HandOff::Failed;
    }
}

} // namespace single_instance
