#include "QuitSignals.h"
#include "SingleInstance.h"

#include "commands/Commands.h"
#include "desktop/MprisService.h"
#include "playback/Player.h"
#include "playlist/Playlist.h"
#include "rules/CommandLine.h"
#include "rules/Logging.h"
#include "state/StateFolder.h"
#include "ui/Application.h"
#include "ui/EqualizerWindow.h"
#include "ui/MainWindow.h"
#include "ui/QtDialogs.h"
#include "ui/VisualStyle.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <optional>
#include <utility>

namespace {

using single_instance::HandOff;
using single_instance::InstanceLock;

int firstStart(int argc, char** argv, const QString& folder, const std::optional<QString>& file, InstanceLock& lock)
{
    QtDialogs user;
    Application app(argc, argv, user);
    // The launcher the desktop matches this window to (Wayland's app id, the task bar's icon).
    QGuiApplication::setDesktopFileName(QStringLiteral("tunsel"));
    // Listening comes first: copies started together with this one (a file manager opening many files
    // at once) find it at once and wait for their answer, which comes once the window exists.
    single_instance::HandOffServer server;
    server.hold();
    if (!server.listen(single_instance::socketPath(folder)))
        qCWarning(lcInstance, "cannot listen for files handed over by later starts; they will wait and give up");
    applyVisualStyle(app);

    Playlist playlist;
    Player player(Player::realParts());
    const state::Folder stateFolder = state::Folder::chosen();
    commands::Commands commands(playlist, player, user, stateFolder, file.value_or(QString()));
    MainWindow mainForm(commands);
    EqualizerWindow equalizer(player, user, stateFolder, &mainForm);
    equalizer.setAttribute(Qt::WA_QuitOnClose, false); // closing the player window alone ends the program
    mainForm.setEqualizerWindow(&equalizer);

    server.onPath = [&commands, &playlist](const QString& path) {
        qCDebug(lcInstance, "a later start hands over: %s", qUtf8Printable(path));
        commands.takeHandedOverFile(path);
        // For finding out where a file opened from a file manager went.
        qCDebug(lcInstance, "handed over: %s; %d in the playlist", qUtf8Printable(path), playlist.count());
    };
    server.onBringToFront = [&commands] { commands.bringWindowToFront(); };
    // Once the window has closed (its state saved) this copy is over, even while a message box of a
    // handler is still open (a quit signal came during it): it takes no more files, lets the next start
    // become the running copy, and ends, closing any box left open.
    QObject::connect(&mainForm, &MainWindow::closed, &app, [&server, &lock] {
        server.stop();
        lock.release();
        QCoreApplication::exit(0);
    });
    server.release();
    // The bus is the desktop's, not the window's: the player takes its name from the event loop, once
    // the window has been built and shown, instead of keeping the window waiting for the bus.
    std::optional<MprisService> mpris;
    QTimer::singleShot(0, &mainForm, [&mpris, &commands] { mpris.emplace(commands, QDBusConnection::sessionBus(), TagReader::installed()); });

    closeOnQuitSignals(&mainForm);
    mainForm.show();
    // A quit signal or the end of the session may have closed the window while a message box of its
    // first show was open; the exit asked for then came before the event loop ran.
    if (mainForm.isHidden())
        return 0;
    return app.exec();
}

// A start that finds the lock taken hands its file to the copy that holds it and ends once that copy
// has handled it. The holder may not listen yet (starting) or no more (its window has closed): this
// start keeps trying for a few seconds, and becomes the running copy itself once the lock is free.
// 1 when it could hand nothing over.
int start(int argc, char** argv, const std::optional<QString>& file)
{
    int folderError = 0;
    const QString folder = single_instance::runtimeFolder(&folderError);
    InstanceLock lock;
    QElapsedTimer waiting;
    waiting.start();
    bool waitedForAClosingCopy = false;
    bool saidWaiting = false;
    for (;;) {
        const auto state = folder.isEmpty() ? InstanceLock::State::Failed : lock.create(single_instance::lockPath(folder));
        if (state == InstanceLock::State::Created)
            return firstStart(argc, argv, folder, file, lock);
        if (state == InstanceLock::State::Failed) {
            const int code = folder.isEmpty() ? folderError : lock.errorCode();
            {
                QtDialogs user;
                Application app(argc, argv, user);
                user.showMessage(QStringLiteral("Error creating mutex: ") + single_instance::systemErrorReport(code));
            }
            if (!folder.isEmpty() && single_instance::sendHandOff(single_instance::socketPath(folder), file) == HandOff::Handled)
                return 0;
            qCWarning(lcInstance, "no running copy answered; nothing was handed over");
            return 1;
        }
        const HandOff result = single_instance::sendHandOff(single_instance::socketPath(folder), file);
        if (result == HandOff::Handled)
            return 0;
        // The copy it reached closed while this start waited for its answer: the next copy gets the
        // whole wait. Once only: a copy that drops every request (another user's) is given up on.
        if (result == HandOff::Dropped && !waitedForAClosingCopy) {
            waitedForAClosingCopy = true;
            waiting.restart();
        }
        if (result == HandOff::Failed || waiting.elapsed() >= single_instance::kListenWaitMs) {
            qCWarning(lcInstance, "another copy holds the lock but did not answer; nothing was handed over");
            return 1;
        }
        if (!std::exchange(saidWaiting, true))
            qCDebug(lcInstance, "another copy holds the lock and has not taken the file (yet); trying again");
        QThread::msleep(single_instance::kKnockIntervalMs);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // A peer that went away (a sender given up, a closed pipe) is an error to handle, not an end.
    std::signal(SIGPIPE, SIG_IGN);
    // Asked of the program, not of the running copy: answered here, touching nothing.
    QStringList undecodable;
    const command_line::Request request = command_line::parse(command_line::arguments(argc, argv, &undecodable));
    switch (request.action) {
    case command_line::Request::Action::Help:
        std::fputs(qUtf8Printable(command_line::helpText()), stdout);
        return 0;
    case command_line::Request::Action::Version:
        std::fputs(qUtf8Printable(command_line::versionText()), stdout);
        return 0;
    case command_line::Request::Action::Misuse:
        std::fprintf(stderr, "tunsel: %s\nTry 'tunsel --help' for more information.\n", qUtf8Printable(request.problem));
        return 2;
    case command_line::Request::Action::Run:
        break;
    }
    if (request.file && undecodable.contains(*request.file)) {
        std::fprintf(stderr, "tunsel: %s: the file's name is not valid UTF-8; the player cannot open it\n",
                     qUtf8Printable(*request.file));
        return 1;
    }
    std::optional<QString> file;
    if (request.file)
        file = command_line::absoluteFile(*request.file, QDir::currentPath());
    return start(argc, argv, file);
}
