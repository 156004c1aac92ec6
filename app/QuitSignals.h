#pragma once

class QWidget;

// SIGTERM, SIGINT and SIGHUP, and the end of the desktop session, close the window as its close box
// does: its state is saved and the program ends with exit code 0. Call once, after the application
// object exists.
void closeOnQuitSignals(QWidget* window);
