#pragma once

#include <QString>
#include <QStringList>

namespace folder_tracks {

// The folder's own tracks (not those of its subfolders), in the order the player lists a folder.
// A name that cannot be kept in the playlist (not valid UTF-8, a line break) is passed over, and the
// log says why.
QStringList read(const QString& folder);

} // namespace folder_tracks
