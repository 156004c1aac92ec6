#pragma once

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

// The names in a folder (files and folders, hidden ones too, without "." and ".."), in the order the
// player's design lists a folder: by name, letter case ignored, as its file system keeps them (a name
// compared in upper case, unit by unit). Linux lists a folder in no useful order.
QStringList folderListing(const QString& folder);

// An absolute path without "." or ".." segments or doubled separators; relative ones are taken
// against base.
QString normalised(const QString& path, const QString& base);

} // namespace paths
