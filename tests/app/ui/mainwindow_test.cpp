// The main window against its real controls: control tree, settings
// snapshot, start-up defaults, window geometry, popups, hints, title.

#include "support/states.h"
#include "core/datafolder.h"
#include "core/notifytext.h"
#include "desktop/ui/captionbar.h"
#include "widgets/confirmbox.h"
#include "app/ui/application.h"
#include "app/ui/controlsnapshot.h"
#include "widgets/hoverhint.h"
#include "app/ui/mainwindow.h"
#include "widgets/popupnotifier.h"
#include "app/ui/settingscontroller.h"
#include "desktop/ui/sidepanel.h"
#include "desktop/windowlayout.h"
#include "storage/settingsfile.h"
#include "widgets/skin.h"
#include "support/testhome.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

using namespace vesk;
using namespace vesk::ui;

namespace
{

// Decodes a narrow UTF-8 literal into a QString; the tests use it wherever they compare against
// the Chinese object names and texts the window carries.
QString u(const char *s)
{
    return QString::fromUtf8(s);
}

// A window on a 1920 x 1080 monitor with its settings controller.
struct Fixture {
    test::TestHome home;
    // Held by pointer so that rebuild can swap in fresh state, as a new start of the program would
    // have.
    std::unique_ptr<test::States> st;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<SettingsFile> file;
    std::unique_ptr<SettingsController> controller;

    Fixture() { rebuild(); }
    // Simulates a restart: new state, window, settings file and controller, while home lives on,
    // so whatever the last run saved at settingsPath() is read back by the next loadAtStart.
    void rebuild()
    {
        // The controller goes first and the window goes before st is replaced, since each was
        // constructed from objects reset after it.
        controller.reset();
        window.reset();
        st = std::make_unique<test::States>();
        window = std::make_unique<MainWindow>(st->window, st->appearance, st->refresh, st->playback);
        // One fixed 1920 x 1080 monitor, so every geometry the tests expect is independent of the
        // machine's real screens.
        window->monitorSource = [] { return std::vector<QRect>{QRect(0, 0, 1920, 1080)}; };
        file = std::make_unique<SettingsFile>(settingsPath());
        controller = std::make_unique<SettingsController>(*window, *file, st->browse);
    }
    // Shorthand for looking up a control of the window by its object name, typed as T.
    template <class T> T *c(const char *name) { return window->control<T>(name); }
};

} // namespace

// Checks the control tree against a table of name, class and parent, then a few fixed design
// positions and the number of controls each snapshot kind collects.
TEST(MainWindowControls, EveryNamedControlHasItsKindAndParent)
{
    test::States state;
    MainWindow w(state.window, state.appearance, state.refresh, state.playback);
    struct Row {
        const char *name;
        const char *kind;
        const char *parent; // nullptr: the main window itself
    };
    const Row rows[] = {
        {"选择夹_组件", "QTabWidget", nullptr},
        {"窗口EX1", "vesk::ui::CaptionBar", nullptr},
        {"按钮EX_调整", "QPushButton", nullptr},
        {"图片框_设置窗口", "QFrame", nullptr},
        {"图片框_阴影遮挡", "QFrame", nullptr},
        {"热键标签", "QLabel", nullptr},
        {"分组框_弹出提示", "QGroupBox", nullptr},
        {"图片框EX_弹窗", "QFrame", "图片框_阴影遮挡"},
        {"超级按钮_侧边锁定", "QToolButton", "图片框EX_弹窗"},
        {"树形列表框_选项", "QTreeWidget", "图片框EX_弹窗"},
        {"编辑框_媒体库名", "QLineEdit", "图片框_设置窗口1"},
        {"超级列表框_目录路径", "QTableWidget", "图片框_设置窗口1"},
        {"按钮_保存", "QPushButton", "图片框_设置窗口1"},
        {"标签_媒体库名", "QLabel", "图片框_页首左"},
        {"超级按钮_媒体库刷新", "QToolButton", "图片框_页首中"},
        {"清空按钮", "QLabel", "编辑框_搜索"},
        {"图标列表框_媒体库", "vesk::ui::WallView", "page_1"},
        {"图标列表框_搜索库", "vesk::ui::WallView", "page_1"},
        {"选择夹_设置", "QTabWidget", "page_2"},
        {"图片框EX_控制分组", "QFrame", "page_3"},
        {"滑块条_音量", "QSlider", "图片框EX_控制分组"},
        {"图片框_详情底图", "QFrame", "page_4"},
        {"超级列表框_演员", "QListWidget", "图片框_详情背景"},
        {"详情编辑框10", "QPlainTextEdit", "图片框_编辑NFO1"},
        {"选择框标签18", "QCheckBox", "图片框_编辑NFO1"},
        {"图标列表框_文件库", "vesk::ui::WallView", "page_5"},
        {"滤镜_背景", "vesk::ui::Backdrop", "选择夹_组件"},
        {"图片框_遮挡", "QFrame", "遮挡窗口"},
        {"标签_媒体信息", "QLabel", "图片框_设置窗口3"},
        {"标签_音量", "QLabel", "窗口EX1"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // An ASSERT inside the loop ends the whole test at the first missing control, not just
        // this row; the trace names the row.
        QWidget *c = w.control<QWidget>(r.name);
        ASSERT_NE(c, nullptr);
        // inherits compares class names as strings, so namespaced classes must appear fully
        // qualified in the table.
        EXPECT_TRUE(c->inherits(r.kind)) << c->metaObject()->className();
        // A row without a parent stands for the main window itself, whose object name is "VESK".
        const QString parent = r.parent ? u(r.parent) : QStringLiteral("VESK");
        EXPECT_EQ(c->parentWidget()->objectName(), parent);
    }
    // design places of controls the layout does not move
    EXPECT_EQ(w.control<QWidget>("超级按钮_侧边锁定")->geometry(), QRect(176, 16, 16, 16));
    // the settings icon before the new-library button's centred text, level with it
    const QRect newLibrary = w.control<QWidget>("按钮_新建媒体库")->geometry();
    // The settings icon lies more than 16 pixels right of the button's left edge, and its centre
    // is level with the button's centre.
    const QRect settingsIcon = w.control<QWidget>("超级按钮EX6")->geometry();
    EXPECT_EQ(settingsIcon.size(), QSize(24, 24));
    EXPECT_EQ(settingsIcon.center().y(), newLibrary.center().y());
    EXPECT_GT(settingsIcon.left(), newLibrary.left() + 16);
    EXPECT_EQ(w.control<QWidget>("编辑框_媒体库名")->geometry(), QRect(24, 40, 351, 32));
    EXPECT_EQ(w.control<QWidget>("超级列表框EX_预览")->geometry(), QRect(0, 432, 888, 144));
    EXPECT_EQ(w.control<QWidget>("按钮_编辑NFO保存")->geometry(), QRect(664, 360 + 96, 65, 32));
    EXPECT_EQ(w.control<QWidget>("超级按钮_停止")->geometry(), QRect(40, 32, 40, 40));
    // Both timers are found by object name, so renaming either breaks this lookup.
    EXPECT_NE(w.findChild<QTimer *>(u("任务栏时钟")), nullptr);
    EXPECT_NE(w.findChild<QTimer *>(u("播放时钟")), nullptr);
    // the snapshot's keys are exactly the named option controls
    EXPECT_EQ(snapshotControls(&w, SnapshotKind::Edit).size(), 20u);
    // 25 of the window's design, 选择框_只截取缺少的预览图, 从上次位置继续播放,
    // 监视媒体库文件夹 and 后台完成时通知
    EXPECT_EQ(snapshotControls(&w, SnapshotKind::Check).size(), 29u);
    // 9 of the window's design and 下拉框_网络目录检查间隔
    EXPECT_EQ(snapshotControls(&w, SnapshotKind::Combo).size(), 10u);
    // No radio buttons take part in the snapshot.
    EXPECT_TRUE(snapshotControls(&w, SnapshotKind::Radio).empty());
}

TEST(SettingsOnControls, SnapshotRoundTripThroughRealControls)
{
    // Writes values through the real controls, saves, rebuilds and loads, then reads each value
    // back from the new controls.
    Fixture f;
    f.c<QPlainTextEdit>("详情编辑框10")->setPlainText(u("第一行\n\"引用\" 第二行"));
    f.c<QLineEdit>("编辑框_媒体库名")->setText(u("a\"b\"c"));
    auto *libraries = f.c<QComboBox>("下拉框_文件下拉框");
    libraries->addItem(u("电影"), 0);
    libraries->addItem(u("剧集"), 7);
    libraries->setCurrentIndex(1);
    f.c<QCheckBox>("选择框_显示类别")->setChecked(true);
    f.c<QComboBox>("下拉框_背景模糊度")->setCurrentIndex(3);
    // Sort field and direction are set on the browse state directly rather than through a control,
    // yet they are saved and restored with the rest.
    f.st->browse.sortField = "movie_编码";
    f.st->browse.sortDirection = "ASC";
    f.c<QSlider>("滑块条_音量")->setValue(42);
    ASSERT_TRUE(f.controller->saveAll());

    // The saved text is checked for the markers that stand in the file for the multi-line text's
    // break and its quote marks, so a line break can't split an entry.
    const std::string text = test::readFile(settingsPath());
    EXPECT_NE(text.find("><br><"), std::string::npos);
    EXPECT_NE(text.find("#引号"), std::string::npos);
    // the snapshot sections come in save order, "初始化" last
    EXPECT_LT(text.find("[编辑框]"), text.find("[选择框]"));
    EXPECT_LT(text.find("[选择框]"), text.find("[组合框]"));
    EXPECT_LT(text.find("[组合框]"), text.find("[初始化]"));

    // a hand-edited "0" still counts as checked
    SettingsFile edit(settingsPath());
    // A separate SettingsFile on the same path changes one entry after the save; the rebuild below
    // reads that edited file.
    edit.write("选择框", "选择框_最小化到托盘", "0");

    f.rebuild();
    f.controller->loadAtStart();
    EXPECT_EQ(f.c<QPlainTextEdit>("详情编辑框10")->toPlainText(), u("第一行\n\"引用\" 第二行"));
    EXPECT_EQ(f.c<QLineEdit>("编辑框_媒体库名")->text(), u("a\"b\"c"));
    libraries = f.c<QComboBox>("下拉框_文件下拉框");
    ASSERT_EQ(libraries->count(), 2);
    EXPECT_EQ(libraries->itemText(1), u("剧集"));
    EXPECT_EQ(libraries->itemData(1).toLongLong(), 7);
    EXPECT_EQ(libraries->currentIndex(), 1);
    EXPECT_TRUE(f.c<QCheckBox>("选择框_显示类别")->isChecked());
    EXPECT_TRUE(f.c<QCheckBox>("选择框_最小化到托盘")->isChecked());
    EXPECT_FALSE(f.c<QCheckBox>("选择框_开机启动")->isChecked());
    // Combo index 3 of the blur box comes back as a blur of 15 in the appearance state.
    EXPECT_EQ(f.st->appearance.backgroundBlur, 15);
    EXPECT_EQ(f.st->browse.sortField, "movie_编码");
    EXPECT_EQ(f.st->browse.sortDirection, "ASC");
    EXPECT_EQ(f.c<QSlider>("滑块条_音量")->value(), 42);
}

TEST(SettingsOnControls, DefaultsWithoutSettingsFile)
{
    Fixture f;
    f.controller->loadAtStart();
    // With no settings file the window takes its first-start place and size of 1000 x 718 on the
    // fixed monitor.
    EXPECT_EQ(f.window->geometry(), QRect(460, 161, 1000, 718));
    EXPECT_EQ(f.st->browse.sortField, "state_创建");
    EXPECT_EQ(f.st->browse.sortDirection, "DESC");
    EXPECT_EQ(f.st->browse.coverScale, 25);
    EXPECT_EQ(f.c<QSlider>("封面比例滑块条")->value(), 50);
    EXPECT_EQ(f.c<QSlider>("滑块条_音量")->value(), 100);
    EXPECT_TRUE(f.st->window.panelPinned);
    EXPECT_TRUE(f.c<QToolButton>("超级按钮_侧边锁定")->isChecked());
    EXPECT_EQ(f.st->appearance.skin, Skin::Dark);
    EXPECT_EQ(f.st->appearance.textColour, 0xFFFFFFFFu);
    EXPECT_EQ(f.c<QLabel>("标签_当前版本")->text(), u("当前版本: "));
    // Passes if the file is absent or empty: loading alone must not write settings.
    EXPECT_FALSE(std::filesystem::exists(f.home.dataDir() / "VESK配置.ini") &&
                 !test::readFile(f.home.dataDir() / "VESK配置.ini").empty());
}

TEST(SettingsOnControls, SavedSizeLargerThanMonitorCoversIt)
{
    Fixture f;
    // A saved width of 2400 is wider than the 1920 monitor, so the window covers the whole
    // monitor, height included, though the saved height of 900 would fit.
    SettingsFile(settingsPath())
        .writeMany({{"初始化", "窗口宽度", "2400"}, {"初始化", "窗口高度", "900"}});
    f.controller->loadAtStart();
    EXPECT_EQ(f.window->geometry(), QRect(0, 0, 1920, 1080));
}

TEST(SettingsOnControls, PlaceAndMaximisedStateComeBackWhollyOnScreen)
{
    Fixture f;
    f.controller->loadAtStart();
    // The place before maximising is what the saved settings must keep, so toggling back after the
    // restart returns to 300,200 1100 x 700.
    f.window->setGeometry(300, 200, 1100, 700);
    f.window->maximiseToggle();
    ASSERT_TRUE(f.st->window.windowMaximised);
    ASSERT_TRUE(f.controller->saveAll());

    // maximised again, and the size it returns to is the one it had
    f.rebuild();
    f.controller->loadAtStart();
    EXPECT_TRUE(f.st->window.windowMaximised);
    EXPECT_EQ(f.window->width(), 1920);
    f.window->maximiseToggle();
    EXPECT_EQ(f.window->geometry(), QRect(300, 200, 1100, 700));

    // a place partly off the screen, or a size larger than it, is brought onto it
    for (const auto &[saved, shown] :
         {std::pair{QRect(1500, 900, 1000, 718), QRect(920, 362, 1000, 718)},
          std::pair{QRect(-300, -50, 1000, 718), QRect(0, 0, 1000, 718)},
          std::pair{QRect(100, 100, 1000, 1300), QRect(100, 0, 1000, 1080)}}) {
        f.window->setGeometry(saved);
        ASSERT_TRUE(f.controller->saveAll());
        f.rebuild();
        f.controller->loadAtStart();
        EXPECT_EQ(f.window->geometry(), shown) << saved.x() << "," << saved.y();
        EXPECT_FALSE(f.st->window.windowMaximised);
    }
    // the smallest size lies under the first-start size and fits 1366 x 768
    EXPECT_TRUE(kMinWindowSize.width() <= 1000 && kMinWindowSize.height() <= 718);
    // Fitting the smallest size into a 1366 x 728 area leaves that size unchanged.
    EXPECT_EQ(fitOnScreen(QRect(QPoint(0, 0), kMinWindowSize), QRect(0, 0, 1366, 728)).size(),
              kMinWindowSize);
}

TEST(SettingsOnControls, SkinChangeSavesAppliesAndReloads)
{
    Fixture f;
    f.controller->loadAtStart();
    // Text typed before the skin change must still be there after it, so the change keeps the
    // controls' contents.
    f.c<QLineEdit>("编辑框_搜索")->setText(u("保留"));
    f.c<QComboBox>("下拉框_皮肤")->setCurrentIndex(1); // runs the skin change
    EXPECT_EQ(f.st->appearance.skin, Skin::Light);
    EXPECT_EQ(f.st->appearance.textColour, 0xFE000000u);
    EXPECT_EQ(f.c<QLineEdit>("编辑框_搜索")->text(), u("保留"));
    // The skin choice reaches the file at once, without a call to saveAll.
    EXPECT_NE(test::readFile(settingsPath()).find("白色"), std::string::npos);
    QTabBar *tabs = f.window->settingsTab()->tabBar();
    EXPECT_EQ(tabs->tabTextColor(4), skinColours(Skin::Light).accent); // "返回"
    EXPECT_EQ(tabs->tabTextColor(1), skinColours(Skin::Light).secondary);
}

// The pure layout figures for a 1200 x 800 window with a 200-pixel panel, pinned and unpinned,
// then the real window against the same numbers.
TEST(WindowFrame, LayoutWindowFigures)
{
    LayoutInput in;
    in.width = 1200;
    in.height = 800;
    in.panelWidth = 200;
    in.pinned = true;
    LayoutResult r = layoutWindow(in);
    // Pinned, the page starts right of the panel at x 200 below the 32-pixel caption: width 1200 -
    // 200 - 1 = 999, height 800 - 32 - 1 = 767.
    EXPECT_EQ(r.contentTab, QRect(200, 32, 999, 767));
    EXPECT_EQ(r.shade, QRect(1, 32, 199, 767));
    EXPECT_TRUE(r.shadeVisible);
    EXPECT_EQ(r.tree, QRect(0, 48, 200, 767 - 58));
    EXPECT_EQ(r.backgroundPicture, QRect(-2, -2, 1003, 771));
    EXPECT_EQ(r.grip, QRect(1188, 788, 12, 12));
    // The header middle, 664 wide, is centred in the 999-pixel page: x = 167.
    EXPECT_EQ(r.headerMiddle.topLeft(), QPoint((999 - 664) / 2, 0));
    EXPECT_EQ(r.libraryWall, QRect(0, 50, 999, 717));
    EXPECT_EQ(r.fileWall, QRect(0, 32, 999, 735));
    EXPECT_EQ(r.sidePanel, QRect(-1, 0, 200, 767));
    // The editor panel is centred in the room right of the panel: x = (1200 - 392 - 200) / 2 + 200
    // = 504, y = (800 - 550) / 2 = 125.
    EXPECT_EQ(r.editorPanel.topLeft(), QPoint((1200 - 392 - 200) / 2 + 200, (800 - 550) / 2));
    EXPECT_EQ(r.searchBox, QRect(999 - 160, 8, 150, 32));
    EXPECT_EQ(r.searchButton.x(), 115);
    // The 968 x 584 detail base is centred in the page: x = 15, y = 91.
    EXPECT_EQ(r.detailBase, QRect((999 - 968) / 2, (767 - 584) / 2, 968, 584));

    // the first start's 1000-pixel window beside the pinned panel: the detail
    // base narrows to the page instead of losing its left part
    in.width = 1000;
    // At width 1000 the page is only 799 wide, less than 968, so the base starts at x 0 and takes
    // the page's width.
    EXPECT_EQ(layoutWindow(in).detailBase, QRect(0, (767 - 584) / 2, 799, 584));
    in.width = 1200;

    in.pinned = false;
    r = layoutWindow(in);
    EXPECT_EQ(r.contentTab, QRect(1, 32, 1198, 767));
    EXPECT_EQ(r.shade, QRect(1, 32, 1198, 767));
    EXPECT_FALSE(r.shadeVisible);
    EXPECT_EQ(r.editorPanel.topLeft(), QPoint((1200 - 392) / 2, (800 - 550) / 2));

    // the real window follows the same figures
    test::States state;
    MainWindow w(state.window, state.appearance, state.refresh, state.playback);
    w.resize(1200, 800);
    w.show();
    EXPECT_EQ(w.mainTab()->geometry(), QRect(200, 32, 999, 767));
    // Clicking the pin button updates the shared window state and lays the window out again at
    // once.
    w.sidePanel()->pinButton()->click(); // unpin
    EXPECT_FALSE(state.window.panelPinned);
    EXPECT_EQ(w.mainTab()->geometry(), QRect(1, 32, 1198, 767));
}

TEST(WindowFrame, MaximiseToggleFigures)
{
    const MonitorList one =
        buildMonitorList({QRect(0, 0, 1920, 1080)}, 0, QRect(100, 100, 1200, 800));
    // With the taskbar rule on, maximising leaves 40 pixels of the monitor's height free: 1080
    // becomes 1040.
    MaximiseResult r = maximiseToggle(QRect(100, 100, 1200, 800), one, true, QRect());
    EXPECT_EQ(r.rect, QRect(0, 0, 1920, 1040));
    EXPECT_TRUE(r.maximised);
    EXPECT_EQ(r.savedRect, QRect(100, 100, 1200, 800));
    // Toggling again returns to the saved rectangle and clears the maximised flag.
    r = maximiseToggle(r.rect, one, true, r.savedRect);
    EXPECT_EQ(r.rect, QRect(100, 100, 1200, 800));
    EXPECT_FALSE(r.maximised);
    // while playing the taskbar rule is off
    EXPECT_EQ(maximiseToggle(QRect(100, 100, 1200, 800), one, false, QRect()).rect,
              QRect(0, 0, 1920, 1080));
    // the monitor that holds the window decides
    const MonitorList two = buildMonitorList({QRect(0, 0, 1920, 1080), QRect(1920, 0, 2560, 1440)},
                                             0, QRect(2000, 100, 1200, 800));
    // The window at x 2000 lies on the second monitor, so index 1 decides, and maximising gives
    // 1440 - 40 = 1400 of its height.
    EXPECT_EQ(two.holdingIndex, 1);
    EXPECT_TRUE(two.monitors[0].atOrigin);
    EXPECT_EQ(maximiseToggle(QRect(2000, 100, 1200, 800), two, true, QRect()).rect,
              QRect(1920, 0, 2560, 1400));

    Fixture f;
    f.controller->loadAtStart();
    // The check box turns the taskbar rule on for the real window; an active player turns it off
    // again, giving the full 1080.
    f.c<QCheckBox>("选择框_最大化不遮任务栏")->setChecked(true);
    f.window->maximiseToggle();
    EXPECT_EQ(f.window->size(), QSize(1920, 1040));
    EXPECT_TRUE(f.st->window.windowMaximised);
    f.window->maximiseToggle();
    EXPECT_EQ(f.window->geometry(), QRect(460, 161, 1000, 718));
    f.st->playback.player.active = true;
    f.window->maximiseToggle();
    EXPECT_EQ(f.window->size(), QSize(1920, 1080));
}

TEST(WindowFrame, DoubleClickOnCaptionStripOnly)
{
    Fixture f;
    f.controller->loadAtStart();
    // Sends the double-click straight to the window at x 500 and the given y, so only the y
    // decides whether it hits the caption strip.
    auto doubleClick = [&](int y) {
        QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(500, y), QPointF(500, y), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(f.window.get(), &e);
    };
    // y 40 lies below the strip: the size stays 1000 x 718. y 20 lies in it: the window maximises
    // to the full 1920 x 1080.
    doubleClick(40);
    EXPECT_EQ(f.window->size(), QSize(1000, 718));
    doubleClick(20);
    EXPECT_EQ(f.window->size(), QSize(1920, 1080));
}

TEST(WindowFrame, SlideEasing)
{
    EXPECT_DOUBLE_EQ(quinticEase(0.0), 0.0);
    EXPECT_DOUBLE_EQ(quinticEase(0.5), 0.5);
    EXPECT_DOUBLE_EQ(quinticEase(1.0), 1.0);
    EXPECT_EQ(slideLeftAt(-200, -1, kSlideSteps), -1);
    EXPECT_EQ(slideLeftAt(0, -200, kSlideSteps), -200);
    EXPECT_EQ(slideLeftAt(0, -200, 20), -100);
    // Four steps of the slide move the left edge less than 2 of its 200 pixels, the slow start of
    // the curve.
    EXPECT_GT(slideLeftAt(0, -200, 4), -2); // slow start
}

TEST(Notifications, PopupWidthsAndRestingPlaces)
{
    // Width jumps from 230 to 350 between a 19- and a 20-unit text.
    EXPECT_EQ(popupWidth("1234567890123456789"), 230);
    EXPECT_EQ(popupWidth("12345678901234567890"), 350);
    EXPECT_EQ(popupWidth("一二三四五六七八九"), 230);   // 18 bytes
    EXPECT_EQ(popupWidth("一二三四五六七八九十"), 350); // 20 bytes
    // An index below zero rests at 50, the same place as the first popup.
    EXPECT_EQ(popupRestY(-3), 50);

    test::States state;
    MainWindow w(state.window, state.appearance, state.refresh, state.playback);
    w.resize(1200, 800);
    w.popup("开机启动设置成功", "完成");
    w.popup("当前正在刷新目录,请稍后再试...", "失败");
    w.popup("复制:ABC-123", "成功");
    const auto popups = w.findChildren<QFrame *>(u("弹出提示"));
    ASSERT_EQ(popups.size(), 3);
    EXPECT_EQ(w.popups()->shownCount(), 3);
    // Each later popup rests 60 pixels lower: 50, 110, 170.
    const int rests[] = {50, 110, 170};
    const int widths[] = {230, 350, 230};
    // The second argument picks the icon: "完成" success, "失败" failure, and "成功" none, so that popup
    // has no icon label.
    const PopupIcon icons[] = {PopupIcon::Success, PopupIcon::Failure, PopupIcon::None};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(popups[i]->property("restY").toInt(), rests[i]);
        EXPECT_EQ(popups[i]->width(), widths[i]);
        // All popups share the left edge 485, the 1200-pixel window's centre 600 minus half of
        // 230, whatever their own width.
        EXPECT_EQ(popups[i]->x(), 600 - 115);
        EXPECT_EQ(popups[i]->property("iconKind").toInt(), static_cast<int>(icons[i]));
        EXPECT_EQ((popups[i]->findChild<QLabel *>(QStringLiteral("popupIcon")) != nullptr),
                  icons[i] != PopupIcon::None);
    }

    // from a worker thread the popup is made on the UI thread
    std::thread worker([&] { w.popup("来自线程", "完成"); });
    worker.join();
    QApplication::processEvents();
    EXPECT_EQ(w.findChildren<QFrame *>(u("弹出提示")).size(), 4);
}

TEST(Notifications, HintWrappingAndGate)
{
    const QString twenty = u("一二三四五六七八九十一二三四五六七八九十");
    EXPECT_EQ(wrapHint(u("短提示")), u("短提示"));
    // a character or two past the line stay on it rather than stand alone
    EXPECT_EQ(wrapHint(twenty), twenty);
    EXPECT_EQ(wrapHint(twenty + u("一")), twenty + u("一"));
    // Twenty-two characters break into 19 and 3, so the last line never holds only one or two
    // characters.
    EXPECT_EQ(wrapHint(twenty + u("一二")), u("一二三四五六七八九十一二三四五六七八九\n十一二"));
    struct Case {
        const char *text, *wrapped;
    } cases[] = {
        // after the phrase's comma, not mid-phrase; the last line keeps its phrase
        {"打开记事本修改nfo文件，修改完保存后请点击旁边的刷新按钮",
         "打开记事本修改nfo文件，\n修改完保存后请点击旁边的刷新按钮"},
        {"只从数据库内移除此视频，本地文件不做改变", "只从数据库内移除此视频，本地文件不做改变"},
        // Latin words stay whole; the blank at a break goes
        {"Scan the folders for video files and pictures", "Scan the folders\nfor video files\nand pictures"},
        {"扫描视频文件时,文件夹内无nfo文件便会自动跳过", "扫描视频文件时,\n文件夹内无nfo文件便会自动跳过"},
        // a path breaks after one of its slashes
        {"/media/videos/collection/archive/2019/", "/media/videos/\ncollection/archive/\n2019/"},
        // the text's own breaks stay
        {"第一行\n第二行", "第一行\n第二行"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(wrapHint(u(c.text)), u(c.wrapped)) << c.text;
    for (const Case &c : cases) {
        const QStringList lines = wrapHint(u(c.text)).split(u'\n');
        for (const QString &line : lines)
            EXPECT_TRUE(line.size() <= 21 && (lines.size() == 1 || line.size() > 2)) << c.text;
    }

    // With the enabling box unchecked only a hint passed true as its third argument is shown; once
    // it is checked, ordinary hints show too, and a false first argument clears the shown text.
    HoverHint hints;
    QCheckBox enabled;
    hints.setEnabledBox(&enabled);
    EXPECT_FALSE(hints.hint(true, u("扫描视频文件时,文件夹内无nfo文件便会自动跳过")));
    EXPECT_TRUE(hints.hint(true, u("/媒体/电影/"), true));
    EXPECT_EQ(hints.shownText(), u("/媒体/电影/"));
    enabled.setChecked(true);
    EXPECT_TRUE(hints.hint(true, u("隐藏侧边栏")));
    EXPECT_FALSE(hints.hint(false, {}));
    EXPECT_TRUE(hints.shownText().isEmpty());
}

TEST(Notifications, ConfirmationReturnsButtonIndex)
{
    ConfirmBox box(nullptr, u("\r\n  提示"), u("你确定要覆盖刷新吗?这样会清空当前媒体库。"),
                   u("取消&&确定"));
    auto *ok = box.findChild<QPushButton *>(QStringLiteral("confirmButton1"));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), u("确定"));
    EXPECT_EQ(box.findChild<QPushButton *>(QStringLiteral("confirmButton0"))->text(), u("取消"));
    // Nothing is chosen until a button is clicked: -1, then the clicked button's index.
    EXPECT_EQ(box.chosen(), -1);
    ok->click();
    EXPECT_EQ(box.chosen(), 1);
}

TEST(Notifications, TitleRuleFromAnyThread)
{
    test::States state;
    MainWindow w(state.window, state.appearance, state.refresh, state.playback);
    // The title text is "VESK" followed by " - " and the given text; an empty text leaves just
    // "VESK".
    w.setTitleText(u("正在扫描"));
    EXPECT_EQ(w.titleText(), u("VESK - 正在扫描"));
    w.setTitle("");
    EXPECT_EQ(w.titleText(), u("VESK"));
    std::thread worker([&] { w.setTitle("3/10"); });
    worker.join();
    // A call from another thread is queued and applies only once the UI thread processes events;
    // the window's own title stays "VESK" throughout.
    EXPECT_EQ(w.titleText(), u("VESK")); // not yet: queued for the UI thread
    QApplication::processEvents();
    EXPECT_EQ(w.titleText(), u("VESK - 3/10"));
    EXPECT_EQ(w.windowTitle(), u("VESK"));
}

TEST(WindowFrame, SettingsReturnTabGoesBackToWall)
{
    test::States state;
    MainWindow w(state.window, state.appearance, state.refresh, state.playback);
    w.showPage(MainPage::Settings);
    w.settingsTab()->setCurrentIndex(2);
    // Choosing the return tab switches to the covers page and puts the settings tab back on the
    // last tab shown, which is also remembered.
    w.settingsTab()->setCurrentIndex(4); // "返回"
    QApplication::processEvents();
    EXPECT_EQ(w.currentPage(), MainPage::Covers);
    EXPECT_EQ(w.settingsTab()->currentIndex(), 2);
    EXPECT_EQ(w.settingsReturnPage(), 2);
}

TEST(QtTexts, QtsOwnTextsAreChinese)
{
    // Qt's own button texts turn Chinese only once its translations have loaded.
    ASSERT_TRUE(loadQtTranslations());
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), u("取消"));
    EXPECT_EQ(box.button(QDialogButtonBox::Ok)->text(), u("确定"));
}
