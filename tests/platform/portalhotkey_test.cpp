// The show/hide key through a stand-in for the desktop portal's global
// shortcuts on a private session bus: the calls it gets, its answers through
// request objects, and its Activated signal. The stand-in answers from the
// bus thread, as a separate process would.
#include "platform/portalhotkey.h"

#include "support/coreapp.h"
#include "support/privatebus.h"
#include "support/waitfor.h"

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QMutexLocker>

using namespace vesk;

namespace
{

struct Shortcut {
    QString id;
    QVariantMap properties;
};

QDBusArgument &operator<<(QDBusArgument &out, const Shortcut &s)
{
    out.beginStructure();
    out << s.id << s.properties;
    out.endStructure();
    return out;
}

const QDBusArgument &operator>>(const QDBusArgument &in, Shortcut &s)
{
    in.beginStructure();
    in >> s.id >> s.properties;
    in.endStructure();
    return in;
}

} // namespace

Q_DECLARE_METATYPE(Shortcut)

namespace
{

const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kShortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

// The portal: answers the version, CreateSession and BindShortcuts (through a
// Response on the request object), logs every call as one line.
class FakePortal : public QDBusVirtualObject
{
public:
    uint version = 1;
    uint bindResponse = 0;     // 0 granted, 1 refused by the person
    QString granted;           // the trigger the desktop reports; empty: the one asked for

    QDBusConnection *connection = nullptr;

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

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &bus) override
    {
        const QString member = message.member();
        const QList<QVariant> args = message.arguments();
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
            log(QStringLiteral("Close ") + message.path().section(QLatin1Char('/'), -1));
            bus.send(message.createReply());
            return true;
        }
        QString sender = message.service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        if (member == QLatin1String("CreateSession")) {
            const QVariantMap options = qdbus_cast<QVariantMap>(args.value(0));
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
            const QString session = qdbus_cast<QDBusObjectPath>(args.value(0)).path();
            QList<Shortcut> list;
            args.value(1).value<QDBusArgument>() >> list;
            const QVariantMap options = qdbus_cast<QVariantMap>(args.value(3));
            QString line = QStringLiteral("BindShortcuts ") + session.section(QLatin1Char('/'), -1);
            QList<Shortcut> answer;
            for (Shortcut s : list) {
                const QString asked = s.properties.value(QStringLiteral("preferred_trigger")).toString();
                line += QStringLiteral(" %1=%2 (%3)")
                            .arg(s.id, asked,
                                 s.properties.value(QStringLiteral("description")).toString());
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
        return false;
    }

    // The person pressed the key: the portal's signal for a session.
    void activate(const QString &session, const QString &id)
    {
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
        const QString request = kPortalPath + QStringLiteral("/request/") + sender +
                                QLatin1Char('/') +
                                options.value(QStringLiteral("handle_token")).toString();
        bus.send(call.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        QDBusMessage response = QDBusMessage::createSignal(
            request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        response << code << results;
        bus.send(response);
    }

    mutable QMutex m_mutex;
    QStringList m_calls;
    QString m_session;
};

struct PortalOnBus {
    explicit PortalOnBus(test::PrivateBus &bus)
        : connection(bus.connect(QStringLiteral("portal")))
    {
        qDBusRegisterMetaType<Shortcut>();
        qDBusRegisterMetaType<QList<Shortcut>>();
        portal.connection = &connection;
        connection.registerVirtualObject(kPortalPath, &portal, QDBusConnection::SubPath);
        ok = connection.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }
    QDBusConnection connection;
    FakePortal portal;
    bool ok = false;
};

const QString kAppId = QStringLiteral("io.example.App");

} // namespace

TEST(PortalHotkey, BindsTheChosenKeyShowsTheGrantAndRebindsOnAChange)
{
    test::coreApp();
    test::PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon is missing";
    PortalOnBus service(bus);
    ASSERT_TRUE(service.ok);
    service.portal.granted = QStringLiteral("Ctrl+F5"); // the desktop chose another key

    PortalGlobalHotkey hotkey(bus.connect(QStringLiteral("vesk")), kAppId);
    int changed = 0, pressed = 0;
    QObject::connect(&hotkey, &GlobalHotkey::registrationChanged, [&] { ++changed; });
    QObject::connect(&hotkey, &GlobalHotkey::activated, [&] { ++pressed; });
    // asked before the portal's version is known: kept and bound after it
    EXPECT_TRUE(hotkey.registerKey(4));
    EXPECT_TRUE(hotkey.isPending());
    ASSERT_TRUE(test::waitFor([&] { return changed > 0; }));
    EXPECT_TRUE(hotkey.isAvailable());
    EXPECT_FALSE(hotkey.isPending());
    EXPECT_EQ(hotkey.registeredIndex(), 4);
    EXPECT_EQ(hotkey.grantedTrigger(), QStringLiteral("Ctrl+F5"));
    const QString first = service.portal.lastSession();

    service.portal.activate(first, QStringLiteral("show-hide"));
    ASSERT_TRUE(test::waitFor([&] { return pressed == 1; }));

    // another key in the settings: a fresh session, the old one closed
    service.portal.granted.clear();
    EXPECT_TRUE(hotkey.registerKey(7));
    ASSERT_TRUE(test::waitFor([&] { return changed == 2; }));
    EXPECT_EQ(hotkey.registeredIndex(), 7);
    EXPECT_EQ(hotkey.grantedTrigger(), QStringLiteral("F8"));
    // the old session and a shortcut not ours do nothing
    service.portal.activate(first, QStringLiteral("show-hide"));
    service.portal.activate(service.portal.lastSession(), QStringLiteral("other"));
    service.portal.activate(service.portal.lastSession(), QStringLiteral("show-hide"));
    ASSERT_TRUE(test::waitFor([&] { return pressed == 2; }));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    EXPECT_EQ(pressed, 2);

    hotkey.unregisterKey();
    EXPECT_EQ(hotkey.registeredIndex(), -1);
    ASSERT_TRUE(test::waitFor([&] { return service.portal.calls().size() == 7; }));
    EXPECT_EQ(service.portal.calls(),
              (QStringList{"Register io.example.App", "CreateSession",
                           "BindShortcuts vesk2 show-hide=F5 (显示或隐藏主窗口)", "Close vesk2",
                           "CreateSession", "BindShortcuts vesk5 show-hide=F8 (显示或隐藏主窗口)",
                           "Close vesk5"}));
}

TEST(PortalHotkey, AKeyThePersonRefusesIsNotRegistered)
{
    test::coreApp();
    test::PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    PortalOnBus service(bus);
    ASSERT_TRUE(service.ok);
    service.portal.bindResponse = 1;
    PortalGlobalHotkey hotkey(bus.connect(QStringLiteral("vesk")), kAppId);
    int changed = 0;
    QObject::connect(&hotkey, &GlobalHotkey::registrationChanged, [&] { ++changed; });
    ASSERT_TRUE(test::waitFor([&] { return changed > 0; })); // the version
    changed = 0;
    EXPECT_TRUE(hotkey.registerKey(0));
    ASSERT_TRUE(test::waitFor([&] { return changed > 0; }));
    EXPECT_EQ(hotkey.registeredIndex(), -1);
    EXPECT_FALSE(hotkey.isPending());
    EXPECT_TRUE(hotkey.isAvailable());
    EXPECT_TRUE(hotkey.grantedTrigger().isEmpty());
    ASSERT_TRUE(test::waitFor([&] { return service.portal.calls().size() == 4; }));
    EXPECT_EQ(service.portal.calls().last(), QStringLiteral("Close vesk2"));
}

TEST(PortalHotkey, WithoutThePortalOrItsShortcutsNothingIsAvailable)
{
    test::coreApp();
    struct Case {
        const char *name;
        bool service;
        uint version;
    };
    for (const Case c : {Case{"no portal on the bus", false, 1},
                         Case{"a portal without global shortcuts", true, 0}}) {
        SCOPED_TRACE(c.name);
        test::PrivateBus bus;
        ASSERT_FALSE(bus.address().isEmpty());
        std::unique_ptr<PortalOnBus> service;
        if (c.service) {
            service = std::make_unique<PortalOnBus>(bus);
            service->portal.version = c.version;
        }
        PortalGlobalHotkey hotkey(bus.connect(QStringLiteral("vesk")), kAppId);
        int changed = 0;
    QObject::connect(&hotkey, &GlobalHotkey::registrationChanged, [&] { ++changed; });
        EXPECT_TRUE(hotkey.registerKey(3)); // asked before the answer
        ASSERT_TRUE(test::waitFor([&] { return changed > 0; }));
        EXPECT_FALSE(hotkey.isAvailable());
        EXPECT_FALSE(hotkey.isPending());
        EXPECT_EQ(hotkey.registeredIndex(), -1);
        EXPECT_FALSE(hotkey.registerKey(3));
    }
    // no session bus at all
    PortalGlobalHotkey offline(QDBusConnection(QStringLiteral("not-connected")), kAppId);
    EXPECT_FALSE(offline.isAvailable());
    EXPECT_FALSE(offline.registerKey(0));
}
