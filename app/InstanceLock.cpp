/*
 * Holds an exclusive flock through an open descriptor, so closing that descriptor is what gives
 * the lock up.
 */
#include "InstanceLock.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace single_instance {

void InstanceLock::release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

InstanceLock::State InstanceLock::create(const QString& path)
{
    // A descriptor kept from an earlier create would leak, and its lock would refuse this one.
    release();
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd < 0) {
        m_errorCode = errno;
        return State::Failed;
    }
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0)
        return State::Created;
    // Saved before release, whose close may overwrite errno.
    const int error = errno;
    release();
    if (error == EWOULDBLOCK)
        return State::AlreadyExists;
    m_errorCode = error;
    return State::Failed;
}

} // namespace single_instance
