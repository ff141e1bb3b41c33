// Notifications for work that ends out of sight, against stand-ins for the
// desktop's notification service and its portal on a private session bus:
// the calls, the gathering of the folder watch's changes, and a click.
#include "platform/desktopnotifier.h"

#include "support/coreapp.h"
#include "support/privatebus.h"
#include "support/waitfor.h"

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QMutexLocker>

using namespace vesk;

namespace
{

// org.freedesktop.Notifications and the portal's Notification: logs each
// call as one line and answers Notify with ids from 7 on.
class FakeService : public QDBusVirtualObject
{
public:
    QStringList calls() const
    {
        QMutexLocker hold(&m_mutex);
        return m_calls;
    }
    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &bus) override
    {
        const QList<QVariant> a = message.arguments();
        const QString member = message.member();
        if (member == QLatin1String("Notify")) {
            // Notify arguments follow the freedesktop order: app name, replaces id, icon, summary,
            // body, actions, hints, timeout; index 1 is not logged.
            const QVariantMap hints = qdbus_cast<QVariantMap>(a.value(6));
            // The int timeout goes in a second arg() call that fills %7, giving for example
            // "Notify VESK io.example.App <summary> [<body>] [default,<label>]
            // entry=io.example.App -1".
            log(QStringLiteral("Notify %1 %2 %3 [%4] [%5] entry=%6 %7")
                    .arg(a.value(0).toString(), a.value(2).toString(), a.value(3).toString(),
                         a.value(4).toString(), a.value(5).toStringList().join(','),
                         hints.value(QStringLiteral("desktop-entry")).toString())
                    .arg(a.value(7).toInt()));
            // Each Notify is answered with the current id and the counter then rises, so the first
            // notification gets 7 and the second gets 8.
            bus.send(message.createReply(uint(m_nextId++)));
            return true;
        }
        if (member == QLatin1String("CloseNotification")) {
            log(QStringLiteral("CloseNotification %1").arg(a.value(0).toUInt()));
            bus.send(message.createReply());
            return true;
        }
        if (member == QLatin1String("AddNotification")) {
            // The portal's AddNotification takes an id string and a dictionary; the title, body
            // and default-action entries are logged from it.
            const QVariantMap n = qdbus_cast<QVariantMap>(a.value(1));
            log(QStringLiteral("AddNotification %1 %2 [%3] %4")
                    .arg(a.value(0).toString(), n.value(QStringLiteral("title")).toString(),
                         n.value(QStringLiteral("body")).toString(),
                         n.value(QStringLiteral("default-action")).toString()));
            bus.send(message.createReply());
            return true;
        }
        // Any other member is left unhandled.
        return false;
    }

private:
    void log(const QString &line)
    {
        QMutexLocker hold(&m_mutex);
        m_calls << line;
    }
    // The mutex guards m_calls because the test polls calls() while handleMessage appends to it.
    mutable QMutex m_mutex;
    QStringList m_calls;
    uint m_nextId = 7;
};

// A connection of its own on the private bus, separate from the notifier's, that serves the fake
// at path and claims the well-known name; ok is false if the name was not obtained.
struct ServiceOnBus {
    ServiceOnBus(test::PrivateBus &bus, const QString &name, const QString &path)
        : connection(bus.connect(QStringLiteral("service")))
    {
        connection.registerVirtualObject(path, &service);
        ok = connection.registerService(name);
    }
    // The person clicks a notification (or another program's).
    void signal(const QString &path, const QString &interface, const QList<QVariant> &args)
    {
        QDBusMessage s = QDBusMessage::createSignal(path, interface, QStringLiteral("ActionInvoked"));
        s.setArguments(args);
        connection.send(s);
    }
    QDBusConnection connection;
    FakeService service;
    bool ok = false;
};

const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kName = QStringLiteral("org.freedesktop.Notifications");

// Polls until at least count calls have been logged, and returns false if test::waitFor gives up
// first.
bool callsReach(const FakeService &s, int count)
{
    return test::waitFor([&] { return s.calls().size() >= count; });
}

} // namespace

TEST(DesktopNotifier, OnlyOutOfSightWithTheAppsIdAndAClickNamesTheLibrary)
{
    test::coreApp();
    test::PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon is missing";
    ServiceOnBus desktop(bus, kName, kPath);
    ASSERT_TRUE(desktop.ok);
    // The app id passed here is what shows up both as the icon and as the desktop-entry hint in
    // the logged line.
    DesktopNotifier notifier(bus.connect(QStringLiteral("vesk")),
                             DesktopNotifier::Backend::Notifications,
                             QStringLiteral("io.example.App"));
    bool outOfSight = false;
    // The predicate is asked on each workEnded call, so the first call below, made while
    // outOfSight is false, sends nothing.
    notifier.setWanted([&] { return outOfSight; });
    QStringList raised;
    QObject::connect(&notifier, &DesktopNotifier::activated,
                     [&](const QString &library) { raised << library; });

    notifier.workEnded(WorkKind::Refresh, QStringLiteral("电影"), QStringLiteral("在视线内"));
    outOfSight = true;
    notifier.workEnded(WorkKind::Refresh, QStringLiteral("电影"), QStringLiteral("添加3/3部影片"));
    // With an empty library name the summary carries no " - library" suffix.
    notifier.workEnded(WorkKind::Previews, QString(), QStringLiteral("截取预览图完成"));
    // Only two calls arrive for three workEnded calls, which shows that the in-sight one was
    // dropped.
    ASSERT_TRUE(callsReach(desktop.service, 2));
    EXPECT_EQ(desktop.service.calls(),
              (QStringList{"Notify VESK io.example.App 媒体库刷新完成 - 电影 [添加3/3部影片] "
                           "[default,打开] entry=io.example.App -1",
                           "Notify VESK io.example.App 预览图截取完成 [截取预览图完成] "
                           "[default,打开] entry=io.example.App -1"}));

    // another program's notification, another action, then a click on ours
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100); // the ids are in
    // Id 99 was never handed out by the fake, so the notifier must ignore it.
    desktop.signal(kPath, kName, {uint(99), QStringLiteral("default")});
    // Our id 7 but an action other than "default" must not raise either.
    desktop.signal(kPath, kName, {uint(7), QStringLiteral("other")});
    // The default action on id 7, the first notification (the refresh of the library named in it),
    // raises that library and is followed by closing that notification.
    desktop.signal(kPath, kName, {uint(7), QStringLiteral("default")});
    ASSERT_TRUE(test::waitFor([&] { return !raised.isEmpty(); }));
    EXPECT_EQ(raised, QStringList{QStringLiteral("电影")});
    ASSERT_TRUE(callsReach(desktop.service, 3));
    EXPECT_EQ(desktop.service.calls().last(), QStringLiteral("CloseNotification 7"));
}

TEST(DesktopNotifier, WatchChangesAreGatheredIntoOneNotificationAtATime)
{
    test::coreApp();
    test::PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    ServiceOnBus desktop(bus, kName, kPath);
    ASSERT_TRUE(desktop.ok);
    DesktopNotifier notifier(bus.connect(QStringLiteral("vesk")),
                             DesktopNotifier::Backend::Notifications, QStringLiteral("app"));
    // Short times keep the test quick: the two changes made right away are gathered into the first
    // Notify, and the third change, made just after, comes out as a second Notify of its own.
    notifier.setGatherTimes(100, 400);
    // Titles are folder paths ending in a slash, and the listed name is the last folder, so
    // "/m/甲/" is listed as 甲; added counts sum across calls, 2 plus 1 makes 3.
    notifier.titlesChanged(QStringLiteral("电影"), {"/m/甲/", "/m/乙/"}, {});
    notifier.titlesChanged(QStringLiteral("电影"), {"/m/丙/"}, {"/m/旧/"});
    ASSERT_TRUE(callsReach(desktop.service, 1));
    // one more change just after: it waits for the interval, then comes alone
    notifier.titlesChanged(QStringLiteral("剧集"), {"/t/丁/"}, {});
    ASSERT_TRUE(callsReach(desktop.service, 2));
    const QStringList calls = desktop.service.calls();
    EXPECT_EQ(calls.at(0), QStringLiteral("Notify VESK app 媒体库已更新 - 电影 "
                                          "[新增3部影片: 甲、乙、丙\n移除1部影片: 旧] "
                                          "[default,打开] entry=app -1"));
    EXPECT_EQ(calls.at(1), QStringLiteral("Notify VESK app 媒体库已更新 - 剧集 "
                                          "[新增1部影片: 丁] [default,打开] entry=app -1"));
}

TEST(DesktopNotifier, ChangesTextListsAFewNamesThenEtc)
{
    struct Case {
        QStringList added, removed;
        QString text;
    };
    // Seven added names: only the first five are listed before the trailing marker, while the
    // count still says 7.
    const QStringList seven{"a", "b", "c", "d", "e", "f", "g"};
    for (const Case &c : {
             // Each kind gets its own line only when it is not empty, with added first and the two
             // lines joined by a newline.
             Case{{"a"}, {}, "新增1部影片: a"},
             Case{{}, {"x", "y"}, "移除2部影片: x、y"},
             Case{seven, {"z"}, "新增7部影片: a、b、c、d、e等\n移除1部影片: z"},
         })
        EXPECT_EQ(DesktopNotifier::changesText(c.added, c.removed), c.text);
}

TEST(DesktopNotifier, InASandboxThePortalIsAskedAndItsActionRaises)
{
    test::coreApp();
    test::PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
    ServiceOnBus portal(bus, QStringLiteral("org.freedesktop.portal.Desktop"), path);
    ASSERT_TRUE(portal.ok);
    DesktopNotifier notifier(bus.connect(QStringLiteral("vesk")), DesktopNotifier::Backend::Portal,
                             QStringLiteral("app"));
    QStringList raised;
    QObject::connect(&notifier, &DesktopNotifier::activated,
                     [&](const QString &library) { raised << library; });
    // No setWanted is called in this test, and the notification is still sent.
    notifier.workEnded(WorkKind::Hashing, QStringLiteral("电影"), QStringLiteral("找到2组"));
    ASSERT_TRUE(callsReach(portal.service, 1));
    // The portal backend names notifications itself, with "vesk-1" for the first, and the logged
    // line has no app id.
    EXPECT_EQ(portal.service.calls(),
              QStringList{"AddNotification vesk-1 视频查重完成 - 电影 [找到2组] default"});
    // The portal's ActionInvoked carries the notification id, the action name and a parameter
    // list, which is empty here.
    portal.signal(path, QStringLiteral("org.freedesktop.portal.Notification"),
                  {QStringLiteral("vesk-1"), QStringLiteral("default"), QVariantList()});
    ASSERT_TRUE(test::waitFor([&] { return !raised.isEmpty(); }));
    EXPECT_EQ(raised, QStringList{QStringLiteral("电影")});
}

TEST(DesktopNotifier, NoServiceNoNotificationAndNoError)
{
    test::coreApp();
    test::PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    // One connection is to a bus where no notification service is registered, and the other is a
    // named connection that was never opened; in both cases workEnded must neither raise activated
    // nor stop the test.
    for (const QDBusConnection &connection :
         {bus.connect(QStringLiteral("vesk")), QDBusConnection(QStringLiteral("not-connected"))}) {
        DesktopNotifier notifier(connection, DesktopNotifier::Backend::Notifications,
                                 QStringLiteral("app"));
        int raised = 0;
        QObject::connect(&notifier, &DesktopNotifier::activated, [&] { ++raised; });
        notifier.workEnded(WorkKind::Refresh, QStringLiteral("电影"), QStringLiteral("完成"));
        // Gives any reply or error from the bus time to arrive before the count is checked.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
        EXPECT_EQ(raised, 0);
    }
}
