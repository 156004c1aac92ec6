#pragma once

#include <QDir>
#include <QString>

// The system dialogs may change the working directory; it is put back whatever the user chose.
namespace commands {

class KeepWorkingDirectory {
public:
    KeepWorkingDirectory() : m_path(QDir::currentPath()) {}
    ~KeepWorkingDirectory() { QDir::setCurrent(m_path); }
    KeepWorkingDirectory(const KeepWorkingDirectory&) = delete;
    KeepWorkingDirectory& operator=(const KeepWorkingDirectory&) = delete;

private:
    QString m_path;
};

} // namespace commands
