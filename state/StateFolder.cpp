#include "StateFolder.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include <unistd.h>

// The folders an install puts the program in, ':'-separated, from the build (packaging/CMakeLists.txt).
#ifndef TUNSEL_INSTALLED_BINDIRS
#define TUNSEL_INSTALLED_BINDIRS ""
#endif

namespace state {

namespace {

// Root may write to /usr/bin, and a user to ~/.local/bin: being writable does not make a folder a
// portable copy's own. The executable's path is already canonical, so the installed folders are made
// so too (/bin is a link to /usr/bin on merged-/usr systems).
bool isInstalledBinFolder(const QString& folder)
{
    const auto installed = QString::fromUtf8(TUNSEL_INSTALLED_BINDIRS).split(u':', Qt::SkipEmptyParts);
    for (const QString& bin : installed) {
        if (QFileInfo(bin).canonicalFilePath() == folder)
            return true;
    }
    return false;
}

QString chooseFolder()
{
    const QString beside = QCoreApplication::applicationDirPath();
    if (::access(QFile::encodeName(beside).constData(), W_OK | X_OK) == 0 && !isInstalledBinFolder(beside))
        return beside;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/tunsel");
}
} // namespace

// Chosen once: a folder that stops being writable during the run must make the close fail where the
// state was read, not move the state to a folder the next start would not read it from.
Folder Folder::chosen()
{
    static const QString path = chooseFolder();
    return Folder(path);
}

} // namespace state
