/*
 * Declares two QtDBus adaptors through which bus callers reach one MprisService. Qt exports the
 * properties, slots and signals declared here under the interface name that each class gives in
 * its Q_CLASSINFO. MprisService creates both with itself as owner before it registers its object
 * path. Reads go through const getters, a few of which are constants answered here, while method
 * calls arrive at the slots. Seeked travels the other way: the service emits it and Qt relays it
 * to the bus.
 */
#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QStringList>
#include <QVariantMap>
#include <functional>

class MprisService;

// The two interfaces an MPRIS player shows on the bus, each a thin face over MprisService. A call that
// cannot be carried out gets an error reply saying why (each method takes the call's message for it).
class MprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)
public:
    MprisRootAdaptor(QObject* owner, MprisService* service);

    // These three are constants, so they need no change announcement; the service announces
    // changes for the player interface only.
    bool canQuit() const { return true; }
    bool canRaise() const { return true; }
    bool hasTrackList() const { return false; }
    QString identity() const;
    QString desktopEntry() const;
    QStringList supportedUriSchemes() const;
    QStringList supportedMimeTypes() const;

public Q_SLOTS:
    // QtDBus fills in a trailing QDBusMessage itself and leaves it out of the signature callers
    // see, so on the bus this method takes no arguments.
    void Raise(const QDBusMessage& call);
    void Quit(const QDBusMessage& call);

private:
    MprisService* m_service;
};

class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
    Q_PROPERTY(bool CanPlay READ canPlay)
    Q_PROPERTY(bool CanPause READ canPause)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ canControl)
    Q_PROPERTY(bool Shuffle READ shuffle WRITE setShuffle)
    Q_PROPERTY(QString LoopStatus READ loopStatus WRITE setLoopStatus)
public:
    MprisPlayerAdaptor(QObject* owner, MprisService* service);

    QString playbackStatus() const;
    // Read for Rate, MinimumRate and MaximumRate alike, so the range offered to clients is 1.0 to
    // 1.0.
    double rate() const { return 1.0; }
    void setRate(double) {} // one speed only; the interface lets a player ignore other rates
    QVariantMap metadata() const;
    double volume() const;
    void setVolume(double volume);
    // Not part of the service's change announcements, so clients must read it or follow Seeked.
    qlonglong position() const;
    bool canGoNext() const;
    bool canGoPrevious() const;
    bool canPlay() const;
    bool canPause() const;
    bool canSeek() const;
    bool canControl() const { return true; }
    bool shuffle() const;
    void setShuffle(bool on);
    QString loopStatus() const;
    void setLoopStatus(const QString& status);

public Q_SLOTS:
    void Next(const QDBusMessage& call);
    void Previous(const QDBusMessage& call);
    void Pause(const QDBusMessage& call);
    void PlayPause(const QDBusMessage& call);
    void Stop(const QDBusMessage& call);
    void Play(const QDBusMessage& call);
    // Offset is relative and may be negative, while SetPosition takes an absolute place in the
    // track; both count microseconds.
    void Seek(qlonglong Offset, const QDBusMessage& call);
    void SetPosition(const QDBusObjectPath& TrackId, qlonglong Position, const QDBusMessage& call);
    void OpenUri(const QString& Uri, const QDBusMessage& call);

Q_SIGNALS:
    void Seeked(qlonglong Position);

private:

    MprisService* m_service;
};
