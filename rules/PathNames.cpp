/*
 * Judges paths by their text alone (title, extension, track or playlist, line breaks) and asks the
 * file system only to list a folder and to make a path absolute. The type tests share one reading
 * of the extension, so a dot in a folder name never counts. Listing and normalising both take care
 * that the resulting text still names the same file.
 */
#include "PathNames.h"

#include "Logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>
#include <vector>

namespace paths {

QString fileName(const QString& path) { return path.mid(path.lastIndexOf('/') + 1).left(255); }

QString extension(const QString& path)
{
    const qsizetype dot = path.lastIndexOf('.');
    // In "/a.b/song" the last dot belongs to the folder, so there is no extension.
    if (dot < 0 || path.indexOf('/', dot) >= 0)
        return {};
    return path.mid(dot);
}

bool isTrack(const QString& path)
{
    const QString ext = extension(path).toLower();
    return ext == QLatin1String(".mp3") || ext == QLatin1String(".flac");
}

bool isPlaylist(const QString& path) { return extension(path).compare(QLatin1String(".m3u"), Qt::CaseInsensitive) == 0; }

bool hasLineBreak(const QString& path) { return path.contains('\n') || path.contains('\r'); }

void passOverLineBreak(const QString& path)
{
    qCWarning(lcPlaylist, "%s: passed over, a name with a line break cannot be saved in the playlist",
              qUtf8Printable(path));
}

QStringList folderListing(const QString& folder, QList<QByteArray>* unnamed)
{
    struct Keyed {
        QString key;
        QString name;
    };
    std::vector<Keyed> keyed;
    if (DIR* listing = ::opendir(QFile::encodeName(folder).constData())) {
        while (const dirent* entry = ::readdir(listing)) {
            const QByteArray raw(entry->d_name);
            if (raw == "." || raw == "..")
                continue;
            QString name = QFile::decodeName(raw);
            // Decoding can lose bytes; only a name that encodes back to the same bytes can open
            // its file later.
            if (QFile::encodeName(name) != raw) {
                if (unnamed)
                    unnamed->append(raw);
                continue;
            }
            QString key = name;
            for (QChar& unit : key)
                unit = unit.toUpper(); // the simple, one-unit mapping
            keyed.push_back({std::move(key), std::move(name)});
        }
        ::closedir(listing);
    }
    // Names equal but for letter case cannot share a folder there; here they can, and keep a fixed order.
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        // Upper-cased keys decide first: "ab" comes before "a_", as 'B' is 0x42 and '_' 0x5F.
        // Equal keys fall back to the names, since std::sort keeps no order among equals.
        const int byKey = QString::compare(a.key, b.key, Qt::CaseSensitive);
        return byKey != 0 ? byKey < 0 : QString::compare(a.name, b.name, Qt::CaseSensitive) < 0;
    });
    QStringList sorted;
    sorted.reserve(qsizetype(keyed.size()));
    for (Keyed& k : keyed)
        sorted.append(std::move(k.name));
    return sorted;
}

QString normalised(const QString& path, const QString& base)
{
    const QString absolute = QDir::isRelativePath(path) ? QDir(base).absoluteFilePath(path) : path;
    const QString cleaned = QDir::cleanPath(absolute);
    if (cleaned == absolute)
        return cleaned;
    // Device and inode together identify a file, so equal pairs mean the cleaned text still leads
    // to it.
    struct stat named {}, clean {};
    if (::stat(QFile::encodeName(absolute).constData(), &named) != 0)
        return cleaned; // names nothing either way
    if (::stat(QFile::encodeName(cleaned).constData(), &clean) == 0 && clean.st_dev == named.st_dev
        && clean.st_ino == named.st_ino)
        return cleaned;
    // With /m/link pointing to /x/y, "/m/link/../a.mp3" opens /x/a.mp3, while the cleaned text
    // says /m/a.mp3.
    return QFileInfo(absolute).canonicalFilePath();
}

} // namespace paths
