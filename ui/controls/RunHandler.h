#pragma once

#include <functional>

// Runs an event handler. An exception that escapes the outermost handler is shown in the application's
// error box and the program goes on; inside a handler (a check box set from code runs its click
// handler) it travels on to the outer one, which it ends, as the window framework the player was
// designed for did. Catching here, rather than in the event loop, keeps exceptions out of Qt's own code.
void runHandler(const std::function<void()>& handler);
