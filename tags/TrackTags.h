#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

// What the desktop is told of the playing track: its tags and its cover. Read from outside input, so
// every text and list is bounded here, whoever filled it.
namespace tags {

// Longer texts are cut, further values of a list dropped: no sound menu shows more.
constexpr int kMaxTextLength = 500;
constexpr int kMaxListValues = 16;
// The record of the largest tags these bounds allow stays well under this.
constexpr qsizetype kMaxRecordBytes = 256 * 1024;

struct TrackTags {
    QString title;
    QStringList artists;
    QString album;
    QStringList albumArtists;
    int trackNumber = 0; // 0: none
    int discNumber = 0;
    QStringList genres;
    QString coverFile; // an absolute path, or empty

    bool operator==(const TrackTags&) const = default;
};

// A text as the desktop can take it: NUL and the other control characters (C0 and C1, the line and
// paragraph separators, the bidirectional overrides) become spaces (a D-Bus string may not hold NUL),
// a half of a surrogate pair is dropped, the ends are trimmed and the text is cut to kMaxTextLength.
QString boundedText(const QString& text);
// The values of a list, each bounded, empty ones dropped, at most kMaxListValues.
QStringList boundedList(const QStringList& values);
// A track or disc number from "3" or "3/12"; 0 unless it is a positive 32-bit number.
int positiveNumber(const QString& text);

// The tags as the tag reader hands them to the player, and back. fromRecord refuses a record that is
// not one, or is longer than kMaxRecordBytes, and bounds what it takes.
QByteArray toRecord(const TrackTags& tags);
std::optional<TrackTags> fromRecord(const QByteArray& record);

// The names of a cover beside a track, best first, matched in any letter case.
QStringList coverNamesBeside();

// The xesam: fields of MPRIS metadata the tags fill, and mpris:artUrl; a field without a value is left
// out.
QVariantMap xesamFields(const TrackTags& tags);

} // namespace tags
