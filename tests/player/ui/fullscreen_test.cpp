// Fill mode in the real main window: its frame's maximise toggle, its layout
// of the player surfaces and a real mpv handle with null outputs, offscreen.
// Clicks go through the window as the pointer's would, so a surface lying
// over the transport bar takes them instead of its buttons.
#include "player/ui/playerwindow.h"

#include "app/ui/mainwindow.h"
#include "app/ui/settingscontroller.h"
#include "core/datafolder.h"
#include "storage/cataloguedb.h"
#include "storage/catalogueschema.h"
#include "storage/settingsfile.h"
#include "support/clips.h"
#include "support/states.h"
#include "support/testhome.h"
#include "support/waitfor.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSlider>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>

using namespace vesk;
using namespace vesk::ui;

namespace
{

// Builds the real main window, its settings controller, the player window and a play controller,
// all wired as the program wires them. The monitor source reports a single 1920x1080 monitor, so
// fill-mode geometry can be checked against fixed numbers.
class FullScreenTest : public ::testing::Test
{
protected:
    // The order here matters. The data folder must exist before the catalogue opens. The monitor
    // source is set before the window is shown. Settings load from no file, as on a first start,
    // which gives the defaults that AFirstStartPlaysWithSound checks.
    FullScreenTest()
    {
        prepareDataFolder();
        EXPECT_TRUE(db.open(cataloguePath()));
        LibraryCatalogue(db).ensureDataList();
        window = std::make_unique<MainWindow>(st.window, st.appearance, st.refresh, st.playback);
        // Fill mode should cover this rectangle. The bar's expected place, (0, 1010, 1920, 70), is
        // its 70-pixel height taken from the 1080-pixel foot.
        window->monitorSource = [] { return std::vector<QRect>{QRect(0, 0, 1920, 1080)}; };
        file = std::make_unique<SettingsFile>(settingsPath());
        settings = std::make_unique<SettingsController>(*window, *file, st.browse);

        // as the program wires them
        PlayerWindowHooks hooks;
        // These hooks reach the real window, so fill mode goes through the frame's own maximise
        // toggle and layout rather than through counters.
        hooks.layout = [this] { window->layoutPlayer(); };
        hooks.maximiseToggle = [this] { window->maximiseToggle(); };
        hooks.showPage = [this](MainPage page) { window->showPage(page); };
        // The main window stands in both as the frame and as the shell that shows titles and
        // popups.
        playerWindow = std::make_unique<PlayerWindow>(*window, st.playback, st.window, *window,
                                                      window->hints(), nullptr, hooks, false);
        controller = std::make_unique<PlayController>(db, *window, *playerWindow, st.playback,
                                                      st.browse, st.detail, st.window,
                                                      PlayController::Outputs{"null", "null"});
        // The player window and the controller each need the other, so they are linked only after
        // both exist.
        playerWindow->setController(controller.get());
        // The window's way out of the player goes to the controller, and its way out of fill mode
        // goes to the player window's toggle.
        window->hooks().leavePlayer = [this] { controller->closePlayer(); };
        window->hooks().leaveFillMode = [this] { playerWindow->toggleFill(); };
        settings->loadAtStart(); // no settings file: a first start
        window->show();
    }
    ~FullScreenTest() override
    {
        // Playback is closed while the window and its surfaces still exist. The controller is then
        // dropped before the player window it was given.
        controller->closePlayer();
        controller.reset();
        playerWindow.reset();
    }

    template <class T> T *control(const char *name) { return window->control<T>(name); }
    MpvPlayer &player() { return controller->player(); }

    void open(const std::filesystem::path &path)
    {
        controller->openInPlayer(path.string(), false);
        ASSERT_TRUE(test::waitFor([&] { return player().playState() == PlayState::Playing; }));
    }

    // A mouse event given to the window itself, which hands it to the
    // widget under that point.
    void sendToWindow(QEvent::Type type, const QPoint &at, Qt::MouseButton button)
    {
        // For a release or a move no button is held afterwards. For a press, the pressed button is
        // held.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease || type == QEvent::MouseMove
                                          ? Qt::NoButton
                                          : Qt::MouseButtons(button);
        QMouseEvent e(type, QPointF(at), QPointF(window->mapToGlobal(at)), button, held,
                      Qt::NoModifier);
        // The event goes to the top-level QWindow rather than to a widget, so Qt's own routing
        // picks the widget under the point, as it would for a real pointer.
        QApplication::sendEvent(window->windowHandle(), &e);
    }
    void clickThroughWindow(QWidget *w)
    {
        const QPoint at = w->mapTo(window.get(), w->rect().center());
        sendToWindow(QEvent::MouseButtonPress, at, Qt::LeftButton);
        sendToWindow(QEvent::MouseButtonRelease, at, Qt::LeftButton);
    }
    void moveThroughWindow(const QPoint &at) { sendToWindow(QEvent::MouseMove, at, Qt::NoButton); }
    // The widget a pointer over w's middle would reach.
    QWidget *reached(QWidget *w)
    {
        // childAt returns the topmost child at that point. Any surface lying over w is returned in
        // its place, and the equality checks fail.
        return window->childAt(w->mapTo(window.get(), w->rect().center()));
    }
    void key(int k)
    {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        // Keys go straight to the covering surface, which is where the player's key handling is
        // tested.
        QApplication::sendEvent(control<QWidget>("图片框_遮挡"), &press);
    }
    void doubleClick()
    {
        auto *surface = control<QWidget>("图片框_遮挡");
        const QPointF at(surface->width() / 2.0, surface->height() / 2.0);
        const QPointF global = surface->mapToGlobal(at);
        // This is the order Qt delivers for a real double click: press, release, double-click,
        // release.
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                  QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
            QMouseEvent e(type, at, global, Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                          Qt::NoModifier);
            QApplication::sendEvent(surface, &e);
        }
    }
    // The pause and play buttons answer a click through the window.
    void expectBarClicksWork()
    {
        // Each step both asserts that the button is reachable and clicks it. The player is left
        // Playing, so the loop in the test can go on.
        auto *pause = control<QToolButton>("超级按钮_暂停");
        auto *play = control<QToolButton>("超级按钮_播放");
        ASSERT_TRUE(pause->isVisible());
        EXPECT_EQ(reached(pause), pause);
        EXPECT_EQ(reached(control<QSlider>("滑块条_进度")), control<QSlider>("滑块条_进度"));
        clickThroughWindow(pause);
        EXPECT_EQ(player().playState(), PlayState::Paused);
        ASSERT_TRUE(play->isVisible());
        EXPECT_EQ(reached(play), play);
        clickThroughWindow(play);
        EXPECT_EQ(player().playState(), PlayState::Playing);
    }

    // Members are destroyed in reverse order, so the controller and the player window go before
    // the main window they refer to.
    test::TestHome home;
    test::States st;
    CatalogueDb db;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<SettingsFile> file;
    std::unique_ptr<SettingsController> settings;
    std::unique_ptr<PlayerWindow> playerWindow;
    std::unique_ptr<PlayController> controller;
};

} // namespace

TEST_F(FullScreenTest, AFirstStartPlaysWithSound)
{
    EXPECT_EQ(control<QSlider>("滑块条_音量")->value(), 100);
    open(test::sharedClips().clip);
    EXPECT_EQ(player().volume(), 100);
    EXPECT_FALSE(control<QToolButton>("超级按钮_音量")->isChecked());
}

TEST_F(FullScreenTest, EveryWayOutBringsTheBarBackAndItsClicks)
{
    open(test::sharedClips().longClip);
    auto *group = control<QWidget>("图片框EX_控制分组");
    auto *surface = control<QWidget>("图片框_遮挡");
    // The normal geometry is noted so that every way out of fill mode can be checked to put the
    // window back exactly.
    const QRect normal = window->geometry();
    ASSERT_TRUE(group->isVisible());
    expectBarClicksWork();

    // Each way carries a name for SCOPED_TRACE, plus an action that enters fill mode and one that
    // leaves it. Here every way leaves by repeating its entry.
    struct Way {
        const char *name;
        std::function<void()> enter, leave;
    };
    const std::vector<Way> ways = {
        {"Esc", [&] { key(Qt::Key_Escape); }, [&] { key(Qt::Key_Escape); }},
        {"F", [&] { key(Qt::Key_F); }, [&] { key(Qt::Key_F); }},
        {"double click", [&] { doubleClick(); }, [&] { doubleClick(); }},
        {"button", [&] { clickThroughWindow(control<QToolButton>("超级按钮_全屏")); },
         [&] { clickThroughWindow(control<QToolButton>("超级按钮_全屏")); }},
    };
    // Only the first way waits out the rest timeout. Each later way still checks the bar's place
    // and its clicks.
    bool restWaited = false;
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        way.enter();
        ASSERT_TRUE(st.playback.player.fillMode);
        // In fill mode the window covers the single monitor, the video fills the window, and the
        // bar is hidden.
        EXPECT_EQ(window->geometry(), QRect(0, 0, 1920, 1080));
        EXPECT_EQ(control<QWidget>("视频窗口")->geometry(), window->rect());
        EXPECT_FALSE(group->isVisible());
        EXPECT_EQ(player().playState(), PlayState::Playing);

        // the pointer moves: the bar floats over the foot of the video and works
        moveThroughWindow(QPoint(960, 500));
        ASSERT_TRUE(group->isVisible());
        // The bar floats at the foot, full width and 70 high: 1080 - 70 = 1010.
        EXPECT_EQ(QRect(group->mapTo(window.get(), QPoint(0, 0)), group->size()),
                  QRect(0, 1010, 1920, 70));
        expectBarClicksWork();
        if (!restWaited) {
            // at rest for 3 s the bar and the pointer go
            restWaited = true;
            moveThroughWindow(QPoint(960, 400));
            // The ten-second limit leaves room around the three-second rest.
            ASSERT_TRUE(test::waitFor([&] { return !group->isVisible(); }, 10000));
            EXPECT_EQ(surface->cursor().shape(), Qt::BlankCursor);
            // A single move brings back both the bar and the pointer.
            moveThroughWindow(QPoint(960, 500));
            EXPECT_TRUE(group->isVisible());
            EXPECT_NE(surface->cursor().shape(), Qt::BlankCursor);
        }

        way.leave();
        ASSERT_FALSE(st.playback.player.fillMode);
        EXPECT_EQ(window->geometry(), normal);
        EXPECT_TRUE(group->isVisible());
        EXPECT_EQ(player().playState(), PlayState::Playing);
        // Out of fill mode the bar must not overlap the covering window. If it did, clicks would
        // reach that window instead of the bar's buttons.
        EXPECT_FALSE(QRect(group->mapTo(window.get(), QPoint(0, 0)), group->size())
                         .intersects(control<QWidget>("遮挡窗口")->geometry()));
        expectBarClicksWork();
    }
}

