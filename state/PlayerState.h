#pragma once

#include "StateFolder.h"

#include <QString>
#include <QStringList>
#include <optional>

// The player's own files: the path list (playlist.txt), the play order (playlist2.txt) and the
// preferences (MyPref.Ini), all in the state folder.
namespace state {

// A list file's lines; none when the file does not exist. A file that cannot be read throws the
// system's words for it ("Cannot open file ...").
std::optional<QStringList> readPathList(const Folder& folder);
std::optional<QStringList> readPlayOrder(const Folder& folder);

struct Preferences {
    bool shuffle = false; // [Check] List2
    bool loop = false;    // [Check] Repeat
    int selectedOrder = -1; // [Items] Box2
    int selectedPath = -1;  // [Items] Box1
    int volume = 50;        // [Items] Volume
};
// None when the file does not exist; a missing or unreadable key gives its default.
std::optional<Preferences> readPreferences(const Folder& folder);

// Written at close, each file whole, the preferences first (keeping the file's other keys). The
// message to show when one could not be written; nothing is written after it.
std::optional<QString> writePlayerState(const Folder& folder, const Preferences& preferences, const QStringList& paths,
                                        const QStringList& playOrder);

} // namespace state
