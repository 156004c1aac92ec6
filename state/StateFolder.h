#pragma once

#include <QString>

namespace state {

// Where the player keeps its files: beside the executable when the user may write there (a build
// tree, a portable copy) and it is not where an install puts the program (an installed copy, even one
// run by root or from ~/.local/bin), else $XDG_CONFIG_HOME/tunsel (~/.config/tunsel), created when
// first saved to. This is the one place that decides.
QString folder();
// The full path of one of the player's files.
QString file(const QString& name);
// Tests keep their files in a folder of their own (empty restores the rule above).
void setFolderForTesting(const QString& folder);

} // namespace state
