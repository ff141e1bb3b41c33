#pragma once
// The player page's behaviour: the transport bar 图片框EX_控制分组, the play
// timer 播放时钟, fill mode, the input over the video (图片框_遮挡) and the
// media-information panel. It binds to the controls the page builders made,
// by name, and is the play controller's view of the windows.

#include "core/state.h"
#include "player/playcontroller.h"

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <functional>

class QFrame;
class QLabel;
class QSlider;
class QTimer;
class QToolButton;
class QWidget;

namespace vesk
{
class Shell;
class TaskbarProgress;
} // namespace vesk

namespace vesk::ui
{

class HoverHint;
class MpvGlWidget;

// What only the main window can do. Every hook may stay empty.
struct PlayerWindowHooks {
    std::function<void()> layout;         // LayoutPlayer
    std::function<void()> maximiseToggle; // the frame's maximise toggle
    std::function<void(MainPage)> showPage;
    std::function<void(bool playing)> frameLook; // 窗口EX1: player look, or the skin's again
    std::function<void(const QPoint &globalPress)> startWindowMove;
    std::function<void(PlayWall, int index)> markTileWatched;
    std::function<void(const std::vector<std::string> &entries)> showListPlayMenu;
};

class PlayerWindow : public QObject, public PlayView
{
    Q_OBJECT

public:
    // window: the main window, which holds every player control (the page's
    // control group and the video and overlay surfaces). drawVideo false
    // keeps the picture out (tests run mpv with vo=null).
    PlayerWindow(QWidget &window, PlaybackState &playback, WindowState &windowState, Shell &shell,
                 HoverHint *hints, TaskbarProgress *taskbar, PlayerWindowHooks hooks,
                 bool drawVideo = true, QObject *parent = nullptr);
    ~PlayerWindow() override;

    // The controller whose player the transport drives; set once, before
    // the first play.
    void setController(PlayController *controller);

    // PlayView
    bool externalPlayerChecked() const override;
    std::string externalPlayerPath() const override;
    int volumeSetting() const override;
    bool resumeEnabled() const override;
    void markTileWatched(PlayWall wall, int index) override;
    void showListPlayMenu(const std::vector<std::string> &entries) override;
    void playerCreated(MpvPlayer &player) override;
    void enterPlayer(const MediaReport &report) override;
    void leavePlayer(MainPage page) override;

    // One tick of 播放时钟.
    void tick();
    // Fill mode on or off, the play state left as it is (the Back button,
    // closing the player).
    void toggleFill();
    // 超级按钮_全屏, F and Esc: a maximised window gives its place back
    // first, so that leaving fill mode returns to the window's normal place.
    void fullScreenToggle();
    void togglePlayPause();
    // Seeks by a hundredth of the duration: back for a positive wheel delta.
    void wheelSeek(int delta);
    // Up and Down: the volume read back, the slider, the mute state, the label.
    void stepVolume(int step);
    void toggleMute();

    [[nodiscard]] bool isMuted() const { return m_muted; }
    [[nodiscard]] MpvGlWidget *picture() const { return m_picture; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void bindControls();
    void bindTransport();
    void bindSliders();
    void bindInfoPanel();
    bool overlayEvent(QEvent *event);
    bool groupEvent(QEvent *event);
    bool panelEvent(QEvent *event);
    bool handleKey(int key);
    void showVolumeLabel(int volume);
    void setPauseVisible(bool visible);
    void layoutAndStack();
    // Fill mode: the video covers the monitor and the transport bar floats
    // over its foot, shown while the pointer moves and hidden at rest.
    void enterFill();
    // restorePressState: the double click that leaves brings back the play
    // state noted at its first press, which paused or played the video.
    void leaveFill(bool restorePressState);
    void showFloatingBar();
    void barRested();
    void dockBar();
    void progressReleased();
    template <class T> T *find(const char *name) const;
    MpvPlayer *player() const;

    QWidget &m_window;
    PlaybackState &m_playback;
    WindowState &m_windowState;
    Shell &m_shell;
    HoverHint *m_hints;
    TaskbarProgress *m_taskbar;
    PlayerWindowHooks m_hooks;
    bool m_drawVideo;
    PlayController *m_controller = nullptr;

    QWidget *m_video = nullptr;
    QWidget *m_overlay = nullptr;
    QFrame *m_surface = nullptr;
    QFrame *m_group = nullptr;
    QFrame *m_panel = nullptr;
    QLabel *m_report = nullptr;
    QLabel *m_volumeLabel = nullptr;
    QToolButton *m_play = nullptr;
    QToolButton *m_pause = nullptr;
    QToolButton *m_mute = nullptr;
    QToolButton *m_onTop = nullptr;
    QToolButton *m_resolution = nullptr;
    QToolButton *m_restart = nullptr;
    QSlider *m_progress = nullptr;
    QSlider *m_volume = nullptr;
    QLabel *m_elapsed = nullptr;
    QLabel *m_remaining = nullptr;
    QTimer *m_timer = nullptr;
    QTimer *m_volumeLabelTimer = nullptr;
    QTimer *m_barTimer = nullptr;
    // where the transport bar lives outside fill mode (the player page)
    QWidget *m_groupHome = nullptr;
    MpvGlWidget *m_picture = nullptr;

    bool m_muted = false;
    // A press on the video in a normal window moves the window only once the
    // pointer travels, so that a double click still reaches fill mode.
    QPoint m_pressPoint;
    bool m_pressPending = false;
    QPoint m_panelGrab;
    bool m_panelDragging = false;
};

} // namespace vesk::ui
