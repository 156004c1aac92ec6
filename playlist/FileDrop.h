#pragma once

#include <QList>
#include <QStringList>
#include <QUrl>

// What a drop of files on the player window does, decided by what was dropped: tracks are added as
// Add Files adds them, one folder replaces the playlist as Add Folder does, one .m3u file as Load
// Playlist does. Anything else (a web address, a mix of folders and files, only other files) is
// refused, so the pointer shows that it cannot be dropped.
namespace file_drop {

enum class Kind { Refused, Files, Folder, Playlist };

struct Drop {
    Kind kind = Kind::Refused;
    QStringList paths; // local paths, in the order dropped
};

Drop classify(const QList<QUrl>& urls);

} // namespace file_drop
