#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Path rules of the playlist. Only '/' separates: a title is the text after the last '/'.
namespace paths {

// At most 255 UTF-16 units.
QString fileName(const QString& path);
// From the last dot to the end, or empty when a '/' follows that dot.
QString extension(const QString& path);
// A track is a path whose extension, lowered, is ".mp3" or ".flac".
bool isTrack(const QString& path);
// An M3U playlist: extension ".m3u" in any letter case.
bool isPlaylist(const QString& path);
// The saved lists hold one path a line: a path with a line break in it could never be read back as
// written, so it never enters the playlist.
bool hasLineBreak(const QString& path);
// The ways that show no message (Add Folder, a hand-off) still log why such a name did not join.
void passOverLineBreak(const QString& path);

// The names in a folder (files and folders, hidden ones too, without "." and ".."), in the order the
// player's design lists a folder: by name, letter case ignored, as its file system keeps them (each
// UTF-16 unit compared in upper case, one for one, so "_" follows the letters and "ß" stays itself).
// Linux lists a folder in no useful order. A name that is not valid in the system's encoding cannot be
// named again once decoded: it is left out, and its bytes go to unnamed.
QStringList folderListing(const QString& folder, QList<QByteArray>* unnamed = nullptr);

// An absolute path without "." or ".." segments or doubled separators; relative ones are taken
// against base. Where ".." follows a link the text alone cannot say where it leads: the path is then
// the file's own (links resolved), so it still names the file it named.
QString normalised(const QString& path, const QString& base);

} // namespace paths
