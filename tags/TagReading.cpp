/*
 * Reads one track's tags and finds its cover. The first bytes decide between the FLAC and the MPEG
 * reader; each collects the property maps of the tags present, in order of preference, fills the
 * fields from them and gathers embedded pictures. Only after that is a picture written to the
 * cache, and the track's folder is searched only if that gave no file. A track that cannot be
 * opened leaves the fields empty but can still get a cover from its folder.
 */
#include "TagReading.h"

#include "CoverCache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <taglib/apetag.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tpropertymap.h>
#include <taglib/xiphcomment.h>

#include <vector>

namespace tags {

namespace {

QString qString(const TagLib::String& text) { return QString::fromStdWString(text.toWString()); }

QStringList qStrings(const TagLib::StringList& values)
{
    QStringList list;
    for (const auto& value : values) {
        // Stops before converting further values, so a tag with a huge list costs no more than
        // sixteen conversions. Empty values count here, as they are dropped only later by
        // boundedList.
        if (list.size() == kMaxListValues)
            break;
        list.append(qString(value));
    }
    return list;
}

// The first value under key among the tags, best first.
QStringList firstValues(const std::vector<TagLib::PropertyMap>& tagMaps, const char* key)
{
    for (const auto& map : tagMaps) {
        if (const auto found = map.find(key); found != map.end()) {
            // A key whose values are all blank counts as absent and the next map is asked. Values
            // of different maps are never merged: two artists in the first map hide three in the
            // second.
            if (QStringList values = boundedList(qStrings(found->second)); !values.isEmpty())
                return values;
        }
    }
    return {};
}

TrackTags fieldsOf(const std::vector<TagLib::PropertyMap>& tagMaps)
{
    TrackTags tags;
    // value(0) of an empty list is an empty string, which positiveNumber below turns into 0, so
    // absent fields need no check.
    tags.title = firstValues(tagMaps, "TITLE").value(0);
    tags.artists = firstValues(tagMaps, "ARTIST");
    tags.album = firstValues(tagMaps, "ALBUM").value(0);
    tags.albumArtists = firstValues(tagMaps, "ALBUMARTIST");
    tags.trackNumber = positiveNumber(firstValues(tagMaps, "TRACKNUMBER").value(0));
    tags.discNumber = positiveNumber(firstValues(tagMaps, "DISCNUMBER").value(0));
    tags.genres = firstValues(tagMaps, "GENRE");
    return tags;
}

QByteArray bytesOf(const TagLib::ByteVector& bytes)
{
    // The size is checked before the copy. The empty result has no known image signature, so
    // Pictures::add drops it.
    if (bytes.size() > CoverCache::kMaxPictureBytes)
        return {};
    // A deep copy: the picture is used after the TagLib file that owns these bytes is gone.
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

// The first front cover and the first other picture a desktop can show, in the order they are met.
struct Pictures {
    QByteArray front;
    QByteArray other;

    void add(bool isFront, QByteArray picture)
    {
        QByteArray& slot = isFront ? front : other;
        // A picture of an unknown kind does not take the slot, so a later usable one of the same
        // sort still can.
        if (slot.isEmpty() && !CoverCache::imageExtension(picture).isEmpty())
            slot = std::move(picture);
    }
    QString keep(const CoverCache& covers) const
    {
        // The other picture is also tried when there is a front cover but it could not be kept,
        // for instance because writing failed.
        QString file = covers.keep(front);
        return file.isEmpty() ? covers.keep(other) : file;
    }
};

void addId3v2Pictures(TagLib::ID3v2::Tag* tag, Pictures& pictures)
{
    if (!tag)
        return;
    for (auto* frame : tag->frameListMap()["APIC"]) {
        // The frame list holds base class pointers, and a frame TagLib did not parse as a picture
        // gives null here and is passed over.
        if (const auto* picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(frame))
            pictures.add(picture->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover, bytesOf(picture->picture()));
    }
}

// An APE cover item holds a file name, a NUL, then the picture.
void addApePictures(TagLib::APE::Tag* tag, Pictures& pictures)
{
    if (!tag)
        return;
    for (const auto& [key, item] : tag->itemListMap()) {
        if (item.type() != TagLib::APE::Item::Binary || !key.upper().startsWith("COVER ART"))
            continue;
        const TagLib::ByteVector data = item.binaryData();
        // For "a.jpg", NUL and the picture, nul is 5 and the picture starts at 6. An item without
        // a NUL is skipped.
        const int nul = data.find('\0');
        if (nul >= 0)
            pictures.add(key.upper() == "COVER ART (FRONT)", bytesOf(data.mid(nul + 1)));
    }
}

void readMpeg(const QByteArray& name, TrackTags& tags, Pictures& pictures)
{
    // The false turns off the reading of audio properties.
    TagLib::MPEG::File file(name.constData(), false);
    if (!file.isOpen())
        return;
    // The order of these pushes is the order of preference, since firstValues stops at the first
    // map with a usable value.
    std::vector<TagLib::PropertyMap> maps;
    if (auto* tag = file.ID3v2Tag())
        maps.push_back(tag->properties());
    if (auto* tag = file.APETag())
        maps.push_back(tag->properties());
    if (auto* tag = file.ID3v1Tag())
        maps.push_back(tag->properties());
    tags = fieldsOf(maps);
    addId3v2Pictures(file.ID3v2Tag(), pictures);
    addApePictures(file.APETag(), pictures);
}

void readFlac(const QByteArray& name, TrackTags& tags, Pictures& pictures)
{
    TagLib::FLAC::File file(name.constData(), false);
    if (!file.isOpen())
        return;
    std::vector<TagLib::PropertyMap> maps;
    if (auto* tag = file.xiphComment())
        maps.push_back(tag->properties());
    if (auto* tag = file.ID3v2Tag())
        maps.push_back(tag->properties());
    if (auto* tag = file.ID3v1Tag())
        maps.push_back(tag->properties());
    tags = fieldsOf(maps);
    // FLAC's own pictures are added before those of an ID3v2 tag, so they win a slot both could
    // fill.
    for (const auto* picture : file.pictureList())
        pictures.add(picture->type() == TagLib::FLAC::Picture::FrontCover, bytesOf(picture->data()));
    addId3v2Pictures(file.ID3v2Tag(), pictures);
}

// A FLAC stream starts with "fLaC", after an ID3v2 tag some taggers put in front of it.
bool isFlac(const QString& track)
{
    QFile file(track);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray head = file.read(10);
    if (head.size() == 10 && head.startsWith("ID3")) {
        const auto byte = [&](int i) { return qint64(quint8(head.at(i)) & 0x7f); };
        // The size is stored in four bytes of seven bits each and leaves out the ten-byte header
        // and the optional ten-byte footer, flagged by 0x10. Size bytes 0, 0, 2, 1 give 2 * 128 +
        // 1 = 257, so the stream starts at 267, or at 277 with a footer.
        const qint64 tagSize = 10 + (byte(6) << 21 | byte(7) << 14 | byte(8) << 7 | byte(9)) + (head.at(5) & 0x10 ? 10 : 0);
        if (!file.seek(tagSize))
            return false;
        head = file.read(4);
    }
    return head.startsWith("fLaC");
}

// Named only if it is what its name says: a regular file holding a picture a desktop shows, within
// the bound of a kept cover (a link to a device or to a track is no cover).
bool isPicture(const QString& path)
{
    QFile file(path);
    // The file type is tested before the open, which could block on a pipe.
    if (!QFileInfo(path).isFile() || file.size() > CoverCache::kMaxPictureBytes || !file.open(QIODevice::ReadOnly))
        return false;
    // Sixteen bytes are enough: the longest signature, WebP's, ends at byte 12.
    return !CoverCache::imageExtension(file.read(16)).isEmpty();
}

QString coverBeside(const QString& track)
{
    const QDir folder = QFileInfo(track).absoluteDir();
    const QStringList files = folder.entryList({QStringLiteral("*.jpg")}, QDir::Files | QDir::Readable);
    // The wanted names form the outer loop so that their order decides, not the folder's: with
    // Folder.jpg and Cover.JPG present, Cover.JPG is taken. One that is no picture is passed over
    // for the next. The file is named where it lies, not copied into the cache.
    for (const QString& wanted : coverNamesBeside()) {
        for (const QString& file : files) {
            if (file.compare(wanted, Qt::CaseInsensitive) == 0 && isPicture(folder.absoluteFilePath(file)))
                return folder.absoluteFilePath(file);
        }
    }
    return {};
}

} // namespace

TrackTags readTags(const QString& track, const CoverCache& covers)
{
    TrackTags tags;
    Pictures pictures;
    // TagLib takes the name as the file system's bytes, while the Qt calls take the QString.
    const QByteArray name = QFile::encodeName(track);
    if (isFlac(track))
        readFlac(name, tags, pictures);
    else
        readMpeg(name, tags, pictures);
    tags.coverFile = pictures.keep(covers);
    if (tags.coverFile.isEmpty())
        tags.coverFile = coverBeside(track);
    return tags;
}

} // namespace tags
