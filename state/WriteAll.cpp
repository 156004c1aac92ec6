/*
 * Writes a whole buffer to a descriptor, carrying on after partial writes and retrying when a
 * signal interrupts; an empty buffer succeeds at once.
 */
#include "WriteAll.h"

#include <cerrno>
#include <unistd.h>

namespace state {

bool writeAll(int fd, const QByteArray& bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

} // namespace state
