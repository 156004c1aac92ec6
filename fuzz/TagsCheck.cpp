/*
 * Writes arbitrary bytes out as a track, has its tags and cover read, and tests the result step by
 * step. checkTags first puts texts, lists, numbers and the cover through the small helpers, then
 * turns the tags into a record and back, builds the desktop fields, and last adds up the cover
 * folder. Each helper answers with an empty string or a description of what is wrong, and the
 * first description ends the check. Files stay in the scratch folder afterwards, so covers from
 * earlier calls with the same folder count towards its size.
 */
#include "TagsCheck.h"

#include "tags/CoverCache.h"
#include "tags/TagReading.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace fuzz_checks {

namespace {

// Small, so that keeping covers also trims the folder.
constexpr qint64 kFolderBytes = 256 * 1024;

std::string boundsBroken(const QString& what, const QString& text)
{
    // Bounding a text that is already bounded must change nothing, so any difference means the
    // reader let something through.
    if (text != tags::boundedText(text))
        return what.toStdString() + " is not within its bounds or not fit for the bus";
    return {};
}

std::string listBroken(const QString& what, const QStringList& values)
{
    if (values.size() > tags::kMaxListValues)
        return what.toStdString() + " has too many values";
    for (const QString& value : values) {
        if (value.isEmpty())
            return what.toStdString() + " has an empty value";
        if (std::string broken = boundsBroken(what, value); !broken.empty())
            return broken;
    }
    return {};
}

// No cover at all is a valid result; a cover that is named must exist and open.
std::string coverBroken(const QString& cover, const QString& folder)
{
    if (cover.isEmpty())
        return {};
    const QFileInfo file(cover);
    // Compares paths as text, and absolutePath() is always absolute, so the caller's scratch
    // folder has to be given as an absolute path or every cover would seem to lie outside.
    if (file.absolutePath() != folder)
        return "the cover is outside the cover folder";
    QFile picture(cover);
    if (!picture.open(QIODevice::ReadOnly))
        return "the cover cannot be read";
    if (picture.size() > tags::CoverCache::kMaxPictureBytes)
        return "the cover is over its bound";
    // Judged by the picture's first 16 bytes, not by the extension in its file name.
    if (tags::CoverCache::imageExtension(picture.read(16)).isEmpty())
        return "the cover is no picture a desktop shows";
    return {};
}

} // namespace

std::string checkTags(const std::uint8_t* data, std::size_t size, const std::filesystem::path& scratch)
{
    const QString folder = QString::fromStdString(scratch.string());
    const QString track = folder + QStringLiteral("/track");
    const QString coverFolder = folder + QStringLiteral("/covers");
    {
        // The inner block closes the file before the tag reader opens it by name; Truncate drops
        // what a longer earlier input left behind.
        QFile file(track);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size) || !file.flush())
            return "cannot write the scratch track";
    }
    const tags::CoverCache covers(coverFolder, kFolderBytes);
    const tags::TrackTags read = tags::readTags(track, covers);

    for (const auto& [what, text] : {std::pair {QStringLiteral("title"), read.title}, {QStringLiteral("album"), read.album}}) {
        if (std::string broken = boundsBroken(what, text); !broken.empty())
            return broken;
    }
    for (const auto& [what, list] : {std::pair {QStringLiteral("artists"), read.artists},
                                     {QStringLiteral("album artists"), read.albumArtists}, {QStringLiteral("genres"), read.genres}}) {
        if (std::string broken = listBroken(what, list); !broken.empty())
            return broken;
    }
    if (read.trackNumber < 0 || read.discNumber < 0)
        return "a negative number";
    if (std::string broken = coverBroken(read.coverFile, coverFolder); !broken.empty())
        return broken;

    const QByteArray record = tags::toRecord(read);
    if (record.size() > tags::kMaxRecordBytes)
        return "the record is over its size";
    if (tags::fromRecord(record) != read)
        return "the record does not read back as written";
    const QVariantMap fields = tags::xesamFields(read);
    // Broken when both sides agree: a title without its field gives false == false, and a field
    // without a title gives true == true.
    if (fields.contains(QStringLiteral("xesam:title")) == read.title.isEmpty())
        return "the title field does not follow the title";

    qint64 kept = 0;
    // Hidden files count too, so a leftover under a dotted name cannot escape the limit. A folder
    // that was never made lists nothing and adds up to 0.
    for (const QFileInfo& file : QDir(coverFolder).entryInfoList(QDir::Files | QDir::Hidden))
        kept += file.size();
    if (kept > kFolderBytes)
        return "the cover folder is over its size";
    return {};
}

} // namespace fuzz_checks
