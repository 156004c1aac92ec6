#include "TagReader.h"

#include "rules/Logging.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <sys/prctl.h>
#include <csignal>

TagReader::TagReader(Setup setup, QObject* parent) : QObject(parent), m_setup(std::move(setup))
{
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        if (m_process)
            end(m_process, QStringLiteral("it took longer than %1 ms").arg(m_setup.timeoutMs));
    });
}

TagReader::~TagReader() { cancel(); }

TagReader::Setup TagReader::installed()
{
    return {QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/" TUNSEL_TAG_READER_FROM_BINDIR "/tunsel-tags")),
            QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/tunsel/covers"),
            kTimeoutMs};
}

void TagReader::read(const QString& track)
{
    cancel();
    if (m_setup.program.isEmpty() || m_missing)
        return;
    auto* process = new QProcess(this);
    m_process = process;
    m_track = track;
    // Its own complaints reach the player's log; the tags come on its standard output. It ends with
    // the player, however the player ends.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    connect(process, &QProcess::readyReadStandardOutput, this, [this, process] {
        if (process->bytesAvailable() > tags::kMaxRecordBytes)
            end(process, QStringLiteral("it wrote more than a record"));
    });
    connect(process, &QProcess::finished, this, [this, process](int code, QProcess::ExitStatus status) {
        if (status == QProcess::CrashExit)
            end(process, QStringLiteral("it crashed"));
        else if (code != 0)
            end(process, QStringLiteral("it ended with %1").arg(code));
        else
            end(process, QString());
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        // It will not start for the next track either: said once, and not tried again.
        m_missing = true;
        end(process, QStringLiteral("%1 could not start: %2; the desktop is told file names only")
                         .arg(m_setup.program, process->errorString()));
    });
    m_timeout.start(m_setup.timeoutMs);
    // Read only: its standard input is closed.
    process->start(m_setup.program, {track, m_setup.coverFolder}, QIODevice::ReadOnly);
}

// A reader still running is killed; it is deleted once it has ended, so the window never waits for it.
void TagReader::cancel()
{
    m_timeout.stop();
    QProcess* process = m_process;
    m_process = nullptr;
    if (!process)
        return;
    disconnect(process, nullptr, this, nullptr);
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    // Let go of it: deleting a QProcess that has not ended waits for it, and a reader stuck in a hung
    // file system may not end even when killed. Should the player close first, it is left behind
    // (the kill and the death signal end it).
    process->setParent(nullptr);
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->kill();
}

void TagReader::end(QProcess* process, const QString& failure)
{
    if (process != m_process)
        return;
    const QString track = m_track;
    std::optional<tags::TrackTags> tags;
    QString reason = failure;
    if (reason.isEmpty()) {
        tags = tags::fromRecord(process->readAllStandardOutput());
        if (!tags)
            reason = QStringLiteral("it wrote no record");
    }
    cancel();
    if (!tags) {
        qCWarning(lcDesktop, "the tags of %s were not read: %s", qUtf8Printable(track), qUtf8Printable(reason));
        emit finished(track, tags::TrackTags());
        return;
    }
    tags->coverFile = trustedCover(tags->coverFile);
    emit finished(track, *tags);
}

// A kept cover is named by its hash; one beside the track by one of the names a cover goes by.
QString TagReader::trustedCover(const QString& cover) const
{
    static const QRegularExpression kKeptName(QStringLiteral("^[0-9a-f]{64}\\.(jpg|png|gif|webp)$"));
    const QFileInfo file(cover);
    if (cover.isEmpty() || !file.isAbsolute() || !file.isFile())
        return {};
    const QString folder = QDir::cleanPath(file.absolutePath());
    const bool kept = folder == QDir::cleanPath(m_setup.coverFolder) && kKeptName.match(file.fileName()).hasMatch();
    const bool beside = folder == QFileInfo(m_track).absolutePath()
        && tags::coverNamesBeside().contains(file.fileName(), Qt::CaseInsensitive);
    return kept || beside ? QDir::cleanPath(file.absoluteFilePath()) : QString();
}
