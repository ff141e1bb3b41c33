// The show/hide key through a stand-in for the desktop portal's global
// shortcuts on a private session bus: the calls it gets, its answers through
// request objects, and its Activated signal.
#include "platform/portalhotkey.h"

#include "support/coreapp.h"
#include "support/fakeshortcutsportal.h"
#include "support/privatebus.h"
#include "support/waitfor.h"

#include <gtest/gtest.h>

using namespace vesk;
using test::PortalOnBus;

namespace
{

// App id passed to the hotkey and expected as the argument of the Register call.
const QString kAppId = QStringLiteral("io.example.App");

} // namespace

// The expected calls show key index 4 bound as F5 and index 7 as F8. Rebinding opens a new session
// and closes the old one.
TEST(PortalHotkey, BindsTheChosenKeyShowsTheGrantAndRebindsOnAChange)
{
    test::coreApp();
    test::PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon is missing";
    PortalOnBus service(bus);
    ASSERT_TRUE(service.ok);
    // The fake answers with this trigger instead of the one requested, so grantedTrigger must
    // report the answer, Ctrl+F5, not F5.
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
    // Kept so the old session can be activated after the rebind, to check that it no longer
    // counts.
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
    // Another 100 ms of events, so a late stray activation would push pressed above 2.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    EXPECT_EQ(pressed, 2);

    hotkey.unregisterKey();
    EXPECT_EQ(hotkey.registeredIndex(), -1);
    // Seven calls in all: Register once, then CreateSession, BindShortcuts and Close for each of
    // the two bindings. The final Close comes from unregisterKey.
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
    // The fake answers the bind with response 1. The test expects that answer to leave nothing
    // registered.
    service.portal.bindResponse = 1;
    PortalGlobalHotkey hotkey(bus.connect(QStringLiteral("vesk")), kAppId);
    int changed = 0;
    QObject::connect(&hotkey, &GlobalHotkey::registrationChanged, [&] { ++changed; });
    // The first registrationChanged comes from learning the portal's version. The counter is reset
    // so the next wait sees the bind's answer.
    ASSERT_TRUE(test::waitFor([&] { return changed > 0; })); // the version
    changed = 0;
    EXPECT_TRUE(hotkey.registerKey(0));
    ASSERT_TRUE(test::waitFor([&] { return changed > 0; }));
    EXPECT_EQ(hotkey.registeredIndex(), -1);
    EXPECT_FALSE(hotkey.isPending());
    EXPECT_TRUE(hotkey.isAvailable());
    EXPECT_TRUE(hotkey.grantedTrigger().isEmpty());
    // The refused session is still closed: the fourth and last call is its Close.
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
    // One case with no portal service at all, and one with a portal whose version is 0.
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
        // Accepted while the answer is unknown. Once unavailability is known, the same call
        // returns false.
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
