#pragma once

#include "tags/TrackTags.h"

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QTimer>

// Reads the tags and cover of the track that starts through the tag reader program (tunsel-tags), in
// a process of its own: off the window's thread, and out of the player's process, so a tag made to
// crash, hang or exhaust the reader costs only the tags. One read at a time; a newer one replaces the
// one running.
class TagReader : public QObject {
    Q_OBJECT
public:
    // A read that takes longer has hung: it is ended, and the track keeps its file name.
    static constexpr int kTimeoutMs = 5000;
    struct Setup {
        QString program; // empty: no tags are read
        QString coverFolder;
        int timeoutMs = kTimeoutMs;
    };

    explicit TagReader(Setup setup, QObject* parent = nullptr);
    ~TagReader() override;

    // The program where an install of the player puts it (../libexec/tunsel/tunsel-tags from the
    // player's folder by default, and so in the build tree) and the user's cache folder for covers.
    static Setup installed();

    // Starts reading track's tags, forgetting any read still running. Without a program, nothing.
    void read(const QString& track);
    void cancel();
    bool isReading() const { return m_process != nullptr; }

signals:
    // The read of track is over: its tags, or none (a default TrackTags) when it could not be read,
    // the reason logged.
    void finished(const QString& track, const tags::TrackTags& tags);

private:
    void end(QProcess* process, const QString& failure);
    // The record's cover, if it is a file in the cover folder or beside the track; else none.
    QString trustedCover(const QString& cover) const;

    Setup m_setup;
    bool m_missing = false;
    QPointer<QProcess> m_process;
    QString m_track;
    QTimer m_timeout;
};
