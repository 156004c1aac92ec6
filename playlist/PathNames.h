#pragma once

#include <QString>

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

} // namespace paths
