#pragma once

#include "InstanceLock.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace single_instance {

// The user's private runtime folder: $XDG_RUNTIME_DIR, or else /tmp/tunsel-<uid>, created 0700 and
// refused when someone else owns it or can enter it. Empty when neither is usable; errorCode is set.
QString runtimeFolder(int* errorCode = nullptr);

QString lockPath(const QString& folder);
// The system's report of an error: its code and its text.
QString systemErrorReport(int code);
QString socketPath(const QString& folder);

// The running copy's end of the hand-off: a user-only local socket. Each request is handled on the
// user-interface thread; the sender is answered only after that.
class HandOffServer : public QObject {
    Q_OBJECT
public:
    explicit HandOffServer(QObject* parent = nullptr);
    ~HandOffServer() override;

    // Removes a socket left behind by a dead copy, then listens. Call only while holding the lock.
    bool listen(const QString& path);
    // Until release, connections wait unanswered: the copy can listen as soon as it holds the lock,
    // before it has a window to hand files to. Release handles the waiting ones first.
    void hold() { m_holding = true; }
    void release();
    // For good, once the window has closed: no more connections, and requests not yet handled are
    // dropped unanswered, so their senders turn to the next running copy.
    void stop();

    // Runs with a non-empty path from a record.
    std::function<void(const QString&)> onPath;
    // Runs after every accepted request, with or without a path.
    std::function<void()> onBringToFront;

    // For tests: leave the socket reachable by other users so the peer check itself can be exercised.
    void setWorldAccessForTesting(bool on) { m_worldAccess = on; }

private:
    void acceptConnections();
    void readFrom(QLocalSocket* socket);
    void handle(const QPointer<QLocalSocket>& socket, const QString& path);

    QLocalServer* m_server;
    bool m_worldAccess = false;
    bool m_holding = false;
    bool m_stopped = false;
};

// How long a start that finds the lock taken keeps trying to reach the running copy, which may not
// listen yet (starting) or no more (closing), and how often it tries meanwhile.
inline constexpr int kListenWaitMs = 5000;
inline constexpr int kKnockIntervalMs = 50;

enum class HandOff {
    Handled,      // the running copy handled the request and answered
    NotListening, // nobody listens: the copy is starting, or has closed
    Dropped,      // the copy closed the connection unanswered: its window has closed
    Failed,       // no answer in time, or a wrong one
};

// The second start's end, one attempt: delivers the file (if any) and waits up to timeoutMs until the
// running copy has handled it and brought its window forward.
HandOff sendHandOff(const QString& socketPath, const std::optional<QString>& file, int timeoutMs = 60000);

} // namespace single_instance
