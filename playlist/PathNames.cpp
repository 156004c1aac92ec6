/*
 * Judges paths by their text alone, so a name can pass as a track with no file behind it;
 * folderListing is the one function that reads a folder.
 */
#include "PathNames.h"

#include <QDir>

#include <algorithm>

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

QStringList folderListing(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                               QDir::Unsorted);
    struct Keyed {
        QString key;
        QString name;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(names.size());
    // Braces evaluate left to right, so the key is taken before the name is moved out.
    for (QString& name : names)
        keyed.push_back({name.toUpper(), std::move(name)});
    // Names equal but for letter case cannot share a folder there; here they can, and keep a fixed order.
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        // Upper case matters for "_", which lies between the cases: "ab" sorts before "a_" here,
        // but would come after it if lowered.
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
    // Cleaning works on text: "../x.mp3" against "/m/lists" gives "/m/x.mp3", and a symbolic link
    // before ".." is not followed.
    return QDir::cleanPath(QDir::isRelativePath(path) ? QDir(base).absoluteFilePath(path) : path);
}

} // namespace paths
