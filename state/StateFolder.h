#pragma once

#include <QString>
#include <utility>

namespace state {

// The folder the player keeps its files in, given to whoever reads or writes them.
class Folder {
public:
    explicit Folder(QString path) : m_path(std::move(path)) {}

    // Beside the executable when the user may write there (a build tree, a portable copy) and it is
    // not where an install puts the program (an installed copy, even one run by root or from
    // ~/.local/bin), else $XDG_CONFIG_HOME/tunsel (~/.config/tunsel), created when first saved to.
    // This is the one place that decides.
    static Folder chosen();

    const QString& path() const { return m_path; }
    // The full path of one of the player's files.
    QString file(const QString& name) const { return m_path + '/' + name; }

private:
    QString m_path;
};

} // namespace state
