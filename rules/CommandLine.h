#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace command_line {

// What a start was asked to do.
struct Request {
    enum class Action { Run, Help, Version, Misuse };
    Action action = Action::Run;
    // The file to play, as named: the first argument that is neither empty nor an option. The
    // run-time the player was designed for skips an empty pair of quotes where an argument would begin
    // ("" song.mp3 names song.mp3); further files are ignored.
    std::optional<QString> file;
    // For Misuse: what was wrong, for standard error.
    QString problem;
};

// Options are "-h"/"--help" and "--version"; any other argument starting with "-" is a misuse, until
// "--", after which every argument is a file name (so "-x.mp3" can still be opened). "-" alone is a
// file name.
Request parse(const QStringList& arguments);

// What --help and --version print.
QString helpText();
QString versionText();

// The file as an absolute path without "." or "..", taken against folder: the running copy that
// receives it works in another folder.
QString absoluteFile(const QString& file, const QString& folder);

// The program's arguments as the system gave them, without the program's own name. An argument whose
// bytes are not valid UTF-8 comes out changed (it could not name its file again); those are also put
// in changed, as they came out.
QStringList arguments(int argc, char** argv, QStringList* changed = nullptr);

} // namespace command_line
