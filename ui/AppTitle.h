#pragma once

#include <QString>

// The application's title as message boxes show it: the executable's file name up to its first dot,
// every letter after the first in lower case ("Tunsel.bin" gives "Tunsel"; "TUNSEL" gives "Tunsel").
QString appTitleFromExecutable(const QString& executablePath);

// The title for this process (computed from its executable once).
QString appTitle();
