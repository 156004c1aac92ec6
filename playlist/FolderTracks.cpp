/*
 * Builds full track paths from one folder listing, testing the extension first and line breaks
 * second, and logs each track name it drops.
 */
#include "FolderTracks.h"

#include "rules/Logging.h"
#include "rules/PathNames.h"

#include <QDir>

namespace folder_tracks {

QStringList read(const QString& folder)
{
    const QString prefix = folder.endsWith('/') ? folder : folder + '/';
    QList<QByteArray> unnamed;
    const QStringList names = paths::folderListing(folder, &unnamed);
    // Latin-1 gives each byte one character, so the extension can be tested though the name is not
    // UTF-8.
    for (const QByteArray& raw : unnamed) {
        if (paths::isTrack(QString::fromLatin1(raw)))
            qCWarning(lcPlaylist, "%s: passed over, its name is not valid UTF-8 and could not be opened by it",
                      qUtf8Printable(prefix + QString::fromLatin1(raw.toPercentEncoding("/ "))));
    }
    QStringList tracks;
    for (const QString& name : names) {
        if (!paths::isTrack(name))
            continue;
        if (paths::hasLineBreak(name)) {
            paths::passOverLineBreak(prefix + name);
            continue;
        }
        tracks.append(prefix + name);
    }
    // The caller gets an empty list either way; only the log tells an unreadable folder from one
    // without tracks.
    if (tracks.isEmpty())
        qCWarning(lcPlaylist, "%s: %s", qUtf8Printable(folder),
                  QDir(folder).isReadable() ? "no MP3 or FLAC files in it" : "cannot read the folder");
    return tracks;
}

} // namespace folder_tracks
