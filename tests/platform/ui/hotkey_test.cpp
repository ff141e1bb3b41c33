/*
 * Checks the hotkey object from createGlobalHotkey. Under the offscreen platform, registration
 * fails and leaves the index at -1. When a helper binary is built in, the second test runs it
 * through xvfb-run with the xcb platform and compares its report line by line. That test is
 * skipped if xvfb-run is missing or the helper prints no-x.
 */
#include "platform/ui/hotkeybackend.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

TEST(GlobalHotkeyX11, WithoutAnXDisplayRegistrationFails)
{
    // The widget tests run on the offscreen platform: no X connection.
    auto hotkey = vesk::createGlobalHotkey();
    EXPECT_FALSE(hotkey->registerKey(4));
    EXPECT_EQ(hotkey->registeredIndex(), -1);
    // Unregistering when nothing was registered must return without trouble.
    hotkey->unregisterKey();
}

#ifdef HOTKEY_HELPER_PATH
TEST(GlobalHotkeyX11, GrabsPressesReleasesAndReportsTakenKeysUnderXvfb)
{
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfbRun.isEmpty())
        GTEST_SKIP() << "xvfb-run is not installed";
    QProcess helper;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    helper.setProcessEnvironment(env);
    // -a lets xvfb-run pick a free display number, so parallel runs don't clash.
    helper.start(xvfbRun, {QStringLiteral("-a"), QStringLiteral(HOTKEY_HELPER_PATH)});
    // The helper must finish within 60 seconds. Its whole stdout is compared below, and stderr is
    // added to the failure message.
    ASSERT_TRUE(helper.waitForFinished(60000));
    const QString out = QString::fromUtf8(helper.readAllStandardOutput());
    if (out.startsWith(QStringLiteral("no-x")))
        GTEST_SKIP() << "Xvfb did not start";
    EXPECT_EQ(out, QStringLiteral("register 1\n"
                                  "press 1\n"
                                  "press 2\n"
                                  "held 3\n"
                                  "focused 5\n"
                                  "conflict 0\n"
                                  "released 1\n"))
        << out.toStdString() << helper.readAllStandardError().toStdString();
}
#endif
