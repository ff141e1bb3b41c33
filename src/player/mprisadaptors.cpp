/*
 * Implements the two MPRIS adaptors as thin relays onto a MediaSession and publishes them on a
 * bus. Property reads and commands pass straight to the session. The session's change signals
 * become property names, which are gathered in m_changed and sent as one PropertiesChanged when
 * the single-shot m_signalDelay fires. publishMpris builds both adaptors as children of the
 * session and wraps them in an MprisObject registered as a virtual object. It forwards Seeked to
 * the bus itself, then claims the service name, falling back to a per-process instance name.
 */
#include "player/mprisadaptors.h"

#include "core/appid.h"
#include "player/mediasession.h"
#include "player/mprisobject.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QLoggingCategory>

#include <utility>

namespace vesk
{

namespace
{

// With the QtWarningMsg threshold, this category prints only warnings and worse unless logging
// rules enable more.
Q_LOGGING_CATEGORY(lcMpris, "vesk.mpris", QtWarningMsg)

// How long property changes are gathered into one PropertiesChanged.
constexpr int kSignalDelayMs = 20;

} // namespace

MprisRootAdaptor::MprisRootAdaptor(MediaSession *session)
    : QDBusAbstractAdaptor(session), m_session(session)
{
}

QString MprisRootAdaptor::identity() const
{
    return QStringLiteral("VESK");
}

QString MprisRootAdaptor::desktopEntry() const
{
    return QString::fromLatin1(kApplicationId);
}

void MprisRootAdaptor::Raise()
{
    m_session->raise();
}

void MprisRootAdaptor::Quit()
{
    m_session->quit();
}

MprisPlayerAdaptor::MprisPlayerAdaptor(MediaSession *session, const QDBusConnection &bus)
    : QDBusAbstractAdaptor(session), m_session(session), m_bus(bus)
{
    connect(session, &MediaSession::playbackStatusChanged, this,
            [this] { propertiesChanged({QStringLiteral("PlaybackStatus")}); });
    connect(session, &MediaSession::volumeChanged, this,
            [this] { propertiesChanged({QStringLiteral("Volume")}); });
    // Metadata is announced on every track change. The four Can* properties are all read from
    // hasTrack, so they only change when a file opens or closes.
    connect(session, &MediaSession::trackChanged, this, [this] {
        QStringList names{QStringLiteral("Metadata")};
        // m_hadTrack is the last value announced. Opening a file (false to true) sends Metadata
        // and the four Can* names. A later trackChanged for the same file, such as its length
        // becoming known, finds true == true and sends only Metadata.
        if (hasTrack() != m_hadTrack) {
            m_hadTrack = hasTrack();
            names << QStringLiteral("CanPlay") << QStringLiteral("CanPause")
                  << QStringLiteral("CanSeek") << QStringLiteral("CanControl");
        }
        propertiesChanged(names);
    });
    connect(session, &MediaSession::seeked, this, &MprisPlayerAdaptor::Seeked);
    m_signalDelay.setSingleShot(true);
    m_signalDelay.setInterval(kSignalDelayMs);
    connect(&m_signalDelay, &QTimer::timeout, this, &MprisPlayerAdaptor::sendPropertiesChanged);
}

QString MprisPlayerAdaptor::playbackStatus() const
{
    return m_session->playbackStatus();
}

// A non-zero rate is ignored and rate() stays 1.0. Only zero does something: it pauses.
void MprisPlayerAdaptor::setRate(double rate)
{
    if (rate == 0.0)
        m_session->pause();
}

QVariantMap MprisPlayerAdaptor::metadata() const
{
    return m_session->metadata();
}

double MprisPlayerAdaptor::volume() const
{
    return m_session->volume();
}

void MprisPlayerAdaptor::setVolume(double volume)
{
    m_session->setVolume(volume);
}

qlonglong MprisPlayerAdaptor::position() const
{
    return m_session->position();
}

bool MprisPlayerAdaptor::hasTrack() const
{
    return m_session->hasTrack();
}

void MprisPlayerAdaptor::Pause()
{
    m_session->pause();
}

void MprisPlayerAdaptor::PlayPause()
{
    m_session->playPause();
}

void MprisPlayerAdaptor::Stop()
{
    m_session->stop();
}

void MprisPlayerAdaptor::Play()
{
    m_session->play();
}

void MprisPlayerAdaptor::Seek(qlonglong Offset)
{
    m_session->seek(Offset);
}

void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath &TrackId, qlonglong Position)
{
    m_session->setPosition(TrackId.path(), Position);
}

void MprisPlayerAdaptor::propertiesChanged(const QStringList &names)
{
    // Names are kept once each, so a burst of the same change within the delay reports that
    // property once.
    for (const QString &name : names)
        if (!m_changed.contains(name))
            m_changed << name;
    // The timer is started only when idle, not restarted. The first change of a burst fixes the
    // send time, so a steady flood still produces a signal every kSignalDelayMs instead of none.
    // For example, 100 volume changes in 15 ms yield one signal carrying Volume.
    if (!m_signalDelay.isActive())
        m_signalDelay.start();
}

void MprisPlayerAdaptor::sendPropertiesChanged()
{
    // The list is emptied even when nothing can be sent, so names never pile up while the bus is
    // down. Values are read now, at send time, so each signal carries the latest value rather than
    // the one current when the change happened.
    const QStringList names = std::exchange(m_changed, {});
    if (!m_bus.isConnected() || names.isEmpty())
        return;
    QVariantMap changed;
    for (const QString &name : names)
        changed.insert(name, property(name.toLatin1().constData()));
    QDBusMessage signal = QDBusMessage::createSignal(
        QString::fromLatin1(kMprisObjectPath), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("PropertiesChanged"));
    // The empty third argument is the invalidated-properties list: every changed value travels
    // inline.
    signal << QStringLiteral("org.mpris.MediaPlayer2.Player") << changed << QStringList();
    m_bus.send(signal);
}

bool publishMpris(MediaSession &session, QDBusConnection bus)
{
    if (!bus.isConnected())
        return false;
    auto *root = new MprisRootAdaptor(&session);
    auto *player = new MprisPlayerAdaptor(&session, bus);
    // The object answers for the adaptors (checking every write's type), so
    // their signals are sent from here.
    QObject::connect(player, &MprisPlayerAdaptor::Seeked, player, [bus](qlonglong position) {
        QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kMprisObjectPath),
                                                         QStringLiteral("org.mpris.MediaPlayer2.Player"),
                                                         QStringLiteral("Seeked"));
        signal << position;
        QDBusConnection(bus).send(signal);
    });
    auto *object = new MprisObject(root, player, &session);
    // On failure this returns before any bus name is taken, so no name is claimed for a path that
    // answers nothing.
    if (!bus.registerVirtualObject(QString::fromLatin1(kMprisObjectPath), object)) {
        qCWarning(lcMpris) << "cannot export the media-player object:" << bus.lastError().message();
        return false;
    }
    const QString name = QString::fromLatin1(kMprisServiceName);
    if (bus.registerService(name))
        return true;
    // The interface's rule for a second player of the same program.
    const QString instance =
        name + QStringLiteral(".instance") + QString::number(QCoreApplication::applicationPid());
    if (bus.registerService(instance))
        return true;
    qCWarning(lcMpris) << "cannot take the media-player bus name:" << bus.lastError().message();
    return false;
}

} // namespace vesk
