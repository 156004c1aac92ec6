#pragma once

#include <QString>

namespace single_instance {

// The per-user instance lock. The kernel drops it when its holder dies, so a killed copy never blocks
// the next start.
class InstanceLock {
public:
    enum class State { Created, AlreadyExists, Failed };

    InstanceLock() = default;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock() { release(); }

    // May be tried again while another copy holds the lock: it may let it go.
    State create(const QString& path);
    // Lets the lock go at once, so the next start becomes the running copy.
    void release();
    // The system's error code of a failed create.
    int errorCode() const { return m_errorCode; }

private:
    int m_fd = -1;
    int m_errorCode = 0;
};

} // namespace single_instance
