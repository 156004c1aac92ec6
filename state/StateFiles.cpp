#include "StateFiles.h"
#include "WriteAll.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace state {

QString cannotOpen(const QString& path, const QString& reason)
{
    return QStringLiteral("Cannot open file \"%1\". %2").arg(path, reason);
}

namespace {

QString failure(const QString& path, int error)
{
    return QStringLiteral("Cannot create file \"%1\". %2").arg(path, QString::fromLocal8Bit(std::strerror(error)));
}

// A name in the target's folder that no other writer uses, short whatever the target's length (a
// name near the file system's limit must still be writable); created with O_EXCL, so the umask applies
// and nothing that happens to lie there is followed or truncated.
int createTemporary(const QByteArray& folder, QByteArray* name)
{
    static std::atomic<unsigned> counter {0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        *name = folder + "/.tunsel-" + QByteArray::number(qint64(::getpid())) + '-' + QByteArray::number(counter++)
            + ".tmp";
        const int fd = ::open(name->constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

} // namespace

IniFile readIni(const QString& path)
{
    QFile file(path);
    return IniFile::parse(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
}

// Every step is checked, the close included: on a full disk or past a size limit the data may only
// fail to reach the disk at the flush, and a rename after an unseen failure would put an empty or
// torn file in place of a good one.
std::optional<QString> writeWhole(const QString& path, const QByteArray& bytes)
{
    // A link is followed, so the file it names is replaced and the link stays.
    const QFileInfo info(path);
    const QString resolved = info.isSymLink() && info.exists() ? info.canonicalFilePath() : path;
    const QString folder = QFileInfo(resolved).absolutePath();
    errno = 0;
    if (!QDir().mkpath(folder))
        return failure(path, errno ? errno : EACCES);

    const QByteArray target = QFile::encodeName(resolved);
    QByteArray temporary;
    int fd = createTemporary(QFile::encodeName(folder), &temporary);
    if (fd < 0)
        return failure(path, errno);
    const auto abandon = [&](int error) {
        if (fd >= 0)
            ::close(fd);
        ::unlink(temporary.constData());
        return failure(path, error);
    };

    struct stat old {};
    if (::stat(target.constData(), &old) == 0 && ::fchmod(fd, old.st_mode & 07777) != 0)
        return abandon(errno);
    if (!writeAll(fd, bytes) || ::fsync(fd) != 0)
        return abandon(errno);
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0)
        return abandon(errno);
    if (::rename(temporary.constData(), target.constData()) != 0)
        return abandon(errno);

    // The rename itself reaches the disk with the folder; the file is already whole either way.
    if (const int directory = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        directory >= 0) {
        ::fsync(directory);
        ::close(directory);
    }
    return std::nullopt;
}

} // namespace state
