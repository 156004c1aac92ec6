/*
 * Builds ID3 tags byte by byte in memory and adds FLAC metadata through libFLAC. Text and picture
 * frames are made first as an id with its content; the ID3v2 builder then gives them their headers
 * and sizes. The finished ID3 bytes are put around an existing file by rewriting it, while the
 * FLAC path edits the file's own metadata blocks.
 */
#include "TagFixtures.h"

#include <FLAC/metadata.h>
#include <QBuffer>
#include <QFile>
#include <QImage>

namespace fixtures {

namespace {

// Fills the four bytes from the last to the first. Synchsafe numbers use seven bits a byte, so 300
// becomes 00 00 02 2C, where the plain form is 00 00 01 2C. Values of 2^28 and above do not fit
// the synchsafe form.
QByteArray bigEndian(quint32 value, bool synchsafe)
{
    QByteArray bytes(4, '\0');
    for (int i = 3; i >= 0; --i) {
        bytes[i] = char(synchsafe ? value & 0x7f : value & 0xff);
        value >>= synchsafe ? 7 : 8;
    }
    return bytes;
}

QByteArray encoded(TextEncoding encoding, const QString& text)
{
    switch (encoding) {
    case TextEncoding::Latin1:
        return text.toLatin1();
    case TextEncoding::Utf16: {
        // With a byte order mark, little-endian, as most taggers write it.
        QByteArray bytes("\xFF\xFE", 2);
        // Goes by UTF-16 code units, so a character outside the basic plane is written as its two
        // surrogates.
        for (const QChar c : text) {
            bytes.append(char(c.unicode() & 0xff));
            bytes.append(char(c.unicode() >> 8));
        }
        return bytes;
    }
    case TextEncoding::Utf8:
        break;
    }
    return text.toUtf8();
}

// Longer text is cut first, so the padding count cannot be negative.
QByteArray fixedLatin1(const QString& text, int size)
{
    QByteArray bytes = text.toLatin1().left(size);
    bytes.append(QByteArray(size - bytes.size(), '\0'));
    return bytes;
}

} // namespace

Id3Frame textFrame(const std::string& id, TextEncoding encoding, const QStringList& values)
{
    QByteArray content(1, char(encoding));
    // A separator is as wide as the encoding's terminator: two zero bytes in UTF-16, otherwise
    // one. It stands between values only, with none after the last.
    const QByteArray separator = encoding == TextEncoding::Utf16 ? QByteArray(2, '\0') : QByteArray(1, '\0');
    for (int i = 0; i < values.size(); ++i) {
        if (i > 0)
            content.append(separator);
        content.append(encoded(encoding, values.at(i)));
    }
    return {id, content};
}

Id3Frame pictureFrame(int type, const QByteArray& mime, const QByteArray& picture)
{
    // The leading zero declares Latin-1, which is why the description "cover" ends with a single
    // zero byte.
    QByteArray content(1, '\0');
    content.append(mime).append('\0').append(char(type)).append("cover").append('\0').append(picture);
    return {"APIC", content};
}

QByteArray id3v2Tag(int version, const std::vector<Id3Frame>& frames)
{
    QByteArray body;
    for (const auto& frame : frames) {
        // The id must have four characters, as exactly four bytes are copied.
        body.append(frame.id.c_str(), 4);
        // Version 2.4 stores frame sizes synchsafe and 2.3 stores them plain; the tag's own size
        // below is synchsafe in both. Neither size counts its ten-byte header.
        body.append(bigEndian(quint32(frame.content.size()), version == 4));
        body.append(2, '\0');
        body.append(frame.content);
    }
    QByteArray tag("ID3");
    tag.append(char(version)).append('\0').append('\0');
    tag.append(bigEndian(quint32(body.size()), true));
    return tag + body;
}

QByteArray id3v1Tag(const QString& title, const QString& artist, const QString& album, int track, int genre)
{
    QByteArray tag("TAG");
    tag.append(fixedLatin1(title, 30)).append(fixedLatin1(artist, 30)).append(fixedLatin1(album, 30));
    tag.append("2001");
    // The comment field gives up its last two bytes: a zero, which marks the next byte as a track
    // number, and the track. The whole tag stays at 128 bytes.
    tag.append(fixedLatin1(QString(), 28)).append('\0').append(char(track));
    tag.append(char(genre));
    return tag;
}

bool wrapFile(const std::filesystem::path& path, const QByteArray& before, const QByteArray& after)
{
    QFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The old content must be in memory before the file is reopened, because that truncates it.
    const QByteArray bytes = before + file.readAll() + after;
    file.close();
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() && file.flush();
}

bool tagFlac(const std::filesystem::path& path, const std::vector<std::pair<std::string, QString>>& comments,
             const QByteArray& picture, int pictureType)
{
    FLAC__Metadata_Chain* chain = FLAC__metadata_chain_new();
    bool ok = chain && FLAC__metadata_chain_read(chain, path.c_str());
    FLAC__Metadata_Iterator* it = FLAC__metadata_iterator_new();
    if (ok && it) {
        FLAC__metadata_iterator_init(it, chain);
        FLAC__StreamMetadata* block = FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT);
        for (const auto& [name, value] : comments) {
            FLAC__StreamMetadata_VorbisComment_Entry entry;
            // The false passes the entry's allocated text to the block instead of copying it.
            ok = ok && FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair(&entry, name.c_str(), value.toUtf8().constData())
                && FLAC__metadata_object_vorbiscomment_append_comment(block, entry, false);
        }
        // The iterator starts at STREAMINFO, which must stay first, and moves to the inserted
        // block, so a picture lands after the comments.
        ok = ok && FLAC__metadata_iterator_insert_block_after(it, block);
        if (ok && !picture.isEmpty()) {
            FLAC__StreamMetadata* block = FLAC__metadata_object_new(FLAC__METADATA_TYPE_PICTURE);
            block->data.picture.type = FLAC__StreamMetadata_Picture_Type(pictureType);
            QByteArray data = picture;
            // The true makes libFLAC copy the bytes, so the local array may go out of scope.
            ok = FLAC__metadata_object_picture_set_mime_type(block, const_cast<char*>("image/png"), true)
                && FLAC__metadata_object_picture_set_data(block, reinterpret_cast<FLAC__byte*>(data.data()), FLAC__uint32(data.size()), true)
                && FLAC__metadata_iterator_insert_block_after(it, block);
        }
        ok = ok && FLAC__metadata_chain_write(chain, true, false);
    }
    if (it)
        FLAC__metadata_iterator_delete(it);
    if (chain)
        FLAC__metadata_chain_delete(chain);
    return ok;
}

QByteArray pngPicture(unsigned rgb)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(rgb);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace fixtures
