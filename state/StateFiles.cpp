#include "StateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace state {

IniFile readIni(const QString& path)
{
    QFile file(path);
    return IniFile::parse(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
}

std::optional<QString> writeWhole(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return std::nullopt;
    return QStringLiteral("Cannot create file \"%1\". %2").arg(path, file.errorString());
}

} // namespace state
