// The whole window with a stand-in notification service as its session bus:
// work that ends while the window is hidden is told to the desktop, nothing
// while it is in sight or with 后台完成时通知 off, and a click on a
// notification brings the window back on the library it names.
#include "app/ui/application.h"
#include "app/ui/mainwindow.h"
#include "core/datafolder.h"
#include "platform/desktopnotifier.h"
#include "platform/ui/singleinstance.h"
#include "storage/cataloguedb.h"
#include "storage/catalogueschema.h"
#include "support/privatebus.h"
#include "support/testhome.h"
#include "support/waitfor.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QMutexLocker>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace vesk;

namespace
{

const QString kName = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

// Answers Notify with ids from 1 on and keeps the summaries.
class FakeNotifications : public QDBusVirtualObject
{
public:
    QStringList summaries() const
    {
        QMutexLocker hold(&m_mutex);
        return m_summaries;
    }
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &bus) override
    {
        if (message.member() == QLatin1String("Notify")) {
            QMutexLocker hold(&m_mutex);
            m_summaries << message.arguments().value(3).toString();
            bus.send(message.createReply(uint(m_summaries.size())));
        } else {
            bus.send(message.createReply());
        }
        return true;
    }

private:
    mutable QMutex m_mutex;
    QStringList m_summaries;
};

} // namespace

TEST(BackgroundNotifications, HiddenWindowIsToldAndAClickRaisesItOnTheLibrary)
{
    test::TestHome home;
    setenv("XDG_CONFIG_HOME", home.scratch("config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", home.scratch("run").c_str(), 1);
    test::PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon is missing";
    FakeNotifications service;
    QDBusConnection serviceConnection = bus.connect(QStringLiteral("service"));
    serviceConnection.registerVirtualObject(kPath, &service);
    ASSERT_TRUE(serviceConnection.registerService(kName));
    // The program's session bus is read once per process: this must be the
    // first use (ctest runs each test in a process of its own).
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8().constData(), 1);
    if (!QDBusConnection::sessionBus().isConnected() ||
        !QDBusConnection::sessionBus().interface()->isServiceRegistered(kName))
        GTEST_SKIP() << "the session bus of this process was set up by an earlier test";

    ASSERT_TRUE(prepareDataFolder());
    {
        CatalogueDb db;
        ASSERT_TRUE(db.open(cataloguePath(), true));
        LibraryCatalogue libraries(db);
        ASSERT_TRUE(libraries.ensureDataList());
        for (const char *name : {"甲库", "乙库"})
            ASSERT_EQ(libraries.createLibrary({name, {}, 0, 0, 0}), "");
    }
    SingleInstance instance(SingleInstance::keyForDataFolder(dataFolder()));
    ASSERT_TRUE(instance.claim());
    ui::Application app(instance);
    ASSERT_TRUE(app.start());
    ui::MainWindow &window = app.window();
    auto *box = window.control<QCheckBox>("选择框_后台完成时通知");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(box->text(), QStringLiteral("后台完成时通知"));
    auto *libraries = window.control<QComboBox>("下拉框_文件下拉框");
    ASSERT_NE(libraries, nullptr);
    EXPECT_EQ(libraries->currentText(), QStringLiteral("甲库"));

    // in sight: the window says it itself
    app.notifier().workEnded(WorkKind::Refresh, QStringLiteral("乙库"), QStringLiteral("完成"));
    // hidden, with the option off: nothing either
    window.hide();
    box->setChecked(false);
    app.notifier().workEnded(WorkKind::Refresh, QStringLiteral("乙库"), QStringLiteral("完成"));
    box->setChecked(true);
    app.notifier().workEnded(WorkKind::Previews, QStringLiteral("乙库"), QStringLiteral("完成"));
    ASSERT_TRUE(test::waitFor([&] { return !service.summaries().isEmpty(); }));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    EXPECT_EQ(service.summaries(), QStringList{QStringLiteral("预览图截取完成 - 乙库")});

    QDBusMessage click = QDBusMessage::createSignal(kPath, kName, QStringLiteral("ActionInvoked"));
    click << uint(1) << QStringLiteral("default");
    serviceConnection.send(click);
    ASSERT_TRUE(test::waitFor([&] { return window.isVisible(); }));
    EXPECT_EQ(libraries->currentText(), QStringLiteral("乙库"));
    app.shutdown();
}
