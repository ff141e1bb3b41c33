// The player page's behaviour over the real controls the page builders make,
// a real play controller, a real catalogue and a real mpv handle with null
// outputs, offscreen.
#include "player/ui/playerwindow.h"

#include "core/datafolder.h"
#include "core/shell.h"
#include "platform/taskbarprogress.h"
#include "player/ui/playerpage.h"
#include "storage/cataloguedb.h"
#include "storage/catalogueschema.h"
#include "support/clips.h"
#include "support/testhome.h"
#include "support/waitfor.h"
#include "widgets/hoverhint.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>

using namespace vesk;
using namespace vesk::ui;
namespace fs = std::filesystem;

namespace
{

// The shell records the last window title and each popup, as "title/message".
struct TitleShell : Shell {
    std::string title;
    std::vector<std::string> popups;
    void setTitle(const std::string &text) override { title = text; }
    void popup(const std::string &message, const std::string &t) override
    {
        popups.push_back(t + "/" + message);
    }
};

const test::SharedClips &clips()
{
    return test::sharedClips();
}

// Builds a bare window holding the tab widget, the player page, the surfaces and the named timer
// and boxes the player window finds by name. The hooks only count calls or record them, so each
// test can see which ones ran.
class PlayerWindowTest : public ::testing::Test
{
protected:
    PlayerWindowTest()
    {
        prepareDataFolder();
        EXPECT_TRUE(db.open(cataloguePath()));
        LibraryCatalogue(db).ensureDataList();

        window.resize(1000, 718);
        auto *tab = new QTabWidget(&window);
        tab->setObjectName(QStringLiteral("选择夹_组件"));
        tab->setGeometry(1, 32, 998, 686);
        // Five tabs are made, and the player page is built into the third. showPage selects tab
        // int(p) - 1, so each page's number is its one-based tab.
        for (int i = 0; i < 5; ++i)
            tab->addTab(new QWidget, QString::number(i + 1));
        buildPlayerPage(tab->widget(2));
        buildPlayerSurfaces(&window);
        auto *timer = new QTimer(&window);
        timer->setObjectName(QStringLiteral("播放时钟"));
        auto *hintsBox = new QCheckBox(&window);
        hintsBox->setObjectName(QStringLiteral("选择框_打开提示"));
        // With hints on, the volume slider's tip is shown, which VolumeSliderMuteAndArrowKeys
        // reads back as "40%".
        hintsBox->setChecked(true);
        hints.setEnabledBox(hintsBox);
        external = new QCheckBox(&window);
        external->setObjectName(QStringLiteral("选择框_调用本地播放器"));
        auto *path = new QLineEdit(&window);
        path->setObjectName(QStringLiteral("编辑框_本地播放器目录"));

        PlayerWindowHooks hooks;
        hooks.layout = [this] { ++layouts; };
        // As the frame's toggle does: a window that covers the monitor gets
        // its earlier place back, any other one covers the monitor.
        hooks.maximiseToggle = [this] {
            // The toggle flips covering and mirrors it into windowMaximised, as the real frame's
            // toggle would.
            ++maximiseToggles;
            covering = !covering;
            windowState.windowMaximised = covering;
        };
        hooks.showPage = [this, tab](MainPage p) {
            pages.push_back(p);
            tab->setCurrentIndex(int(p) - 1);
        };
        hooks.startWindowMove = [this](const QPoint &) { ++moves; };
        playerWindow = std::make_unique<PlayerWindow>(window, playback, windowState, shell, &hints,
                                                      &taskbar, hooks, false);
        controller = std::make_unique<PlayController>(db, shell, *playerWindow, playback, browse,
                                                      detail, windowState,
                                                      PlayController::Outputs{"null", "null"});
        playerWindow->setController(controller.get());
        window.show();
    }

    template <class T> T *control(const char *name)
    {
        // The tab widget is parented to the window, so this search also finds controls built on
        // the tab pages.
        return window.findChild<T *>(QString::fromUtf8(name));
    }

    // Opens a clip and waits until it plays.
    void open(const fs::path &path)
    {
        // Waiting for Playing rather than merely loaded lets tests click pause at once.
        controller->openInPlayer(path.string(), false);
        ASSERT_TRUE(test::waitFor(
            [&] { return controller->player().playState() == PlayState::Playing; }));
    }
    MpvPlayer &player() { return controller->player(); }
    bool positionNear(double target)
    {
        // A tolerance of 0.3 seconds absorbs how precisely mpv lands on a seek.
        return test::waitFor([&] { return std::abs(player().position() - target) < 0.3; });
    }

    // Events go straight to w at its middle, not through the window, so an overlapping surface
    // cannot take them. A press holds the button and a release holds none.
    void click(QWidget *w, Qt::MouseButton button = Qt::LeftButton)
    {
        const QPointF at(w->width() / 2.0, w->height() / 2.0);
        QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), button, button,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), button,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
        QApplication::sendEvent(w, &release);
    }
    void doubleClick(QWidget *w)
    {
        // The plain click supplies the first press and release, so the full sequence matches a
        // real double click.
        click(w);
        const QPointF at(w->width() / 2.0, w->height() / 2.0);
        QMouseEvent dbl(QEvent::MouseButtonDblClick, at, w->mapToGlobal(at), Qt::LeftButton,
                        Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &dbl);
        QApplication::sendEvent(w, &release);
    }
    void key(QWidget *w, int k)
    {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
    }
    void wheel(QWidget *w, int delta)
    {
        const QPointF at(5, 5);
        // angleDelta is (0, delta), a vertical wheel movement. 120 is one notch, positive away
        // from the user.
        QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &e);
    }

    test::TestHome home;
    CatalogueDb db;
    QWidget window;
    QCheckBox *external = nullptr;
    HoverHint hints;
    TaskbarProgress taskbar;
    TitleShell shell;
    PlaybackState playback;
    WindowState windowState;
    BrowseState browse;
    DetailState detail;
    int layouts = 0, maximiseToggles = 0, moves = 0;
    bool covering = false;
    std::vector<MainPage> pages;
    std::unique_ptr<PlayerWindow> playerWindow;
    std::unique_ptr<PlayController> controller;
};

} // namespace

TEST_F(PlayerWindowTest, OpeningShowsThePlayerAndTheTimerFollowsThePlayer)
{
    open(clips().longClip);
    EXPECT_EQ(pages, std::vector<MainPage>{MainPage::Player});
    EXPECT_TRUE(control<QWidget>("图片框EX_控制分组")->isVisible());
    EXPECT_TRUE(control<QWidget>("遮挡窗口")->isVisible());
    EXPECT_TRUE(control<QWidget>("视频窗口")->isVisible());
    // The clock runs only while the player is open. It stops again when the player is left, at the
    // end of this test.
    EXPECT_TRUE(control<QTimer>("播放时钟")->isActive());
    EXPECT_EQ(taskbar.state(), ProgressState::Normal);
    EXPECT_GT(layouts, 0);

    // After a pause the play button shows at once; the tick keeps it so.
    click(control<QToolButton>("超级按钮_暂停"));
    EXPECT_EQ(player().playState(), PlayState::Paused);
    // After the pause the play button shows at once.
    EXPECT_FALSE(control<QToolButton>("超级按钮_暂停")->isVisible());
    player().setPosition(0);
    ASSERT_TRUE(positionNear(0));
    playerWindow->tick();
    // The tick keeps the pause button hidden. The end label shows the remaining time, 3725 s =
    // 01:02:05 at position 0, and the title carries the paused prefix.
    EXPECT_FALSE(control<QToolButton>("超级按钮_暂停")->isVisible());
    EXPECT_EQ(control<QLabel>("标签_开始时间")->text(), "00:00:00");
    EXPECT_EQ(control<QLabel>("标签_结束时间")->text(), "01:02:05");
    EXPECT_EQ(shell.title, "已暂停: long.mp4");
    EXPECT_EQ(control<QSlider>("滑块条_进度")->value(), 0);

    // 1862.5 is half of 3725, so both the slider and the taskbar read 50.
    player().setPosition(1862.5);
    ASSERT_TRUE(positionNear(1862.5));
    playerWindow->tick();
    EXPECT_EQ(control<QSlider>("滑块条_进度")->value(), 50);
    EXPECT_EQ(taskbar.value(), 50);
    // While the user holds the progress slider the tick leaves it alone.
    playback.player.seeking = true;
    player().setPosition(0);
    ASSERT_TRUE(positionNear(0));
    playerWindow->tick();
    EXPECT_EQ(control<QSlider>("滑块条_进度")->value(), 50);
    playback.player.seeking = false;

    click(control<QToolButton>("超级按钮_播放"));
    EXPECT_EQ(player().playState(), PlayState::Playing);
    EXPECT_TRUE(control<QToolButton>("超级按钮_暂停")->isVisible());

    // The back button closes the player and leaves for the covers page. It hides the surfaces,
    // stops the clock, clears the taskbar state and empties the title.
    click(control<QToolButton>("超级按钮_返回"));
    EXPECT_FALSE(playback.player.active);
    EXPECT_EQ(pages.back(), MainPage::Covers);
    EXPECT_FALSE(control<QWidget>("图片框EX_控制分组")->isVisible());
    EXPECT_FALSE(control<QWidget>("遮挡窗口")->isVisible());
    EXPECT_FALSE(control<QTimer>("播放时钟")->isActive());
    EXPECT_EQ(taskbar.state(), ProgressState::None);
    EXPECT_EQ(shell.title, "");
}

TEST_F(PlayerWindowTest, VolumeSliderMuteAndArrowKeys)
{
    // The slider is set before opening, so the player starts at 40.
    control<QSlider>("滑块条_音量")->setValue(40);
    open(clips().clip);
    EXPECT_EQ(player().volume(), 40);
    EXPECT_EQ(hints.shownText(), "40%"); // the slider's tip

    auto *mute = control<QToolButton>("超级按钮_音量");
    click(mute);
    EXPECT_EQ(player().volume(), 0);
    EXPECT_TRUE(mute->isChecked());
    click(mute);
    EXPECT_EQ(player().volume(), 40);
    EXPECT_FALSE(mute->isChecked());

    // Up on a muted player gives 5 and the button shows unmuted.
    click(mute);
    auto *surface = control<QWidget>("图片框_遮挡");
    // Up adds 5 to the muted volume of 0, giving 5. This unmutes the player and moves the slider
    // to 5.
    key(surface, Qt::Key_Up);
    EXPECT_EQ(player().volume(), 5);
    EXPECT_FALSE(mute->isChecked());
    EXPECT_EQ(control<QSlider>("滑块条_音量")->value(), 5);
    EXPECT_TRUE(control<QLabel>("标签_音量")->isVisible());
    EXPECT_EQ(control<QLabel>("标签_音量")->text(), "音量：5%");
    // Down from 5 reaches 0, which shows as muted.
    key(surface, Qt::Key_Down);
    EXPECT_EQ(player().volume(), 0);
    EXPECT_TRUE(mute->isChecked());
    // 98 + 5 is clamped to 100.
    player().setVolume(98);
    key(surface, Qt::Key_Up);
    EXPECT_EQ(player().volume(), 100);
    EXPECT_EQ(control<QSlider>("滑块条_音量")->value(), 100);
}

// The desktop's media controls set the volume behind the window's back: a
// volume of 0 shows as muted, with the slider kept for the way back, and
// any other volume as that volume, unmuted.
TEST_F(PlayerWindowTest, AVolumeSetFromOutsideShowsOnTheSliderAndTheMuteButton)
{
    control<QSlider>("滑块条_音量")->setValue(40);
    open(clips().clip);
    auto *mute = control<QToolButton>("超级按钮_音量");
    auto *slider = control<QSlider>("滑块条_音量");
    // The volume is set on the player directly, and the window catches up later, hence the wait.
    // The slider keeps 40 as the level to return to.
    player().setVolume(0);
    EXPECT_TRUE(test::waitFor([&] { return mute->isChecked(); }));
    EXPECT_EQ(slider->value(), 40);
    click(mute); // back to where the slider stands
    EXPECT_EQ(player().volume(), 40);
    EXPECT_FALSE(mute->isChecked());
    player().setVolume(0);
    ASSERT_TRUE(test::waitFor([&] { return mute->isChecked(); }));
    // Any volume other than 0 unmutes the button and moves the slider to that value.
    player().setVolume(60);
    EXPECT_TRUE(test::waitFor([&] { return !mute->isChecked() && slider->value() == 60; }));
}

TEST_F(PlayerWindowTest, AClickOnASliderLandsWhereItIsAndOneSignShowsAtATime)
{
    open(clips().clip);
    // playing: the pause sign alone, the play sign beneath it hidden
    EXPECT_TRUE(control<QToolButton>("超级按钮_暂停")->isVisible());
    EXPECT_FALSE(control<QToolButton>("超级按钮_播放")->isVisible());

    // Sends a press or release at the given fraction of the slider's width, halfway down. The
    // button is held only on the press.
    auto send = [](QSlider *s, double fraction, bool down) {
        const QPointF at(s->width() * fraction, s->height() / 2.0);
        QMouseEvent e(down ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, at,
                      s->mapToGlobal(at), Qt::LeftButton,
                      down ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(s, &e);
    };
    // the volume at three quarters, not a page step from where it was
    auto *volume = control<QSlider>("滑块条_音量");
    // Starting from 10, a click at three quarters lands near 75 rather than one page step up. The
    // margin of 8 allows for the groove's ends.
    volume->setValue(10);
    send(volume, 0.75, true);
    send(volume, 0.75, false);
    EXPECT_NEAR(volume->value(), 75, 8);
    EXPECT_NEAR(player().volume(), volume->value(), 1);

    // the progress handle jumps under the pointer as the press lands
    auto *progress = control<QSlider>("滑块条_进度");
    // While the button is held the handle already sits near 80, before any release.
    send(progress, 0.8, true);
    EXPECT_TRUE(progress->isSliderDown());
    EXPECT_NEAR(progress->sliderPosition(), 80, 8);
    send(progress, 0.8, false);
}

TEST_F(PlayerWindowTest, WheelSeeksByAHundredthOfTheDurationAndArrowsByFiveSeconds)
{
    open(clips().longClip);
    // Pausing keeps the position from drifting between the seeks.
    click(control<QToolButton>("超级按钮_暂停"));
    player().setPosition(0);
    ASSERT_TRUE(positionNear(0));
    auto *surface = control<QWidget>("图片框_遮挡");
    auto *group = control<QWidget>("图片框EX_控制分组");
    // A hundredth of 3725 s is 37.25 s, so one notch forward from 0 lands at 37.25.
    wheel(surface, -120); // towards the user: forward
    EXPECT_TRUE(positionNear(37.25)) << player().position();
    key(surface, Qt::Key_Right); // the 5 s the seek buttons name
    EXPECT_TRUE(positionNear(42.25)) << player().position();
    key(group, Qt::Key_Right); // the keys work with the pointer over the bar too
    EXPECT_TRUE(positionNear(47.25)) << player().position();
    // One notch back from 47.25 gives 47.25 - 37.25 = 10.
    wheel(group, 120); // away: back
    EXPECT_TRUE(positionNear(10)) << player().position();
    key(surface, Qt::Key_Left);
    EXPECT_TRUE(positionNear(5)) << player().position();
    // The back button's 5 s takes 5 to 0.
    click(control<QToolButton>("超级按钮_后退"));
    EXPECT_TRUE(positionNear(0)) << player().position();
    key(surface, Qt::Key_Left); // nothing before the start
    EXPECT_TRUE(positionNear(0)) << player().position();
    // None of these seeks leaves the seeking flag set.
    EXPECT_FALSE(playback.player.seeking);
}

TEST_F(PlayerWindowTest, FillModeByDoubleClickRestoresThePlayStateAndEscAndFToggleIt)
{
    open(clips().clip);
    auto *surface = control<QWidget>("图片框_遮挡");
    auto *group = control<QWidget>("图片框EX_控制分组");

    // Entering fill mode runs the frame's toggle once. windowMaximised reads false afterwards, and
    // playback continues.
    doubleClick(surface); // normal window: the press does not pause
    EXPECT_TRUE(playback.player.fillMode);
    EXPECT_FALSE(group->isVisible());
    EXPECT_EQ(maximiseToggles, 1);
    EXPECT_FALSE(windowState.windowMaximised);
    EXPECT_EQ(player().playState(), PlayState::Playing);

    // In fill mode the first press pauses; the double click brings back the
    // state noted at that press: playing.
    doubleClick(surface);
    // Leaving restores the play state noted at the first press, so the press's pause is undone.
    EXPECT_FALSE(playback.player.fillMode);
    EXPECT_TRUE(group->isVisible());
    EXPECT_EQ(player().playState(), PlayState::Playing);

    // A paused video stays paused through the same round.
    doubleClick(surface);
    // In fill mode a single press pauses.
    click(surface); // fill mode: pause
    EXPECT_EQ(player().playState(), PlayState::Paused);
    doubleClick(surface);
    EXPECT_FALSE(playback.player.fillMode);
    EXPECT_EQ(player().playState(), PlayState::Paused);

    // Esc and F go in and out as the button does, the play state kept.
    for (int k : {Qt::Key_Escape, Qt::Key_F}) {
        // Each key goes in on the first press and out on the second. Both leave the video paused,
        // as the earlier round did.
        key(surface, k);
        EXPECT_TRUE(playback.player.fillMode);
        EXPECT_FALSE(group->isVisible());
        key(surface, k);
        EXPECT_FALSE(playback.player.fillMode);
        EXPECT_TRUE(group->isVisible());
        EXPECT_EQ(player().playState(), PlayState::Paused);
    }

    // A right click toggles play and pause in any mode.
    click(surface, Qt::RightButton);
    // The video was paused, so the right click plays it and Space then pauses it again.
    EXPECT_EQ(player().playState(), PlayState::Playing);
    key(surface, Qt::Key_Space);
    EXPECT_EQ(player().playState(), PlayState::Paused);
}

TEST_F(PlayerWindowTest, MediaInformationPanelAndResolutionCaption)
{
    open(clips().clip);
    // The panel text starts with the file path and lists the frame height. The resolution button
    // shows that height followed by P.
    const QString text = control<QLabel>("标签_媒体信息")->text();
    EXPECT_TRUE(text.startsWith(QStringLiteral("文件路径: "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\n画面高度: 240 pixels\n")));
    EXPECT_EQ(control<QToolButton>("超级按钮_分辨率")->text(), "240P");

    auto *panel = control<QWidget>("图片框_媒体信息");
    // The panel starts hidden. The info button shows it and its close button hides it.
    EXPECT_FALSE(panel->isVisible());
    click(control<QToolButton>("超级按钮_信息"));
    EXPECT_TRUE(panel->isVisible());
    click(control<QToolButton>("超级按钮_媒体信息关闭"));
    EXPECT_FALSE(panel->isVisible());
    click(control<QToolButton>("超级按钮_信息"));
    // The panel is shown again before closing, so this checks that closing the player hides an
    // open panel.
    controller->closePlayer();
    EXPECT_FALSE(panel->isVisible());
}
