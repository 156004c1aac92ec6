/*
 * Carries a signal out of its handler through a socket pair into the event loop, where the window
 * can be closed.
 */
#include "QuitSignals.h"

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QWidget>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};

// Only what a signal handler may do: one write to the pipe the event loop watches.
void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[0], &byte, 1);
}

} // namespace

void closeOnQuitSignals(QWidget* window)
{
    // Made before the handlers are installed, so they find valid descriptors. Non-blocking, so a
    // full buffer cannot hang the handler and the read loop below ends once the socket is drained.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, window);
    QObject::connect(notifier, &QSocketNotifier::activated, window, [window] {
        char bytes[16];
        // Emptied first, or the notifier would fire again; several signals waiting together cause
        // one close.
        while (::read(g_pipe[1], bytes, sizeof bytes) > 0) {
        }
        window->close();
    });
    struct sigaction action {};
    action.sa_handler = &onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);

    QObject::connect(qApp, &QGuiApplication::commitDataRequest, window, [window](QSessionManager&) { window->close(); });
}
