#include "Application.h"

#include "Dialogs.h"

#include <exception>

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        dialogs().showMessage(QString::fromStdString(e.what()));
    } catch (...) {
        dialogs().showMessage(QStringLiteral("Unknown error."));
    }
    return true;
}
