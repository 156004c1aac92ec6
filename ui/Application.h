#pragma once

#include <QApplication>

namespace commands {
class Dialogs;
}

// The application object, with its error box. An exception that escapes an event handler is shown in
// the error box and the program goes on, as the window framework the player was designed for did.
class Application : public QApplication {
    Q_OBJECT
public:
    // errorBox: the boxes the application's errors are shown in; it outlives the application.
    Application(int& argc, char** argv, commands::Dialogs& errorBox);

    bool notify(QObject* receiver, QEvent* event) override;

    // Shows text in the running application's error box (in the log when there is none).
    static void showError(const QString& text);

private:
    commands::Dialogs& m_errorBox;
};
