#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Playlist files (.m3u): one path a line, relative ones beside the playlist.
namespace m3u {

struct Read {
    std::optional<QString> openError; // the system's words when the file could not be opened
    QStringList paths;                // the existing files its lines name, each once, in order
    QString lastLine;                 // the last line read, for the message when none was taken
};

// A relative line names a file beside the playlist, wherever the player was started from; the path
// taken is the one at which the file was found, without "." or ".." in it, so a file named once
// relative and once absolute is one entry.
Read read(const QString& playlist);

// Every path, in order, one a line; written whole. The system's words when it could not be written.
std::optional<QString> write(const QString& playlist, const QStringList& paths);

} // namespace m3u
