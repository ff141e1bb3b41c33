/*
 * Plays the portal's side of a global-shortcuts exchange for a test. PortalOnBus opens a named
 * connection on the PrivateBus, registers the D-Bus types and hangs FakeShortcutsPortal under the
 * portal path with SubPath, so session and request paths also reach handleMessage; only then does
 * it take the portal's well-known name. handleMessage picks a reply by interface and member, and
 * records calls and the latest session under one mutex, because it runs on the bus thread while
 * the test reads calls() and lastSession(). Tests steer answers through version, bindResponse and
 * granted, and simulate a key press with activate().
 */
#pragma once
// A stand-in for the desktop portal's global shortcuts on a private session
// bus: it answers the version, CreateSession and BindShortcuts (through a
// Response on the request object), logs every call as one line, and sends
// Activated when the test presses the key. It answers from the bus thread,
// as a separate process would.

#include "support/privatebus.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QMutexLocker>

namespace vesk::test
{

// One shortcut as the portal carries it, a D-Bus struct of an id and a property map; the two
// operators below marshal exactly these fields in this order.
struct PortalShortcutEntry {
    QString id;
    QVariantMap properties;
};

inline QDBusArgument &operator<<(QDBusArgument &out, const PortalShortcutEntry &s)
{
    out.beginStructure();
    out << s.id << s.properties;
    out.endStructure();
    return out;
}

inline const QDBusArgument &operator>>(const QDBusArgument &in, PortalShortcutEntry &s)
{
    in.beginStructure();
    in >> s.id >> s.properties;
    in.endStructure();
    return in;
}

} // namespace vesk::test

// Lets the entry and its list travel inside QVariant, which BindShortcuts needs both to read the
// request's list and to send the answer back.
Q_DECLARE_METATYPE(vesk::test::PortalShortcutEntry)

namespace vesk::test
{

inline const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
inline const QString kShortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");



class FakeShortcutsPortal : public QDBusVirtualObject
{
public:
    // Returned to every Properties call on the GlobalShortcuts interface; 0 makes those calls fail
    // with UnknownInterface instead, as a desktop without this portal would.
    uint version = 1;
    // Sent as the Response code of BindShortcuts only; CreateSession always answers 0.
    uint bindResponse = 0;     // 0 granted, 1 refused by the person
    // Copied into the trigger_description of every shortcut the answer returns.
    QString granted;           // the trigger the desktop reports; empty: the one asked for

    // Set by PortalOnBus; activate sends through it, so it must be set before the first press.
    QDBusConnection *connection = nullptr;

    // Returns a copy taken under the mutex, because log appends from the bus thread.
    QStringList calls() const
    {
        QMutexLocker hold(&m_mutex);
        return m_calls;
    }
    QString lastSession() const
    {
        QMutexLocker hold(&m_mutex);
        return m_session;
    }

    QString introspect(const QString &) const override { return {}; }

    // Runs on the bus thread for each call to the portal path or any path below it; returning
    // false leaves the message unhandled.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &bus) override
    {
        const QString member = message.member();
        const QList<QVariant> args = message.arguments();
        // Get and GetAll alike answer with the version, whatever property is named; only the
        // interface in the first argument is checked.
        if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties")) {
            if (version == 0 || args.value(0).toString() != kShortcutsInterface) {
                bus.send(message.createErrorReply(QDBusError::UnknownInterface, "no"));
                return true;
            }
            bus.send(message.createReply(QVariant::fromValue(QDBusVariant(version))));
            return true;
        }
        if (member == QLatin1String("Register")) {
            log(QStringLiteral("Register ") + args.value(0).toString());
            bus.send(message.createReply());
            return true;
        }
        if (member == QLatin1String("Close")) {
            // Logs the last path segment, the token of whichever session or request object is
            // being closed.
            log(QStringLiteral("Close ") + message.path().section(QLatin1Char('/'), -1));
            bus.send(message.createReply());
            return true;
        }
        // A unique name such as :1.42 becomes 1_42, the form used inside the request and session
        // paths below.
        QString sender = message.service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        if (member == QLatin1String("CreateSession")) {
            const QVariantMap options = qdbus_cast<QVariantMap>(args.value(0));
            // With token t this gives /org/freedesktop/portal/desktop/session/1_42/t, the path a
            // later BindShortcuts and activate name.
            const QString session = kPortalPath + QStringLiteral("/session/") + sender +
                                    QLatin1Char('/') +
                                    options.value(QStringLiteral("session_handle_token")).toString();
            {
                QMutexLocker hold(&m_mutex);
                m_session = session;
            }
            log(QStringLiteral("CreateSession"));
            respond(bus, message, sender, options, 0,
                    {{QStringLiteral("session_handle"), session}});
            return true;
        }
        if (member == QLatin1String("BindShortcuts")) {
            // Arguments are the session path, the shortcut list, the parent window (ignored) and
            // the options.
            const QString session = qdbus_cast<QDBusObjectPath>(args.value(0)).path();
            QList<PortalShortcutEntry> list;
            args.value(1).value<QDBusArgument>() >> list;
            const QVariantMap options = qdbus_cast<QVariantMap>(args.value(3));
            QString line = QStringLiteral("BindShortcuts ") + session.section(QLatin1Char('/'), -1);
            QList<PortalShortcutEntry> answer;
            // Each entry is a copy, so its properties can be replaced for the answer; the log
            // keeps what was asked, e.g. play=Ctrl+P (Play).
            for (PortalShortcutEntry s : list) {
                const QString asked = s.properties.value(QStringLiteral("preferred_trigger")).toString();
                line += QStringLiteral(" %1=%2 (%3)")
                            .arg(s.id, asked,
                                 s.properties.value(QStringLiteral("description")).toString());
                // The answer carries only trigger_description: the requested trigger, unless
                // granted overrides it.
                s.properties.clear();
                s.properties.insert(QStringLiteral("trigger_description"),
                                    granted.isEmpty() ? asked : granted);
                answer << s;
            }
            log(line);
            respond(bus, message, sender, options, bindResponse,
                    {{QStringLiteral("shortcuts"), QVariant::fromValue(answer)}});
            return true;
        }
        // Any other member is left unhandled.
        return false;
    }

    // The person pressed the key: the portal's signal for a session.
    void activate(const QString &session, const QString &id)
    {
        // Carries the session path, the shortcut id, a fixed timestamp of 1 and empty options.
        QDBusMessage signal = QDBusMessage::createSignal(kPortalPath, kShortcutsInterface,
                                                         QStringLiteral("Activated"));
        signal << QVariant::fromValue(QDBusObjectPath(session)) << id << qulonglong(1)
               << QVariantMap();
        connection->send(signal);
    }

private:
    void log(const QString &line)
    {
        QMutexLocker hold(&m_mutex);
        m_calls << line;
    }

    // The call's reply names the request object; its Response follows.
    static void respond(const QDBusConnection &bus, const QDBusMessage &call, const QString &sender,
                        const QVariantMap &options, uint code, const QVariantMap &results)
    {
        // The request path is built from handle_token like the session path; the reply and then
        // the Response go out on one connection in that order, so the caller learns the request
        // path before its result arrives.
        const QString request = kPortalPath + QStringLiteral("/request/") + sender +
                                QLatin1Char('/') +
                                options.value(QStringLiteral("handle_token")).toString();
        bus.send(call.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        QDBusMessage response = QDBusMessage::createSignal(
            request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        response << code << results;
        bus.send(response);
    }

    // Mutable so the const readers can lock it; it guards m_calls and m_session.
    mutable QMutex m_mutex;
    QStringList m_calls;
    QString m_session;
};

struct PortalOnBus {
    explicit PortalOnBus(PrivateBus &bus)
        : connection(bus.connect(QStringLiteral("portal")))
    {
        // Registered before the object and the name exist, so no BindShortcuts call can arrive
        // before its list can be demarshalled.
        qDBusRegisterMetaType<PortalShortcutEntry>();
        qDBusRegisterMetaType<QList<PortalShortcutEntry>>();
        portal.connection = &connection;
        // SubPath routes calls to request and session objects beneath the portal path to the same
        // handler.
        connection.registerVirtualObject(kPortalPath, &portal, QDBusConnection::SubPath);
        // Taken last, so a client that finds the name also finds the object; ok records whether
        // taking it worked.
        ok = connection.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }
    QDBusConnection connection;
    FakeShortcutsPortal portal;
    bool ok = false;
};

} // namespace vesk::test
