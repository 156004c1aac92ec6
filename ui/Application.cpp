/*
 * Wraps Qt's event delivery in a try block: what a handler throws ends in notify(), which passes
 * its text to showError() and so to the error box.
 */
#include "Application.h"

#include "commands/Dialogs.h"

#include <exception>

Application::Application(int& argc, char** argv, commands::Dialogs& errorBox)
    : QApplication(argc, argv), m_errorBox(errorBox)
{
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        showError(QString::fromStdString(e.what()));
    } catch (...) {
        showError(QStringLiteral("Unknown error."));
    }
    // After a caught exception the event counts as handled.
    return true;
}

void Application::showError(const QString& text)
{
    if (auto* app = qobject_cast<Application*>(QCoreApplication::instance()))
        app->m_errorBox.showMessage(text);
    else
        qWarning("%s", qUtf8Printable(text));
}
