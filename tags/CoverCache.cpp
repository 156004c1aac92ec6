/*
 * Stores picture bytes in files named by a hash of their content and limits the folder's total
 * size. A picture is checked by its first bytes and its length; then either the file already there
 * gets a new time, or a file is written and the folder trimmed. The modification times are the
 * only record of use, so no index has to be kept in step.
 */
#include "CoverCache.h"

#include "rules/Logging.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace tags {

CoverCache::CoverCache(QString folder, qint64 maxBytes) : m_folder(std::move(folder)), m_maxBytes(maxBytes) {}

QString CoverCache::imageExtension(const QByteArray& picture)
{
    if (picture.startsWith("\xFF\xD8\xFF"))
        return QStringLiteral(".jpg");
    if (picture.startsWith("\x89PNG\r\n\x1A\n"))
        return QStringLiteral(".png");
    if (picture.startsWith("GIF87a") || picture.startsWith("GIF89a"))
        return QStringLiteral(".gif");
    // RIFF is a container for other formats too: its kind stands at offset 8, after the tag and a
    // four-byte length.
    if (picture.size() >= 12 && picture.startsWith("RIFF") && picture.mid(8, 4) == "WEBP")
        return QStringLiteral(".webp");
    return {};
}

QString CoverCache::keep(const QByteArray& picture) const
{
    const QString extension = imageExtension(picture);
    // A picture above the folder's own bound is refused, because trim spares the file just kept
    // and could not get back under it.
    if (extension.isEmpty() || picture.size() > kMaxPictureBytes || picture.size() > m_maxBytes)
        return {};
    const QString name = QString::fromLatin1(QCryptographicHash::hash(picture, QCryptographicHash::Sha256).toHex()) + extension;
    const QString path = m_folder + u'/' + name;
    QFile existing(path);
    // A missing file has size 0 and cannot match, since a recognised picture is never empty.
    if (existing.size() == picture.size()) {
        // Used again: the last to be removed when the folder is trimmed. A touch that fails only leaves
        // it older.
        if (existing.open(QIODevice::ReadWrite))
            existing.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime);
        return path;
    }
    if (!QDir().mkpath(m_folder)) {
        qCWarning(lcDesktop, "cannot make the cover folder %s", qUtf8Printable(m_folder));
        return {};
    }
    // The final name appears only at commit, so a reader does not meet half a picture under it.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(picture) != picture.size() || !file.commit()) {
        qCWarning(lcDesktop, "cannot keep a cover in %s: %s", qUtf8Printable(path), qUtf8Printable(file.errorString()));
        return {};
    }
    trim(path);
    return path;
}

void CoverCache::trim(const QString& keep) const
{
    // Oldest first; a file another reader left half-written is as old as its last write.
    QFileInfoList files = QDir(m_folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Time | QDir::Reversed);
    qint64 total = 0;
    for (const QFileInfo& file : files)
        total += file.size();
    for (const QFileInfo& file : files) {
        if (total <= m_maxBytes)
            break;
        if (file.absoluteFilePath() == keep)
            continue;
        // Only a removal that worked lowers the total; after a failed one the next oldest file is
        // tried.
        if (QFile::remove(file.absoluteFilePath()))
            total -= file.size();
    }
}

} // namespace tags
