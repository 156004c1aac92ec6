#pragma once

#include <QByteArray>

namespace state {

// Writes all of bytes to a file or socket descriptor, going on after a short write or an interrupted
// one. False (errno set) when a write failed. A socket whose peer went away gives EPIPE only where
// SIGPIPE is ignored, as the program does from its start.
bool writeAll(int fd, const QByteArray& bytes);

} // namespace state
