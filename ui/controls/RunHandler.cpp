#include "RunHandler.h"

#include "ui/Application.h"

#include <QCloseEvent>
#include <QString>
#include <QThread>
#include <exception>
#include <utility>

namespace {

// The event loop level at which the innermost running handler was entered; -1 when none runs.
thread_local int t_handlerLoopLevel = -1;
// An exception of a nested handler, held while Qt's code is on the stack between it and the outer one.
thread_local std::exception_ptr t_nestedError;

void show(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        Application::showError(QString::fromStdString(e.what()));
    } catch (...) {
        Application::showError(QStringLiteral("Unknown error."));
    }
}

} // namespace

void rethrowNestedHandlerError()
{
    if (t_nestedError)
        std::rethrow_exception(std::exchange(t_nestedError, nullptr));
}

void runHandler(const std::function<void()>& handler)
{
    if (!handler)
        return;
    const int loopLevel = QThread::currentThread()->loopLevel();
    if (loopLevel == t_handlerLoopLevel) {
        // Called from the running handler's own code, through Qt: hold the error for its side.
        try {
            handler();
        } catch (...) {
            t_nestedError = std::current_exception();
        }
        return;
    }
    const int outerLevel = std::exchange(t_handlerLoopLevel, loopLevel);
    const std::exception_ptr outerNested = std::exchange(t_nestedError, nullptr);
    std::exception_ptr error;
    try {
        handler();
        rethrowNestedHandlerError(); // held back where no setter threw it again
    } catch (...) {
        error = std::current_exception();
    }
    t_handlerLoopLevel = outerLevel;
    t_nestedError = outerNested;
    if (error)
        show(error);
}

void closeUnlessRefused(QCloseEvent* event, const std::function<bool()>& formClose)
{
    bool close = true;
    runHandler([&] { close = formClose(); });
    if (close)
        event->accept();
    else
        event->ignore();
}
