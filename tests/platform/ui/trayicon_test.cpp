/*
 * Checks how TrayIcon turns tray activations into signals: a Trigger activation asks for restore,
 * Context and MiddleClick change nothing, and the single menu entry asks to quit. The offscreen
 * platform has no tray, so add fails and remove may be called more than once.
 */
#include "platform/ui/trayicon.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QSystemTrayIcon>

using vesk::TrayIcon;

TEST(TrayIcon, ClicksAndTheQuitEntryBecomeSignals)
{
    TrayIcon tray;
    int restores = 0, quits = 0;
    QObject::connect(&tray, &TrayIcon::restoreRequested, [&] { ++restores; });
    QObject::connect(&tray, &TrayIcon::quitRequested, [&] { ++quits; });

    QSystemTrayIcon *icon = tray.systemTrayIcon();
    EXPECT_EQ(icon->toolTip(), QStringLiteral("VESK"));
    EXPECT_EQ(icon->icon().availableSizes().value(0), QSize(128, 128));

    // Emits the icon's signal directly, as a real click would.
    emit icon->activated(QSystemTrayIcon::Trigger); // left press
    EXPECT_EQ(restores, 1);
    // A right press only opens the menu: nothing else happens.
    emit icon->activated(QSystemTrayIcon::Context);
    emit icon->activated(QSystemTrayIcon::MiddleClick);
    EXPECT_EQ(restores, 1);
    EXPECT_EQ(quits, 0);

    // The menu exposed by TrayIcon must be the one attached to the icon, or the quit entry would
    // never be shown.
    ASSERT_EQ(icon->contextMenu(), tray.menu());
    const QList<QAction *> actions = tray.menu()->actions();
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("退出程序"));
    actions[0]->trigger();
    EXPECT_EQ(quits, 1);
}

TEST(TrayIcon, NoTrayMeansNothingShown)
{
    // The offscreen platform has no notification area.
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    TrayIcon tray;
    EXPECT_FALSE(tray.add());
    EXPECT_FALSE(tray.isShown());
    // Called twice: removing when nothing is shown must do nothing, even repeatedly.
    tray.remove();
    tray.remove();
}
