#include "CommandLine.h"
#include "QuitSignals.h"
#include "SingleInstance.h"

#include "desktop/MprisService.h"
#include "equalizer/Unit1.h"
#include "ui/Application.h"
#include "ui/Dialogs.h"
#include "ui/Logging.h"
#include "ui/MainUnit.h"
#include "ui/VisualStyle.h"
#include "ui/controls/ListBox.h"
#include "ui/controls/RunHandler.h"

#include <QCoreApplication>
#include <cstdio>
#include <optional>

namespace {

std::optional<QString> firstArgument(int argc, char** argv)
{
    return command_line::fileArgument(command_line::arguments(argc, argv));
}

// A second start creates no window: it hands its first argument to the running copy and ends, once
// that copy has handled it. When no copy answers within a few seconds it says so and ends with 1.
int secondStart(int argc, char** argv, const QString& folder)
{
    QCoreApplication app(argc, argv);
    if (folder.isEmpty() || !single_instance::sendHandOff(single_instance::socketPath(folder), firstArgument(argc, argv))) {
        qCWarning(lcInstance, "another copy holds the lock but did not answer; nothing was handed over");
        return 1;
    }
    return 0;
}

int firstStart(int argc, char** argv, const QString& folder)
{
    Application app(argc, argv);
    // The launcher the desktop matches this window to (Wayland's app id, the task bar's icon).
    QGuiApplication::setDesktopFileName(QStringLiteral("tunsel"));
    // Listening comes first: copies started together with this one (a file manager opening many files
    // at once) find it at once and wait for their answer, which comes once the window exists.
    single_instance::HandOffServer server;
    server.hold();
    server.listen(single_instance::socketPath(folder));
    applyVisualStyle(app);

    TMainForm mainForm(firstArgument(argc, argv).value_or(QString()));
    TForm1 equalizer(&mainForm);
    equalizer.setAttribute(Qt::WA_QuitOnClose, false); // closing the player window alone ends the program
    mainForm.setEqualizerWindow(&equalizer);

    server.onPath = [&mainForm](const QString& path) {
        runHandler([&] { mainForm.WMCopyData(path); });
        // For finding out where a file opened from a file manager went.
        qCDebug(lcInstance, "handed over: %s; %d in the playlist", qUtf8Printable(path), mainForm.ListBox1->entryCount());
    };
    server.onBringToFront = [&mainForm] { mainForm.bringToFront(); };
    server.release();
    MprisService mpris(&mainForm);

    closeOnQuitSignals(&mainForm);
    mainForm.show();
    // A quit signal or the end of the session may have closed the window while a message box of its
    // first show was open; its state is saved and nothing is left to run (the event loop would wait
    // forever for a window that is gone, holding the lock).
    if (mainForm.isHidden())
        return 0;
    return app.exec();
}

} // namespace

int main(int argc, char** argv)
{
    // Asked of the program, not of the running copy: answered here, touching nothing.
    if (const auto information = command_line::informationFor(command_line::arguments(argc, argv))) {
        std::fputs(qUtf8Printable(*information), stdout);
        return 0;
    }
    int folderError = 0;
    const QString folder = single_instance::runtimeFolder(&folderError);

    single_instance::InstanceLock lock;
    const auto state = folder.isEmpty() ? single_instance::InstanceLock::State::Failed
                                        : lock.create(single_instance::lockPath(folder));
    switch (state) {
    case single_instance::InstanceLock::State::Created:
        firstStart(argc, argv, folder);
        return 0;
    case single_instance::InstanceLock::State::AlreadyExists:
        return secondStart(argc, argv, folder);
    case single_instance::InstanceLock::State::Failed: {
        const int code = folder.isEmpty() ? folderError : lock.errorCode();
        {
            Application app(argc, argv);
            dialogs().showMessage(QStringLiteral("Error creating mutex: ") + single_instance::systemErrorReport(code));
        }
        return secondStart(argc, argv, folder);
    }
    }
    return 0;
}
