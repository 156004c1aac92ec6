#include "StateFolder.h"

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>

#include <unistd.h>

namespace state {

namespace {
QString g_testFolder;
} // namespace

QString folder()
{
    if (!g_testFolder.isEmpty())
        return g_testFolder;
    const QString beside = QCoreApplication::applicationDirPath();
    if (::access(QFile::encodeName(beside).constData(), W_OK | X_OK) == 0)
        return beside;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/tunsel");
}

QString file(const QString& name) { return folder() + '/' + name; }

void setFolderForTesting(const QString& path) { g_testFolder = path; }

} // namespace state
