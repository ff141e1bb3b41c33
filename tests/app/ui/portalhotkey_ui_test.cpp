// The whole window where no X display is (the offscreen platform, as on
// Wayland) and the session bus offers the portal's global shortcuts: the
// settings page shows the key the desktop granted, a new key is bound anew,
// and the portal's Activated hides and shows the window.
#include "app/ui/application.h"
#include "app/ui/mainwindow.h"
#include "core/datafolder.h"
#include "platform/ui/singleinstance.h"
#include "support/fakeshortcutsportal.h"
#include "support/testhome.h"
#include "support/waitfor.h"

#include <QComboBox>
#include <QDBusConnectionInterface>
#include <QLabel>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace vesk;

TEST(PortalHotkeyWindow, GrantedKeyShownRebindOnChangeAndActivationTogglesTheWindow)
{
    test::TestHome home;
    setenv("XDG_CONFIG_HOME", home.scratch("config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", home.scratch("run").c_str(), 1);
    test::PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon is missing";
    test::PortalOnBus portal(bus);
    ASSERT_TRUE(portal.ok);
    portal.portal.granted = QStringLiteral("Ctrl+Alt+V");
    // The program's session bus is read once per process: this must be the
    // first use (ctest runs each test in a process of its own).
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8().constData(), 1);
    if (!QDBusConnection::sessionBus().isConnected() ||
        !QDBusConnection::sessionBus().interface()->isServiceRegistered(
            QStringLiteral("org.freedesktop.portal.Desktop")))
        GTEST_SKIP() << "the session bus of this process was set up by an earlier test";

    ASSERT_TRUE(prepareDataFolder());
    SingleInstance instance(SingleInstance::keyForDataFolder(dataFolder()));
    ASSERT_TRUE(instance.claim());
    ui::Application app(instance);
    ASSERT_TRUE(app.start());
    ui::MainWindow &window = app.window();
    auto *label = window.control<QLabel>("标签_呼出快捷键");
    auto *note = window.control<QLabel>("标签_热键说明");
    auto *keys = window.control<QComboBox>("下拉框_热键");
    ASSERT_TRUE(label && note && keys);

    ASSERT_TRUE(test::waitFor([&] { return label->text() == QStringLiteral("热键注册成功"); }))
        << label->text().toStdString();
    EXPECT_EQ(note->text(), QStringLiteral("桌面分配的快捷键: Ctrl+Alt+V"));

    portal.portal.granted.clear();
    keys->setCurrentIndex(4);
    ASSERT_TRUE(test::waitFor([&] { return note->text().endsWith(QStringLiteral("F5")); }))
        << note->text().toStdString();
    EXPECT_EQ(label->text(), QStringLiteral("热键注册成功"));
    EXPECT_TRUE(portal.portal.calls().last().startsWith(QStringLiteral("BindShortcuts")));
    EXPECT_TRUE(portal.portal.calls().last().contains(QStringLiteral("show-hide=F5")));

    ASSERT_TRUE(window.isVisible());
    portal.portal.activate(portal.portal.lastSession(), QStringLiteral("show-hide"));
    ASSERT_TRUE(test::waitFor([&] { return !window.isVisible(); }));
    portal.portal.activate(portal.portal.lastSession(), QStringLiteral("show-hide"));
    ASSERT_TRUE(test::waitFor([&] { return window.isVisible(); }));
    app.shutdown();
}
