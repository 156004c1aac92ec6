#pragma once

#include <QApplication>

// The application object. An exception that escapes an event handler is shown in the error box and
// the program goes on, as the window framework the player was designed for did.
class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};
