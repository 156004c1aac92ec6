/*
 * Sorts a drop in one pass over its URLs, raising a flag for each sort of item met; a remote or
 * missing item refuses the whole drop at once, without paths.
 */
#include "FileDrop.h"

#include "rules/PathNames.h"
#include <QFileInfo>

namespace file_drop {

Drop classify(const QList<QUrl>& urls)
{
    Drop drop;
    bool anyTrack = false;
    bool anyFolder = false;
    bool anyPlaylist = false;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            return {};
        const QString path = url.toLocalFile();
        const QFileInfo info(path);
        if (!info.exists())
            return {};
        drop.paths.append(path);
        // Tested before the extensions, so a directory named "Live.mp3" counts as a folder, not a
        // track.
        if (info.isDir())
            anyFolder = true;
        else if (paths::isPlaylist(path))
            anyPlaylist = true;
        else if (paths::isTrack(path))
            anyTrack = true;
    }
    // A refused mix still carries its paths, so kind decides.
    if (drop.paths.size() == 1 && anyFolder)
        drop.kind = Kind::Folder;
    else if (drop.paths.size() == 1 && anyPlaylist)
        drop.kind = Kind::Playlist;
    else if (anyTrack && !anyFolder && !anyPlaylist)
        drop.kind = Kind::Files; // other files among the tracks get Add Files' message about them
    return drop;
}

} // namespace file_drop
