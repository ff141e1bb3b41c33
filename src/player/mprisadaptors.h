#pragma once
// MPRIS2 (the media-player interface of the desktop's media keys, panel
// controls and playerctl) over a MediaSession: one adaptor per D-Bus
// interface, each reading the session's state and sending
// PropertiesChanged from its change signals.

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QString>
#include <QTimer>
#include <QStringList>
#include <QVariantMap>

namespace vesk
{

class MediaSession;

// org.mpris.MediaPlayer2: who the player is, Raise and Quit.
class MprisRootAdaptor : public QDBusAbstractAdaptor
{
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
    explicit MprisRootAdaptor(MediaSession *session);

    bool canQuit() const { return true; }
    bool canRaise() const { return true; }
    bool hasTrackList() const { return false; }
    QString identity() const;
    QString desktopEntry() const;
    // VESK plays the files of its catalogue; it opens no URI given to it.
    QStringList supportedUriSchemes() const { return {}; }
    QStringList supportedMimeTypes() const { return {}; }

public slots:
    void Raise();
    void Quit();

private:
    MediaSession *m_session;
};

// org.mpris.MediaPlayer2.Player: state, the open title, position, volume
// and the transport commands.
class MprisPlayerAdaptor : public QDBusAbstractAdaptor
{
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
    Q_PROPERTY(bool CanGoPrevious READ canGoNext)
    Q_PROPERTY(bool CanPlay READ hasTrack)
    Q_PROPERTY(bool CanPause READ hasTrack)
    Q_PROPERTY(bool CanSeek READ hasTrack)
    Q_PROPERTY(bool CanControl READ hasTrack)

public:
    // bus: where PropertiesChanged goes (the connection the session is
    // exported on).
    MprisPlayerAdaptor(MediaSession *session, const QDBusConnection &bus);

    QString playbackStatus() const;
    double rate() const { return 1.0; }
    // Only the normal speed is offered; 0 means pause, as the interface says.
    void setRate(double rate);
    QVariantMap metadata() const;
    double volume() const;
    void setVolume(double volume);
    qlonglong position() const;
    bool canGoNext() const { return false; }
    bool hasTrack() const;

public slots:
    void Next() {}
    void Previous() {}
    void Pause();
    void PlayPause();
    void Stop();
    void Play();
    void Seek(qlonglong Offset);
    void SetPosition(const QDBusObjectPath &TrackId, qlonglong Position);
    void OpenUri(const QString &) {}

signals:
    void Seeked(qlonglong Position);

private:
    // Sends org.freedesktop.DBus.Properties.PropertiesChanged for this
    // interface with the given names' current values, gathered over a few
    // milliseconds: a flood of changes makes one signal, not thousands.
    void propertiesChanged(const QStringList &names);
    void sendPropertiesChanged();

    MediaSession *m_session;
    QDBusConnection m_bus;
    bool m_hadTrack = false;
    QStringList m_changed; // waiting for m_signalDelay
    QTimer m_signalDelay;
};

// Exports session at /org/mpris/MediaPlayer2 on bus, with both adaptors
// (answered by MprisObject, mprisobject.h),
// and takes the name org.mpris.MediaPlayer2.vesk (or, when another process
// holds it, that name with ".instance" + this process id). False when there
// is no bus or the object cannot be exported; the player works on without.
bool publishMpris(MediaSession &session, QDBusConnection bus);

inline constexpr const char *kMprisObjectPath = "/org/mpris/MediaPlayer2";
inline constexpr const char *kMprisServiceName = "org.mpris.MediaPlayer2.vesk";

} // namespace vesk
