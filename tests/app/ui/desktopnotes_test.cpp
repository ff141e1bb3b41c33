// The whole window on a desktop that has neither a tray nor a global key
// grab (the offscreen platform has neither, as a Wayland session without a
// tray extension): the settings page says what does not work and why, and
// closing to the tray minimises instead of hiding the window for good.
#include "app/ui/application.h"
#include "app/ui/mainwindow.h"
#include "core/datafolder.h"
#include "platform/ui/singleinstance.h"
#include "support/testhome.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace vesk;

TEST(DesktopWithoutTrayOrKeyGrab, SettingsPageSaysSoAndClosingMinimises)
{
    test::TestHome home;
    setenv("XDG_CONFIG_HOME", home.scratch("config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", home.scratch("run").c_str(), 1);
    ASSERT_TRUE(prepareDataFolder());
    SingleInstance instance(SingleInstance::keyForDataFolder(dataFolder()));
    ASSERT_TRUE(instance.claim());
    ui::Application app(instance);
    ASSERT_TRUE(app.start());
    ui::MainWindow &window = app.window();

    auto *trayNote = window.control<QLabel>("标签_托盘说明");
    ASSERT_NE(trayNote, nullptr);
    EXPECT_FALSE(trayNote->isHidden());
    EXPECT_EQ(trayNote->text(), QStringLiteral("当前桌面没有系统托盘,关闭窗口时改为最小化到任务栏"));
    auto *hotkeyNote = window.control<QLabel>("标签_热键说明");
    ASSERT_NE(hotkeyNote, nullptr);
    EXPECT_EQ(hotkeyNote->text(),
              QStringLiteral("当前桌面(Wayland)不允许程序注册全局热键,此快捷键不会生效"));
    EXPECT_EQ(window.control<QLabel>("标签_呼出快捷键")->text(), QStringLiteral("热键注册失败"));

    window.control<QCheckBox>("选择框_最小化到托盘")->setChecked(true);
    window.close();
    QApplication::processEvents();
    // Hidden with no tray icon there would be no way back to the window.
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.isMinimized());
    app.shutdown();
}
