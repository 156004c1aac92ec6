/*
 * Cleans and bounds tag values, carries them between two processes as a JSON object, and turns
 * them into the metadata map for the desktop. The reading side passes raw values through
 * boundedList and positiveNumber before toRecord writes them. fromRecord applies the text and list
 * bounds again on the receiving side, so it does not depend on the sender having done so.
 * xesamFields then leaves out whatever is empty or zero.
 */
#include "TrackTags.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace tags {

namespace {

// Both toRecord and fromRecord use these keys. The tag reader is a separate program, so after a
// key is changed both programs must be rebuilt, or the field silently arrives empty.
const QString kTitle = QStringLiteral("title");
const QString kArtists = QStringLiteral("artists");
const QString kAlbum = QStringLiteral("album");
const QString kAlbumArtists = QStringLiteral("albumArtists");
const QString kTrackNumber = QStringLiteral("trackNumber");
const QString kDiscNumber = QStringLiteral("discNumber");
const QString kGenres = QStringLiteral("genres");
const QString kCoverFile = QStringLiteral("coverFile");

QStringList listOf(const QJsonValue& value)
{
    QStringList list;
    const QJsonArray array = value.toArray();
    for (const auto& item : array) {
        if (list.size() == kMaxListValues)
            break;
        // An item that is not a string becomes an empty one, which boundedList drops. A value that
        // is no array gives an empty list.
        list.append(item.toString());
    }
    return boundedList(list);
}

int numberOf(const QJsonValue& value)
{
    const double number = value.toDouble();
    // The range is tested before the cast, as converting a double that does not fit an int is
    // undefined. 2.9 gives 2; 3000000000, 0.5 or a JSON string gives 0.
    return number >= 1 && number <= 2147483647.0 ? int(number) : 0;
}

// What would break a line or turn the text around where a desktop shows it: C0 and C1 controls, the
// line and paragraph separators and the bidirectional embeddings, overrides and isolates.
bool isControl(QChar c)
{
    const char16_t u = c.unicode();
    return c.category() == QChar::Other_Control || u == 0x2028 || u == 0x2029 || (u >= 0x202A && u <= 0x202E)
        || (u >= 0x2066 && u <= 0x2069);
}

} // namespace

QString boundedText(const QString& text)
{
    QString bounded;
    bounded.reserve(std::min<qsizetype>(text.size(), kMaxTextLength));
    // The limit counts UTF-16 units of the result, not of the input, so dropped halves use up none
    // of it.
    for (qsizetype i = 0; i < text.size() && bounded.size() < kMaxTextLength; ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate()) {
            // A pair is kept whole or not at all.
            if (i + 1 < text.size() && text.at(i + 1).isLowSurrogate() && bounded.size() + 2 <= kMaxTextLength) {
                bounded.append(c);
                bounded.append(text.at(++i));
            }
            continue;
        }
        if (c.isLowSurrogate())
            continue;
        bounded.append(isControl(c) ? QChar(u' ') : c);
    }
    // Trimming comes last, so it also removes spaces that were control characters, and a text made
    // only of those ends up empty.
    return bounded.trimmed();
}

QStringList boundedList(const QStringList& values)
{
    QStringList list;
    for (const QString& value : values) {
        // Only kept values count: three blanks followed by sixteen names give all sixteen names.
        if (list.size() == kMaxListValues)
            break;
        if (QString text = boundedText(value); !text.isEmpty())
            list.append(std::move(text));
    }
    return list;
}

int positiveNumber(const QString& text)
{
    bool ok = false;
    // "3/12" gives "3". "/12" leaves an empty text and "99999999999" overflows; both clear ok and
    // give 0.
    const int number = text.section(u'/', 0, 0).trimmed().toInt(&ok);
    return ok && number > 0 ? number : 0;
}

QByteArray toRecord(const TrackTags& tags)
{
    // Every key is written, even for an empty field, and nothing is bounded here.
    QJsonObject record;
    record.insert(kTitle, tags.title);
    record.insert(kArtists, QJsonArray::fromStringList(tags.artists));
    record.insert(kAlbum, tags.album);
    record.insert(kAlbumArtists, QJsonArray::fromStringList(tags.albumArtists));
    record.insert(kTrackNumber, tags.trackNumber);
    record.insert(kDiscNumber, tags.discNumber);
    record.insert(kGenres, QJsonArray::fromStringList(tags.genres));
    record.insert(kCoverFile, tags.coverFile);
    return QJsonDocument(record).toJson(QJsonDocument::Compact);
}

std::optional<TrackTags> fromRecord(const QByteArray& record)
{
    // The length is checked first, so an oversized record is refused without the cost of parsing
    // it.
    if (record.size() > kMaxRecordBytes)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(record, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    TrackTags tags;
    // A missing key or a value of the wrong type is no error: it gives an empty text, an empty
    // list or 0, and the other fields are still taken.
    tags.title = boundedText(object.value(kTitle).toString());
    tags.artists = listOf(object.value(kArtists));
    tags.album = boundedText(object.value(kAlbum).toString());
    tags.albumArtists = listOf(object.value(kAlbumArtists));
    tags.trackNumber = numberOf(object.value(kTrackNumber));
    tags.discNumber = numberOf(object.value(kDiscNumber));
    tags.genres = listOf(object.value(kGenres));
    tags.coverFile = object.value(kCoverFile).toString();
    return tags;
}

QStringList coverNamesBeside()
{
    return {QStringLiteral("cover.jpg"), QStringLiteral("folder.jpg"), QStringLiteral("front.jpg")};
}

QVariantMap xesamFields(const TrackTags& tags)
{
    QVariantMap fields;
    const auto text = [&](const char* key, const QString& value) {
        if (!value.isEmpty())
            fields.insert(QLatin1String(key), value);
    };
    // Artists and genres go in as a string list even when there is just one, since MPRIS defines
    // these fields as lists.
    const auto list = [&](const char* key, const QStringList& values) {
        if (!values.isEmpty())
            fields.insert(QLatin1String(key), values);
    };
    const auto number = [&](const char* key, int value) {
        if (value > 0)
            fields.insert(QLatin1String(key), value);
    };
    text("xesam:title", tags.title);
    list("xesam:artist", tags.artists);
    text("xesam:album", tags.album);
    list("xesam:albumArtist", tags.albumArtists);
    number("xesam:trackNumber", tags.trackNumber);
    number("xesam:discNumber", tags.discNumber);
    list("xesam:genre", tags.genres);
    if (!tags.coverFile.isEmpty())
        fields.insert(QStringLiteral("mpris:artUrl"), QUrl::fromLocalFile(tags.coverFile).toString(QUrl::FullyEncoded));
    return fields;
}

} // namespace tags
