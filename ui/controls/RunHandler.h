#pragma once

#include <functional>

// Runs an event handler. An exception that escapes the outermost handler is shown in the application's
// error box and the program goes on. A handler run from inside another one's own code (a check box
// set from code runs its click handler) ends the outer handler with its exception, as the window
// framework the player was designed for did. Catching here, rather than in the event loop, keeps
// exceptions out of Qt's own code.
//
// A handler that runs in a nested event loop (one a modal message box runs) is an outermost one
// again: its error is shown there, not carried into the handler that opened the box.
void runHandler(const std::function<void()>& handler);

// For the controls' setters that make Qt run a handler: an exception that handler raised could not
// pass through Qt's code and was held back; this throws it again on the outer handler's side.
void rethrowNestedHandlerError();

class QCloseEvent;
// A window's close: runs its close handler and keeps the window open when that says so (false). An
// error the handler raises is shown, and the window closes.
void closeUnlessRefused(QCloseEvent* event, const std::function<bool()>& formClose);
