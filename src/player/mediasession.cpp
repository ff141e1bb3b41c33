/*
 * Mirrors an MpvPlayer as MPRIS-style state: playback status, track metadata, position and volume.
 * The player's signals drive status and metadata updates, and each new URL gets a fresh track id.
 * Outside commands that move or change volume are paced by one single-shot timer. The first
 * command goes to the player at once and starts the interval, later ones are kept as pending and
 * sent when it ends. Position and volume reads are cached for the same interval, so frequent
 * property queries do not hit the player each time.
 */
#include "player/mediasession.h"

#include "platform/idleinhibitor.h"
#include "player/mpvplayer.h"
#include "scan/folderwalker.h"

#include <QDBusObjectPath>
#include <QFile>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace vesk
{

namespace
{

// Microseconds per second. Positions and lengths go out in microseconds while the player works in
// seconds.
constexpr qint64 kMicroseconds = 1000000;

// Decodes the path bytes with the local file-name encoding, then percent-encodes them into a file
// URL.
QString fileUrl(const std::string &path)
{
    const QString local = QFile::decodeName(QByteArray::fromStdString(path));
    return QString::fromLatin1(QUrl::fromLocalFile(local).toEncoded());
}

} // namespace

MediaSession::MediaSession(MpvPlayer &player, TrackLookup lookup, QObject *parent)
    : QObject(parent), m_player(player), m_lookup(std::move(lookup)),
      m_status(QStringLiteral("Stopped"))
{
    connect(&m_player, &MpvPlayer::urlChanged, this, &MediaSession::onUrlChanged);
    connect(&m_player, &MpvPlayer::playStateChanged, this, &MediaSession::onStateChanged);
    // The length is known once the file is loaded.
    connect(&m_player, &MpvPlayer::fileLoaded, this, [this] {
        updateMetadata();
        emit trackChanged();
    });
    connect(&m_player, &MpvPlayer::volumeChanged, this, [this](int volume) {
        m_volume = volume;
        // A volume the player reports counts as a fresh read, so volume() skips the player for one
        // interval.
        m_volumeRead.start();
        emit volumeChanged();
    });
    connect(&m_player, &MpvPlayer::seeked, this, [this](double seconds) {
        // The next position() call reads the player afresh instead of the cached value.
        m_positionRead.invalidate();
        emit seeked(std::llround(seconds * double(kMicroseconds)));
    });
    m_interval.setSingleShot(true);
    m_interval.setInterval(kCommandIntervalMs);
    connect(&m_interval, &QTimer::timeout, this, &MediaSession::applyPending);
}

MediaSession::~MediaSession() = default;

bool MediaSession::hasTrack() const
{
    return m_player.isCreated() && !m_player.url().empty();
}

QString MediaSession::playbackStatus() const
{
    return m_status;
}

bool MediaSession::isPlaying() const
{
    return m_playing;
}

qint64 MediaSession::position() const
{
    // Queries the player at most once per interval and returns the cached seconds in between; 12.5
    // s gives 12500000.
    if (!m_positionRead.isValid() || m_positionRead.elapsed() >= kCommandIntervalMs) {
        m_position = m_player.position();
        m_positionRead.start();
    }
    return std::llround(m_position * double(kMicroseconds));
}

double MediaSession::volume() const
{
    if (!m_volumeRead.isValid() || m_volumeRead.elapsed() >= kCommandIntervalMs) {
        m_volume = m_player.volume();
        m_volumeRead.start();
    }
    // Player volume 0..100 maps to 0..1, so 75 gives 0.75.
    return m_volume / 100.0;
}

void MediaSession::onUrlChanged()
{
    // a move or a volume asked for the file before is not for this one
    m_pendingMove.reset();
    m_pendingVolume.reset();
    m_positionRead.invalidate();
    m_track = Track();
    m_trackId.clear();
    if (hasTrack()) {
        if (m_lookup)
            m_track = m_lookup(m_player.url());
        if (m_track.title.isEmpty())
            m_track.title = QString::fromStdString(fileNameOf(m_player.url(), false));
        // Ids count up from 1 per loaded file, so a setPosition naming an earlier track's id is
        // ignored.
        m_trackId = QStringLiteral("/org/mpris/MediaPlayer2/vesk/track/%1").arg(++m_trackNumber);
    }
    updateMetadata();
    emit trackChanged();
}

void MediaSession::onStateChanged()
{
    // Opening counts as Playing; no track or any other state is Stopped.
    QString status = QStringLiteral("Stopped");
    if (hasTrack()) {
        switch (m_player.playState()) {
        case PlayState::Playing:
        case PlayState::Opening:
            status = QStringLiteral("Playing");
            break;
        case PlayState::Paused:
            status = QStringLiteral("Paused");
            break;
        default:
            break;
        }
    }
    if (status == m_status)
        return;
    m_status = status;
    emit playbackStatusChanged();
    // playingChanged fires only when Playing flips: Paused to Stopped emits the status change
    // alone.
    const bool playing = status == QStringLiteral("Playing");
    if (playing != m_playing) {
        m_playing = playing;
        emit playingChanged(playing);
    }
}

void MediaSession::updateMetadata()
{
    m_metadata.clear();
    // Without a track the metadata stays empty.
    if (m_trackId.isEmpty())
        return;
    m_metadata.insert(QStringLiteral("mpris:trackid"),
                      QVariant::fromValue(QDBusObjectPath(m_trackId)));
    if (const int seconds = m_player.duration(); seconds > 0)
        m_metadata.insert(QStringLiteral("mpris:length"), qint64(seconds) * kMicroseconds);
    m_metadata.insert(QStringLiteral("xesam:title"), m_track.title);
    if (!m_track.artists.isEmpty())
        m_metadata.insert(QStringLiteral("xesam:artist"), m_track.artists);
    if (!m_track.poster.empty())
        m_metadata.insert(QStringLiteral("mpris:artUrl"), fileUrl(m_track.poster));
    m_metadata.insert(QStringLiteral("xesam:url"), fileUrl(m_player.url()));
}

void MediaSession::play()
{
    if (hasTrack())
        m_player.play();
}

void MediaSession::pause()
{
    if (hasTrack())
        m_player.pause();
}

void MediaSession::playPause()
{
    if (!hasTrack())
        return;
    if (m_player.playState() == PlayState::Playing)
        m_player.pause();
    else
        m_player.play();
}

void MediaSession::stop()
{
    if (hasTrack())
        m_player.stop();
}

void MediaSession::seek(qint64 offset)
{
    if (!hasTrack())
        return;
    // Moves in a row add up from the last one asked for, which the player
    // may not have reached yet.
    const double from = m_interval.isActive() ? m_lastMove : m_player.position();
    const double target = from + double(offset) / double(kMicroseconds);
    const int length = m_player.duration();
    // A target past the end is dropped, while one before the start becomes 0: at 10 s an offset of
    // -15000000 gives -5, then 0.
    if (length > 0 && target > length)
        return;
    moveTo(std::max(0.0, target));
}

void MediaSession::setPosition(const QString &trackId, qint64 position)
{
    if (!hasTrack() || trackId != m_trackId || position < 0)
        return;
    const int length = m_player.duration();
    // An unknown length (0) allows any position.
    if (length > 0 && position > qint64(length) * kMicroseconds)
        return;
    moveTo(double(position) / double(kMicroseconds));
}

void MediaSession::setVolume(double volume)
{
    if (!hasTrack() || std::isnan(volume))
        return;
    // NaN is rejected above because clamp would let it through. 0.456 becomes 46, and 1.7 becomes
    // 100.
    const int value = int(std::lround(std::clamp(volume, 0.0, 1.0) * 100.0));
    if (m_interval.isActive()) {
        // Within the interval only the newest volume is kept.
        m_pendingVolume = value;
        return;
    }
    m_player.setVolume(value);
    m_interval.start();
}

void MediaSession::moveTo(double seconds)
{
    // Recorded even when deferred, so the next seek adds to the position last asked for.
    m_lastMove = seconds;
    if (m_interval.isActive()) {
        m_pendingMove = seconds;
        return;
    }
    m_player.setPosition(seconds);
    m_positionRead.invalidate();
    m_interval.start();
}

void MediaSession::applyPending()
{
    // With nothing pending the timer is not restarted, so the next command reaches the player
    // immediately.
    if (!m_pendingMove && !m_pendingVolume)
        return;
    if (hasTrack()) {
        if (m_pendingMove) {
            m_player.setPosition(*m_pendingMove);
            m_positionRead.invalidate();
        }
        if (m_pendingVolume)
            m_player.setVolume(*m_pendingVolume);
    }
    m_pendingMove.reset();
    m_pendingVolume.reset();
    // Restarting keeps one full interval between the pending commands just sent and any next ones.
    m_interval.start();
}

void MediaSession::inhibitIdleWhilePlaying(IdleInhibitor &inhibitor)
{
    // Applies the current state at once, then follows every later playingChanged.
    inhibitor.setInhibited(m_playing);
    connect(this, &MediaSession::playingChanged, &inhibitor, &IdleInhibitor::setInhibited);
}

} // namespace vesk
