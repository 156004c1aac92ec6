#pragma once

#include "TagReader.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>
#include <functional>
#include <optional>

class MprisPlayerAdaptor;
class Player;
class Playlist;
class QUrl;
namespace commands {
class Commands;
}

// The player on the session bus as org.mpris.MediaPlayer2.tunsel, so the desktop's media keys and
// sound menu reach it. Every command runs the command the button or menu command that does the same
// runs, on this thread, once the call has been answered (a command may wait or show a message box,
// and the caller must not hang on it). While a dialog or a message box is open a command is refused,
// as the window's own buttons are. The properties are read from the player and the playlist, and a
// change they signal is announced once whatever caused it has been handled. The playing track's tags
// and cover are read as it starts, and its first announcement waits a moment for them.
class MprisService : public QObject {
    Q_OBJECT
public:
    static const QString kServiceName;
    static const QString kObjectPath;

    // How long a track's first announcement waits for its tags; a slower read is announced when it is
    // done.
    static constexpr int kTagWaitMs = 500;

    // Registers on bus; when there is no bus, or the name is taken, the player runs without it and
    // says so once in its log. Tags are read with tagReading; without its program, the metadata holds
    // the file name.
    explicit MprisService(commands::Commands& commands, QDBusConnection bus = QDBusConnection::sessionBus(),
                          TagReader::Setup tagReading = {});
    ~MprisService() override;

    bool isRegistered() const { return m_registered; }
    QDBusConnection& bus() { return m_bus; }

    // Runs command once the current call has been answered; false (and nothing runs) while a dialog
    // or a message box is open, or once the player has closed.
    bool runCommand(std::function<void()> command);

    // The commands, run at once. org.mpris.MediaPlayer2:
    void raise();
    void quit();
    // org.mpris.MediaPlayer2.Player:
    void play();
    void pause();
    void playPause();
    void stop();
    void next();
    void previous();
    void seek(qlonglong offsetUs);
    void setPosition(const QString& trackId, qlonglong positionUs);
    // A local file, added as a second start hands one over.
    void openUri(const QUrl& file);

    QString playbackStatus() const;
    QVariantMap metadata() const;
    double volume() const;
    void setVolume(double volume);
    qlonglong position() const;
    // The shuffle and loop flags; set as their toggles set them (with their messages), and only when
    // that changes them. "Track" is no loop mode of this player: refused, the mode stays as it was
    // (Qt answers a property write with success whatever its setter does; the reason goes to the log).
    bool shuffle() const;
    void setShuffle(bool on);
    QString loopStatus() const;
    void setLoopStatus(const QString& status);
    bool canGoNext() const;
    bool canGoPrevious() const;
    bool canPlay() const;
    bool canPause() const;
    bool canSeek() const;

private:
    QVariantMap properties() const;
    QString trackId() const;
    // Announces what changed since the last look; once for any number of changes in a row.
    void announceSoon();
    void announceChanges();
    void announceSeek(double seconds);
    // Seeks the loaded track as the seek bar's release does, in whole seconds.
    void seekTo(qlonglong positionUs);
    void readTags();
    void takeTags(const QString& track, const tags::TrackTags& tags);
    // The loaded track's tags are being read, and its announcement has not waited kTagWaitMs yet.
    bool waitingForTags() const;

    commands::Commands& m_commands;
    Player* m_player;
    Playlist* m_playlist;
    QDBusConnection m_bus;
    bool m_registered = false;
    MprisPlayerAdaptor* m_playerAdaptor = nullptr;
    QTimer m_announceTimer;
    QVariantMap m_last;
    TagReader m_tagReader;
    // The stream whose tags were read last or are being read, and what was read.
    unsigned m_tagsStream = 0;
    std::optional<tags::TrackTags> m_tags;
    QElapsedTimer m_tagsAsked;
};
