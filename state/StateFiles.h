#pragma once

#include "rules/IniFile.h"

#include <QString>
#include <optional>

namespace state {

// An INI file as it stands; an empty one when it is missing or cannot be read.
IniFile readIni(const QString& path);

// Written beside the old file and renamed over it: a crash or a full disk leaves the old file or the
// new one, never a torn one. An error message when it could not be written.
std::optional<QString> writeWhole(const QString& path, const QByteArray& bytes);
// How the system words a file that cannot be opened for reading.
QString cannotOpen(const QString& path, const QString& reason);

} // namespace state
