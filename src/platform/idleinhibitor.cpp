/*
 * Keeps the session from going idle while a caller wants it, using the ScreenSaver service or the
 * sandbox portal's Inhibit. setInhibited() records the wish and sync() compares it with what is
 * held. At most one Inhibit call is in flight at a time, and its reply stores the cookie or the
 * request path before calling sync() again, so a wish that changed in the meantime is acted on. An
 * ordinary release is sent without waiting, while releaseNow(), which the destructor calls, blocks
 * briefly.
 */
#include "platform/idleinhibitor.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QVariantMap>

namespace vesk
{

namespace
{

// The portal's flag for "the session is not idle".
constexpr uint kPortalInhibitIdle = 8;
// This is the most that releaseNow(), and therefore the destructor, blocks waiting for the
// release's reply.
constexpr int kReleaseWaitMs = 1000;

} // namespace

IdleInhibitor::Backend IdleInhibitor::backendForThisProcess()
{
    const bool sandboxed =
        QFileInfo::exists(QStringLiteral("/.flatpak-info")) || qEnvironmentVariableIsSet("SNAP");
    return sandboxed ? Backend::Portal : Backend::ScreenSaver;
}

IdleInhibitor::IdleInhibitor(const QDBusConnection &bus, Backend backend,
                             QString applicationName, QString reason, QObject *parent)
    : QObject(parent), m_bus(bus), m_backend(backend),
      m_applicationName(std::move(applicationName)), m_reason(std::move(reason))
{
}

IdleInhibitor::~IdleInhibitor()
{
    releaseNow();
}

void IdleInhibitor::setInhibited(bool inhibited)
{
    // Clearing the refusal here means a later setInhibited(true) tries again, for example on the
    // next play after a stop.
    if (!inhibited)
        m_refused = false;
    m_wanted = inhibited;
    sync();
}

QDBusMessage IdleInhibitor::inhibitCall() const
{
    if (m_backend == Backend::Portal) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.portal.Desktop"),
            QStringLiteral("/org/freedesktop/portal/desktop"),
            QStringLiteral("org.freedesktop.portal.Inhibit"), QStringLiteral("Inhibit"));
        QVariantMap options;
        options.insert(QStringLiteral("reason"), m_reason);
        // The portal's Inhibit takes a parent window identifier (empty here), the flags and an
        // options map.
        call << QString() << kPortalInhibitIdle << options;
        return call;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
        QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("Inhibit"));
    call << m_applicationName << m_reason;
    return call;
}

QDBusMessage IdleInhibitor::releaseCall() const
{
    // The portal keeps the inhibition for as long as the request object that Inhibit returned
    // stays open, so closing it ends the inhibition.
    if (m_backend == Backend::Portal)
        return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
                                              m_requestPath,
                                              QStringLiteral("org.freedesktop.portal.Request"),
                                              QStringLiteral("Close"));
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
        QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("UnInhibit"));
    // The ScreenSaver service releases the inhibition that matches the cookie its Inhibit
    // returned.
    call << m_cookie;
    return call;
}

void IdleInhibitor::sync()
{
    // One call at a time: the reply to an Inhibit in flight decides what
    // comes next.
    if (m_pending || !m_bus.isConnected())
        return;
    if (m_wanted && !m_held && !m_refused) {
        m_pending = new QDBusPendingCallWatcher(m_bus.asyncCall(inhibitCall()), this);
        connect(m_pending, &QDBusPendingCallWatcher::finished, this,
                &IdleInhibitor::onInhibitReply);
    } else if (!m_wanted && m_held) {
        // m_held is cleared before the reply arrives, so a new Inhibit may follow while this
        // release is still travelling.
        m_held = false;
        m_bus.asyncCall(releaseCall());
    }
}

void IdleInhibitor::onInhibitReply(QDBusPendingCallWatcher *call)
{
    call->deleteLater();
    // m_pending is cleared before sync() below, since sync() issues nothing while a call is
    // pending.
    m_pending.clear();
    const QDBusMessage reply = call->reply();
    // An error reply, or a reply with no value, falls through to the refusal branch.
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
        m_held = true;
        if (m_backend == Backend::Portal)
            m_requestPath = qvariant_cast<QDBusObjectPath>(reply.arguments().constFirst()).path();
        else
            m_cookie = reply.arguments().constFirst().toUInt();
    } else {
        // No screensaver service here, or it said no: asking again on every
        // play would only repeat the error.
        m_refused = true;
    }
    // If setInhibited(false) came while the call was in flight, this sync() releases what was just
    // obtained.
    sync();
}

void IdleInhibitor::releaseNow()
{
    m_wanted = false;
    if (!m_held || !m_bus.isConnected())
        return;
    m_held = false;
    // The call blocks so the release is sent and answered before the object, and possibly the
    // process, goes away.
    m_bus.call(releaseCall(), QDBus::Block, kReleaseWaitMs);
}

} // namespace vesk
