#pragma once

#include <QByteArray>
#include <QString>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

// Tags built byte by byte as taggers write them, for the tests of what the desktop is told.
namespace fixtures {

enum class TextEncoding { Latin1 = 0, Utf16 = 1, Utf8 = 3 };

// One ID3v2 frame's ID and its content.
struct Id3Frame {
    std::string id;
    QByteArray content;
};

// A text frame: values are separated by NUL, as ID3v2.4 separates several artists.
Id3Frame textFrame(const std::string& id, TextEncoding encoding, const QStringList& values);
// An attached picture of a type (3: the front cover), with a Latin-1 description.
Id3Frame pictureFrame(int type, const QByteArray& mime, const QByteArray& picture);
// An ID3v2 tag of major version 3 or 4 holding frames: in 2.3 a frame's size is a plain number, in
// 2.4 a synchsafe one.
QByteArray id3v2Tag(int version, const std::vector<Id3Frame>& frames);
// An ID3v1.1 tag: 128 bytes of Latin-1 text fields, a track number and a genre number.
QByteArray id3v1Tag(const QString& title, const QString& artist, const QString& album, int track, int genre);

// Puts before in front of a file's bytes and after behind them.
bool wrapFile(const std::filesystem::path& path, const QByteArray& before, const QByteArray& after);

// Vorbis comments ("NAME", "value") and, when picture is not empty, a PICTURE block of type
// pictureType, added to a FLAC file.
bool tagFlac(const std::filesystem::path& path, const std::vector<std::pair<std::string, QString>>& comments,
             const QByteArray& picture = {}, int pictureType = 3);

// A small PNG picture of one colour, so that two colours give two covers.
QByteArray pngPicture(unsigned rgb);

} // namespace fixtures
