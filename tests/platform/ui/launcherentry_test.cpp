/*
 * Runs TaskbarProgress with a LauncherEntrySink on a private bus. A second connection listens, as
 * a dock would, for the Update signals on the launcher entry interface. Listener takes the
 * application URI and the progress and progress-visible entries from each signal, and the test
 * checks four updates. A connection that was never opened covers the case with no bus.
 */
#include "platform/ui/launcherentrysink.h"

#include "support/privatebus.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QVariantMap>

using vesk::LauncherEntrySink;
using vesk::ProgressState;
using vesk::TaskbarProgress;

namespace
{

// Collects the Update signals a dock would see.
class Listener : public QObject
{
    Q_OBJECT
public:
    // One received signal: the URI argument plus the two entries read from its property map.
    struct Update {
        QString appUri;
        double progress;
        bool visible;
    };
    QList<Update> updates;

public slots:
    void onUpdate(const QDBusMessage &message)
    {
        const QList<QVariant> args = message.arguments();
        // Argument 1 arrives as a D-Bus map argument, so qdbus_cast turns it into a QVariantMap. A
        // missing entry reads as 0 or false.
        const QVariantMap properties = qdbus_cast<QVariantMap>(args.value(1));
        updates.append({args.value(0).toString(), properties.value("progress").toDouble(),
                        properties.value("progress-visible").toBool()});
    }
};

} // namespace

TEST(LauncherEntry, ProgressReachesTheBusAsUnityUpdateSignals)
{
    vesk::test::PrivateBus bus;
    if (bus.address().isEmpty())
        GTEST_SKIP() << "dbus-daemon is not available";
    QDBusConnection sinkBus = bus.connect(QStringLiteral("sink"));
    QDBusConnection dockBus = bus.connect(QStringLiteral("dock"));
    ASSERT_TRUE(sinkBus.isConnected());
    ASSERT_TRUE(dockBus.isConnected());

    Listener dock;
    ASSERT_TRUE(dockBus.connect(QString(), QString(),
                                QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                QStringLiteral("Update"), &dock, SLOT(onUpdate(QDBusMessage))));
    // A round trip so the match rule is in place before anything is sent.
    dockBus.call(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));

    TaskbarProgress progress(std::make_unique<LauncherEntrySink>(sinkBus));
    progress.startRefreshAnimation();  // visible, 0
    progress.tick();                   // 2 %
    progress.tick();                   // 4 %
    progress.setProgressValue(4, 100); // unchanged: not sent again
    progress.stopRefreshAnimation();   // hidden
    // A round trip on the sender's connection: once its reply is back, the signals sent earlier on
    // that connection have reached the bus.
    sinkBus.call(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));

    // Waits up to 10 s for four updates, then another 100 ms so that a fifth would arrive and fail
    // the size check.
    QDeadlineTimer deadline(10000);
    while (dock.updates.size() < 4 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);

    // Four updates: one at the start, one for each tick, and one at the stop. The repeated value
    // of 4 adds none.
    ASSERT_EQ(dock.updates.size(), 4);
    for (const auto &u : dock.updates)
        EXPECT_EQ(u.appUri, QStringLiteral("application://io.github.vesk.VESK.desktop"));
    EXPECT_TRUE(dock.updates[0].visible);
    // Counter 2 over a total of 100 is sent as the fraction 0.02.
    EXPECT_DOUBLE_EQ(dock.updates[1].progress, 0.02);
    EXPECT_DOUBLE_EQ(dock.updates[2].progress, 0.04);
    EXPECT_TRUE(dock.updates[2].visible);
    EXPECT_FALSE(dock.updates[3].visible);
}

TEST(LauncherEntry, NoBusMeansSilentlyNothing)
{
    // A sink on a connection that was never opened reports itself unavailable. TaskbarProgress
    // still runs normally on top of it.
    LauncherEntrySink sink(QDBusConnection(QStringLiteral("not-connected")));
    EXPECT_FALSE(sink.isAvailable());
    TaskbarProgress progress(
        std::make_unique<LauncherEntrySink>(QDBusConnection(QStringLiteral("not-connected"))));
    progress.startRefreshAnimation();
    progress.tick();
    progress.stopRefreshAnimation();
    EXPECT_EQ(progress.counter(), 0);
}

#include "launcherentry_test.moc"
