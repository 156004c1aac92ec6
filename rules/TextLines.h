#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The one-entry-per-line text files the player reads and writes (M3U playlists here; the saved lists
// use the same rules).
namespace text_lines {

// A line ends at LF or CR LF; a CR not followed by LF is dropped; a byte 0x1A ends the text; a last
// line without an end is still a line. No line holds a CR, an LF or 0x1A. With longest given, a line
// of more bytes is cut to longest + 1 of them: the caller sees it is too long without a copy of it all.
QList<QByteArray> split(const QByteArray& bytes, qsizetype longest = -1);

// UTF-8 when the line is valid UTF-8, else Latin-1: a playlist written on another system in an 8-bit
// code page still names its files.
QString decode(const QByteArray& line);

// UTF-8 without a byte-order mark, CR LF after every line, the last one included.
QByteArray join(const QStringList& lines);

} // namespace text_lines
