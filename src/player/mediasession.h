#pragma once
// The embedded player as the desktop's media controls see it: a play state
// of three words, the open title's description, position and volume in the
// units the desktop uses, and the commands it may send. The D-Bus adaptors
// (mprisadaptors.h) only read this object and relay its change signals, so
// the mapping is tested without a bus.
//
// Lives on the UI thread, beside the player it describes.

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <string>

namespace vesk
{

class IdleInhibitor;
class MpvPlayer;

class MediaSession : public QObject
{
    Q_OBJECT

public:
    // What the catalogue says about the title a video file belongs to.
    struct Track {
        QString title;       // empty: the file's name stands in
        QStringList artists; // the actors
        std::string poster;  // a picture path (bytes), or empty
    };
    using TrackLookup = std::function<Track(const std::string &videoPath)>;

    // lookup runs once per opened file, on the UI thread.
    MediaSession(MpvPlayer &player, TrackLookup lookup, QObject *parent = nullptr);
    ~MediaSession() override;

    // "Playing", "Paused" or "Stopped". A file still opening counts as
    // playing: it starts by itself.
    [[nodiscard]] QString playbackStatus() const;
    [[nodiscard]] bool isPlaying() const;
    // A file is open in the player (the player page shows it).
    [[nodiscard]] bool hasTrack() const;
    // Microseconds, as the media-player interface counts them.
    [[nodiscard]] qint64 position() const;
    [[nodiscard]] double volume() const; // 0.0 .. 1.0
    // mpris:trackid, mpris:length, xesam:title, xesam:artist, mpris:artUrl
    // and xesam:url of the open file; empty while none is open.
    [[nodiscard]] QVariantMap metadata() const { return m_metadata; }
    // The D-Bus object path that names the open file; empty without one.
    [[nodiscard]] QString trackId() const { return m_trackId; }

    // A client may send commands by the thousand (a panel's slider, a
    // script): moves and volume changes reach the player at most once per
    // this many milliseconds, the last one asked for winning, and position
    // and volume are read from the player at most that often. The window
    // never waits on the player for a flood.
    static constexpr int kCommandIntervalMs = 40;

    // Commands; each does nothing while no file is open.
    void play();
    void pause();
    void playPause();
    void stop();
    // Moves by offset microseconds; before the start means the start, past
    // the end means nothing (there is no next title to go to).
    void seek(qint64 offset);
    // Goes to position microseconds when trackId names the open file and the
    // position lies inside it; anything else is ignored.
    void setPosition(const QString &trackId, qint64 position);
    void setVolume(double volume);
    // The desktop asks for the window, or for the program to end.
    void raise() { emit raiseRequested(); }
    void quit() { emit quitRequested(); }

    // Holds an idle inhibition exactly while a video plays: taken on play,
    // released on pause, stop and close.
    void inhibitIdleWhilePlaying(IdleInhibitor &inhibitor);

signals:
    void playbackStatusChanged();
    void playingChanged(bool playing);
    // The open file changed or its length became known: metadata() and the
    // capabilities that depend on an open file.
    void trackChanged();
    void volumeChanged();
    // The position jumped (a seek, a loop back to the start).
    void seeked(qint64 position);
    void raiseRequested();
    void quitRequested();

private:
    void onUrlChanged();
    void onStateChanged();
    void updateMetadata();
    // A move to seconds: now, or when the interval has passed.
    void moveTo(double seconds);
    void applyPending();

    MpvPlayer &m_player;
    TrackLookup m_lookup;
    Track m_track;
    QString m_trackId;
    QVariantMap m_metadata;
    quint64 m_trackNumber = 0;
    QString m_status;
    bool m_playing = false;

    QTimer m_interval;                    // runs for kCommandIntervalMs after a command applied
    std::optional<double> m_pendingMove;  // seconds, waiting for the interval to end
    std::optional<int> m_pendingVolume;   // 0..100, the same
    double m_lastMove = 0;                // the last move asked for, applied or not
    mutable QElapsedTimer m_positionRead; // when the position was last read
    mutable double m_position = 0;
    mutable QElapsedTimer m_volumeRead;
    mutable int m_volume = 0;
};

} // namespace vesk
