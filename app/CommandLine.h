#pragma once

#include <QStringList>
#include <optional>

namespace command_line {

// The file to play: the first argument that is not empty. The run-time the player was designed for
// skips an empty pair of quotes where an argument would begin ("" song.mp3 names song.mp3); further
// arguments are ignored. None when there is no such argument.
std::optional<QString> fileArgument(const QStringList& arguments);

// What "--help" and "--version" print (as the first argument that is not empty); none for any other
// argument, which is a file.
std::optional<QString> informationFor(const QStringList& arguments);

// The program's arguments as the system gave them, without the program's own name.
QStringList arguments(int argc, char** argv);

} // namespace command_line
