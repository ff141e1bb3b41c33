/*
 * Drives the player UI through widgets it finds by object name in the main window. The constructor
 * binds the buttons, sliders and info panel once; setController then makes the transport and
 * volume follow the MpvPlayer, and a one-second tick refreshes progress, times and title. Fill
 * mode reparents the transport bar onto the main window as a floating bar that hides once the
 * pointer rests. Event filters on the overlay surface, the bar and the panel turn mouse, wheel and
 * keys into player actions. The shared PlaybackState flags seeking and fillMode gate the tick and
 * every mode change.
 */
#include "player/ui/playerwindow.h"

#include "core/shell.h"
#include "platform/taskbarprogress.h"
#include "player/playerrules.h"
#include "player/timetext.h"
#include "player/ui/mpvglwidget.h"
#include "widgets/hoverhint.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

namespace vesk::ui
{

namespace
{

// Interval of the tick that refreshes the slider, both time labels and the title.
constexpr int kTickMs = 1000;
constexpr int kVolumeLabelMs = 1000;
constexpr int kSeekButtonSeconds = 5;
// Up and Down change the volume by this many points on the 0 to 100 slider scale.
constexpr int kVolumeKeyStep = 5;
// how long the floating bar stays in fill mode once the pointer rests
constexpr int kBarRestMs = 3000;

// For example, 35 gives "35%".
QString percentText(int value)
{
    return QString::number(value) + QStringLiteral("%");
}

} // namespace

PlayerWindow::PlayerWindow(QWidget &window, PlaybackState &playback, WindowState &windowState,
                           Shell &shell, HoverHint *hints, TaskbarProgress *taskbar,
                           PlayerWindowHooks hooks, bool drawVideo, QObject *parent)
    : QObject(parent), m_window(window), m_playback(playback), m_windowState(windowState),
      m_shell(shell), m_hints(hints), m_taskbar(taskbar), m_hooks(std::move(hooks)),
      m_drawVideo(drawVideo)
{
    // bindControls must run first: it fills the widget pointers the later binds connect to.
    bindControls();
    bindTransport();
    bindSliders();
    bindInfoPanel();
}

PlayerWindow::~PlayerWindow() = default;

template <class T> T *PlayerWindow::find(const char *name) const
{
    // findChild searches all descendants of the main window and returns null when no widget of
    // that type bears the name.
    return m_window.findChild<T *>(QString::fromUtf8(name));
}

MpvPlayer *PlayerWindow::player() const
{
    // Null until a controller is set and its player has been created, so every caller checks it
    // before acting.
    return m_controller && m_controller->player().isCreated() ? &m_controller->player() : nullptr;
}

void PlayerWindow::setController(PlayController *controller)
{
    m_controller = controller;
    // The desktop's media controls drive the same player: the transport and
    // the volume slider follow what it does, whoever asked.
    MpvPlayer &p = controller->player();
    // States other than these three leave the play and pause buttons as they are.
    connect(&p, &MpvPlayer::playStateChanged, this, [this](PlayState state) {
        if (state == PlayState::Playing)
            setPauseVisible(true);
        else if (state == PlayState::Paused || state == PlayState::Stopped)
            setPauseVisible(false);
    });
    connect(&p, &MpvPlayer::volumeChanged, this, [this](int volume) {
        // A volume of 0 is muting, whoever set it: the button says so and
        // the slider keeps the volume to come back to.
        m_muted = volume == 0;
        m_mute->setChecked(m_muted);
        // Returning on 0 keeps the slider at the level to restore. The blocker stops the slider's
        // own handler from sending the value back to the player and popping the hint.
        if (volume == 0 || volume == m_volume->value())
            return;
        const QSignalBlocker hold(m_volume);
        m_volume->setValue(volume);
    });
}

void PlayerWindow::bindControls()
{
    m_video = find<QWidget>("视频窗口");
    m_overlay = find<QWidget>("遮挡窗口");
    m_surface = find<QFrame>("图片框_遮挡");
    m_group = find<QFrame>("图片框EX_控制分组");
    m_panel = find<QFrame>("图片框_媒体信息");
    m_report = find<QLabel>("标签_媒体信息");
    m_volumeLabel = find<QLabel>("标签_音量");
    m_play = find<QToolButton>("超级按钮_播放");
    m_pause = find<QToolButton>("超级按钮_暂停");
    m_mute = find<QToolButton>("超级按钮_音量");
    m_onTop = find<QToolButton>("超级按钮_置顶");
    m_resolution = find<QToolButton>("超级按钮_分辨率");
    m_restart = find<QToolButton>("超级按钮_从头播放");
    m_progress = find<QSlider>("滑块条_进度");
    m_volume = find<QSlider>("滑块条_音量");
    m_elapsed = find<QLabel>("标签_开始时间");
    m_remaining = find<QLabel>("标签_结束时间");
    m_timer = find<QTimer>("播放时钟");
    // Reuses a timer that already bears this name under the main window; otherwise creates one
    // owned by this object.
    if (!m_timer) {
        m_timer = new QTimer(this);
        m_timer->setObjectName(QStringLiteral("播放时钟"));
    }
    connect(m_timer, &QTimer::timeout, this, &PlayerWindow::tick);
    m_volumeLabelTimer = new QTimer(this);
    m_volumeLabelTimer->setSingleShot(true);
    // Single-shot, so each start restarts the countdown after which the volume label hides.
    connect(m_volumeLabelTimer, &QTimer::timeout, m_volumeLabel, &QWidget::hide);

    // The bar's original parent, which dockBar gives back after fill mode has moved the bar onto
    // the main window.
    m_groupHome = m_group->parentWidget();
    m_barTimer = new QTimer(this);
    m_barTimer->setSingleShot(true);
    connect(m_barTimer, &QTimer::timeout, this, &PlayerWindow::barRested);

    m_surface->setFocusPolicy(Qt::StrongFocus);
    m_surface->setMouseTracking(false); // on in fill mode, for the floating bar
    m_group->setFocusPolicy(Qt::StrongFocus);
    // All of these land in eventFilter, which dispatches by the watched object.
    m_surface->installEventFilter(this);
    m_group->installEventFilter(this);
    if (m_video)
        m_video->installEventFilter(this); // the picture follows its size
    if (m_restart && m_resolution)
        m_resolution->installEventFilter(this); // 从头播放 sits left of it
}

void PlayerWindow::bindTransport()
{
    // A name that no button bears leaves that action unbound, without error.
    auto onClick = [this](const char *name, auto action) {
        if (auto *button = find<QToolButton>(name))
            connect(button, &QToolButton::clicked, this, action);
    };
    onClick("超级按钮_播放", [this] {
        if (MpvPlayer *p = player())
            p->play();
        setPauseVisible(true);
    });
    onClick("超级按钮_暂停", [this] {
        if (MpvPlayer *p = player())
            p->pause();
        setPauseVisible(false);
    });
    onClick("超级按钮_停止", [this] {
        if (MpvPlayer *p = player())
            p->stop();
        setPauseVisible(false);
    });
    onClick("超级按钮_后退", [this] {
        // The target is the position minus 5 s, so 12.4 goes to 7.4; nothing here clamps it at the
        // ends.
        if (MpvPlayer *p = player())
            p->setPosition(p->position() - kSeekButtonSeconds);
    });
    onClick("超级按钮_前进", [this] {
        if (MpvPlayer *p = player())
            p->setPosition(p->position() + kSeekButtonSeconds);
    });
    onClick("超级按钮_返回", [this] {
        if (m_controller)
            m_controller->closePlayer();
    });
    onClick("超级按钮_从头播放", [this] {
        if (m_controller)
            m_controller->restartFromBeginning();
    });
    onClick("超级按钮_音量", [this] { toggleMute(); });
    onClick("超级按钮_置顶", [this] {
        // The setting lives in the shared PlaybackState, and the hint below reads it fresh on each
        // hover.
        const bool on = !m_playback.player.alwaysOnTop;
        m_playback.player.alwaysOnTop = on;
        // Read before the flag change, which would otherwise report the window as hidden.
        const bool visible = m_window.isVisible();
        m_window.setWindowFlag(Qt::WindowStaysOnTopHint, on);
        if (visible)
            m_window.show(); // a flag change hides a top-level window
        m_onTop->setChecked(on);
    });
    onClick("超级按钮_全屏", [this] { fullScreenToggle(); });
    onClick("超级按钮_信息", [this] {
        m_panel->show();
        m_panel->raise();
    });

    // Without a hint helper, the buttons work but show no hints.
    if (!m_hints)
        return;
    auto hint = [this](const char *name, std::function<QString()> text) {
        if (auto *w = find<QWidget>(name))
            m_hints->attach(w, std::move(text));
    };
    // Wraps a UTF-8 literal as a callback that always returns the same text, which is the form
    // attach takes.
    auto fixed = [](const char *text) { return [t = QString::fromUtf8(text)] { return t; }; };
    // The pause pair reads as the state it shows: "播放" while playing.
    hint("超级按钮_播放", fixed("暂停"));
    hint("超级按钮_暂停", fixed("播放"));
    hint("超级按钮_停止", fixed("停止"));
    hint("超级按钮_后退", fixed("后退5s"));
    hint("超级按钮_前进", fixed("前进5s"));
    hint("超级按钮_返回", fixed("返回"));
    // Evaluated on each hover, so it follows mute changes from any source.
    hint("超级按钮_音量", [this] { return m_muted ? QStringLiteral("恢复") : QStringLiteral("静音"); });
    hint("超级按钮_置顶", [this] {
        return m_playback.player.alwaysOnTop ? QStringLiteral("取消置顶") : QStringLiteral("窗口置顶");
    });
    hint("超级按钮_全屏", fixed("窗口全屏"));
    hint("超级按钮_信息", fixed("视频信息"));
    hint("超级按钮_从头播放", fixed("从头播放 (Home)"));
}

void PlayerWindow::bindSliders()
{
    // Fires for drags and for any set made without a blocker. It sets the player's volume and the
    // mute button, with 0 counted as muted.
    connect(m_volume, &QSlider::valueChanged, this, [this](int value) {
        if (MpvPlayer *p = player())
            p->setVolume(value);
        m_muted = value == 0;
        m_mute->setChecked(m_muted);
        if (m_hints) // shown even when hints are off
            m_hints->hint(true, percentText(value), true);
    });
    if (m_hints)
        m_hints->attach(m_volume, [this] { return percentText(m_volume->value()); }, true);

    // While seeking is set, tick leaves the slider alone, so a drag is not pulled back.
    connect(m_progress, &QSlider::sliderPressed, this,
            [this] { m_playback.player.seeking = true; });
    connect(m_progress, &QSlider::sliderReleased, this, &PlayerWindow::progressReleased);
    // Clicks on the groove and keys move the slider without a drag.
    connect(m_progress, &QSlider::actionTriggered, this, [this](int action) {
        // SliderMove is the drag itself, which progressReleased handles once on release. Page and
        // single steps seek at once to the slider's new position.
        if (action == QAbstractSlider::SliderMove || action == QAbstractSlider::SliderNoAction)
            return;
        if (MpvPlayer *p = player())
            p->setPosition(positionForPercent(p->duration(), m_progress->sliderPosition()));
    });
}

void PlayerWindow::progressReleased()
{
    // The drop point comes from the cursor's x over the slider, converted by percentAtX, rather
    // than from the slider's own value.
    const int x = m_progress->mapFromGlobal(QCursor::pos()).x();
    const int percent = percentAtX(x, m_progress->width());
    if (MpvPlayer *p = player())
        p->setPosition(positionForPercent(p->duration(), percent));
    {
        const QSignalBlocker hold(m_progress);
        m_progress->setValue(percent);
    }
    // Cleared last, so the next tick starts from the new position.
    m_playback.player.seeking = false;
}

void PlayerWindow::bindInfoPanel()
{
    if (auto *close = find<QToolButton>("超级按钮_媒体信息关闭"))
        connect(close, &QToolButton::clicked, m_panel, &QWidget::hide);
    m_panel->installEventFilter(this);
    if (auto *caption = find<QWidget>("超级按钮_VESK文件信息"))
        caption->installEventFilter(this);
}

bool PlayerWindow::externalPlayerChecked() const
{
    const auto *box = find<QCheckBox>("选择框_调用本地播放器");
    // A missing box counts as unchecked, whereas resumeEnabled treats a missing box as on.
    return box && box->isChecked();
}

std::string PlayerWindow::externalPlayerPath() const
{
    const auto *box = find<QLineEdit>("编辑框_本地播放器目录");
    return box ? box->text().toStdString() : std::string();
}

int PlayerWindow::volumeSetting() const
{
    return m_volume->value();
}

bool PlayerWindow::resumeEnabled() const
{
    const auto *box = find<QCheckBox>("选择框_从上次位置继续播放");
    // A missing box means resuming is on.
    return !box || box->isChecked();
}

void PlayerWindow::markTileWatched(PlayWall wall, int index)
{
    // The hooks are optional; when one is unset, the call does nothing.
    if (m_hooks.markTileWatched)
        m_hooks.markTileWatched(wall, index);
}

void PlayerWindow::showListPlayMenu(const std::vector<std::string> &entries)
{
    if (m_hooks.showListPlayMenu)
        m_hooks.showListPlayMenu(entries);
}

void PlayerWindow::playerCreated(MpvPlayer &player)
{
    // Returns without making a picture widget when drawing is off or the video surface is missing.
    if (!m_drawVideo || !m_video)
        return;
    m_picture = new MpvGlWidget(m_video);
    // After this, the event filter on m_video keeps the picture sized to the surface on each
    // resize.
    m_picture->setGeometry(m_video->rect());
    // The picture's GL context must exist before mpv opens its video output,
    // which happens as soon as the first file is set: showing the video
    // window here initialises it.
    m_video->show();
    m_picture->show();
    m_picture->attach(player);
}

void PlayerWindow::enterPlayer(const MediaReport &report)
{
    if (m_hooks.frameLook)
        m_hooks.frameLook(true);
    // The labels and slider are reset at once, so the previous file's values do not show until the
    // first tick.
    m_timer->start(kTickMs);
    {
        const QSignalBlocker hold(m_progress);
        m_progress->setValue(0);
    }
    m_elapsed->setText(QString::fromStdString(timeText(0)));
    m_remaining->setText(QString::fromStdString(timeText(0)));
    setPauseVisible(true); // a new file starts playing by itself
    if (!m_playback.player.fillMode) // a part that follows on in fill mode keeps it
        m_group->show();
    m_overlay->show();
    if (m_hooks.showPage)
        m_hooks.showPage(MainPage::Player);
    if (m_taskbar)
        m_taskbar->setProgressState(ProgressState::Normal);
    // Runs after the bar and overlay are shown, so its raises bring them to the front.
    layoutAndStack();
    m_report->setText(QString::fromStdString(report.text()));
    // An empty resolution keeps the button's current text.
    if (!report.resolution.empty())
        m_resolution->setText(QString::fromStdString(report.resolution));
    m_video->show();
    m_surface->setFocus();
}

void PlayerWindow::leavePlayer(MainPage page)
{
    // Leaving from fill mode gives the window its place back first.
    if (m_playback.player.fillMode)
        toggleFill();
    m_video->hide();
    if (m_hooks.frameLook)
        m_hooks.frameLook(false);
    if (m_hooks.showPage)
        m_hooks.showPage(page);
    // Stopping the tick first stops updates to the slider, labels and title.
    m_timer->stop();
    m_overlay->hide();
    m_panel->hide();
    m_group->hide();
    m_volumeLabel->hide();
    if (m_taskbar)
        m_taskbar->setProgressState(ProgressState::None);
    m_shell.setTitle(std::string()); // the last play text would outlive the playback
    if (m_hooks.layout)
        m_hooks.layout();
    // Brings the main window forward and gives it focus once the player surfaces are gone.
    m_window.raise();
    m_window.activateWindow();
}

void PlayerWindow::tick()
{
    // Skips while a drag or seek is under way, or when playback is inactive, so the slider is not
    // moved under the user.
    if (m_playback.player.seeking || !m_playback.player.active)
        return;
    MpvPlayer *p = player();
    if (!p)
        return;
    const double position = p->position();
    const int duration = p->duration();
    const int percent = progressPercent(position, duration);
    {
        const QSignalBlocker hold(m_progress);
        m_progress->setValue(percent);
    }
    if (m_taskbar)
        m_taskbar->setProgressValue(percent, 100);
    // Truncates to whole seconds. At 90.7 s of 360, the labels read timeText(90) = 00:01:30 and
    // timeText(270) = 00:04:30.
    const auto elapsed = static_cast<int64_t>(position);
    m_elapsed->setText(QString::fromStdString(timeText(elapsed)));
    m_remaining->setText(QString::fromStdString(timeText(duration - elapsed)));
    m_shell.setTitle(p->status().toStdString());
    // Brings the pause pair back in line with the player's actual state, in case it changed
    // without going through these buttons.
    const PlayState state = p->playState();
    if (state == PlayState::Paused && m_pause->isVisible())
        setPauseVisible(false);
    else if (state == PlayState::Playing && !m_pause->isVisible())
        setPauseVisible(true);
}

void PlayerWindow::setPauseVisible(bool visible)
{
    // the two share a place and a clear ground: only one of them shows
    m_pause->setVisible(visible);
    m_play->setVisible(!visible);
    // Raising keeps the visible pause button above the hidden play button in the place they share.
    if (visible)
        m_pause->raise();
}

void PlayerWindow::togglePlayPause()
{
    MpvPlayer *p = player();
    if (!p)
        return;
    // Stopped and other states do nothing, so Space and clicks do not restart a stopped file.
    switch (p->playState()) {
    case PlayState::Paused:
        p->play();
        setPauseVisible(true);
        break;
    case PlayState::Playing:
        p->pause();
        setPauseVisible(false);
        break;
    default:
        break;
    }
}

void PlayerWindow::wheelSeek(int delta)
{
    MpvPlayer *p = player();
    if (!p || delta == 0)
        return;
    // The raw wheel delta, 120 per notch on common wheels, goes to wheelSeekTarget unscaled; the
    // seeking flag brackets the call as in the arrow-key seek.
    m_playback.player.seeking = true;
    p->setPosition(wheelSeekTarget(p->position(), p->duration(), delta));
    m_playback.player.seeking = false;
}

void PlayerWindow::stepVolume(int step)
{
    MpvPlayer *p = player();
    if (!p)
        return;
    // The volume setVolume returns is the one the slider, the mute state and the label show. The
    // slider is updated under a blocker so its handler neither sets the player again nor pops the
    // hint.
    const int volume = p->setVolume(p->volume() + step);
    m_muted = volume == 0;
    m_mute->setChecked(m_muted);
    {
        const QSignalBlocker hold(m_volume);
        m_volume->setValue(volume);
    }
    showVolumeLabel(volume);
}

void PlayerWindow::toggleMute()
{
    // Mute is volume 0; the slider keeps the volume to come back to.
    MpvPlayer *p = player();
    // Unmuting restores the slider's value. With no player, only the flag and the button change.
    if (m_muted) {
        m_muted = false;
        if (p)
            p->setVolume(m_volume->value());
    } else {
        m_muted = true;
        if (p)
            p->setVolume(0);
    }
    m_mute->setChecked(m_muted);
}

void PlayerWindow::showVolumeLabel(int volume)
{
    m_volumeLabel->setText(QStringLiteral("音量：") + percentText(volume));
    m_volumeLabel->show();
    m_volumeLabel->raise();
    // Hidden again after a second; input goes on meanwhile.
    m_volumeLabelTimer->start(kVolumeLabelMs);
}

void PlayerWindow::layoutAndStack()
{
    // The layout hook runs before the raises, because fill mode needs the surfaces on top of
    // whatever the layout placed.
    if (m_hooks.layout)
        m_hooks.layout();
    // The surfaces are children of the main window: in fill mode they must
    // also cover its caption strip, and the floating bar lies over them.
    m_video->raise();
    m_overlay->raise();
    if (m_group->parentWidget() == &m_window)
        m_group->raise();
}

void PlayerWindow::toggleFill()
{
    if (m_playback.player.fillMode)
        leaveFill(false);
    else
        enterFill();
}

void PlayerWindow::fullScreenToggle()
{
    // Fill mode maximises through the same toggle, so a window that is already maximised is
    // restored first and the toggle calls stay paired.
    if (!m_playback.player.fillMode && m_windowState.windowMaximised && m_hooks.maximiseToggle)
        m_hooks.maximiseToggle();
    toggleFill();
}

void PlayerWindow::enterFill()
{
    auto *tab = find<QTabWidget>("选择夹_组件");
    PlayerState &state = m_playback.player;
    // The docked bar is hidden; in fill mode it comes back as the floating bar when the pointer
    // moves.
    m_group->hide();
    state.fillMode = true;
    // Reset on entry, so a press state from an earlier fill session cannot be restored.
    state.stateBeforePress = 0;
    if (m_hooks.maximiseToggle)
        m_hooks.maximiseToggle(); // the window covers the monitor
    layoutAndStack();
    // The tab widget moves to the top and grows by 32 pixels; leaveFill shrinks it by the same
    // amount, so the two changes must stay paired.
    if (tab)
        tab->setGeometry(tab->x(), 0, tab->width(), tab->height() + 32);
    // Stays false while in fill mode, even though the window covers the monitor.
    m_windowState.windowMaximised = false;
    // Tracking lets moves with no button held reach overlayEvent and call up the floating bar.
    m_surface->setMouseTracking(true);
}

void PlayerWindow::leaveFill(bool restorePressState)
{
    auto *tab = find<QTabWidget>("选择夹_组件");
    PlayerState &state = m_playback.player;
    // Stopping the rest timer keeps barRested from hiding the bar or blanking the cursor after the
    // exit.
    m_barTimer->stop();
    m_surface->setMouseTracking(false);
    m_surface->unsetCursor();
    dockBar();
    m_windowState.windowMaximised = false;
    if (tab)
        tab->setGeometry(tab->x(), 0, tab->width(), tab->height() - 32);
    m_group->show();
    state.fillMode = false;
    MpvPlayer *p = player();
    // Only the double-click exit passes true. In fill mode the first press of a double click
    // already toggled play and recorded the earlier state, so this undoes that toggle: Paused
    // pauses, and any other state plays.
    if (restorePressState && p) {
        if (state.stateBeforePress == int(PlayState::Paused)) {
            p->pause();
            setPauseVisible(false);
        } else {
            p->play();
            setPauseVisible(true);
        }
    }
    if (m_hooks.maximiseToggle)
        m_hooks.maximiseToggle(); // the window gets its earlier place back
    layoutAndStack();
}

void PlayerWindow::showFloatingBar()
{
    if (!m_playback.player.fillMode)
        return;
    // The bar belongs to the player page, which lies under the video in
    // fill mode: it rides on the main window meanwhile.
    if (m_group->parentWidget() != &m_window)
        m_group->setParent(&m_window);
    // Spans the full width at the bottom edge: a 72-pixel bar in a 1920x1080 window sits at y
    // 1008.
    const int height = m_group->height();
    m_group->setGeometry(0, m_window.height() - height, m_window.width(), height);
    m_group->show();
    m_group->raise();
    m_surface->unsetCursor();
    // Each pointer move restarts the three-second rest period.
    m_barTimer->start(kBarRestMs);
}

void PlayerWindow::barRested()
{
    if (!m_playback.player.fillMode)
        return;
    // The timer is restarted rather than the bar hidden while the pointer is over it.
    if (m_group->isVisible() && m_group->underMouse()) {
        m_barTimer->start(kBarRestMs); // the pointer rests on the bar: it stays
        return;
    }
    m_group->hide();
    // Hiding the cursor on the surface leaves only the picture; the next move restores it through
    // showFloatingBar.
    m_surface->setCursor(Qt::BlankCursor);
}

void PlayerWindow::dockBar()
{
    // Does nothing when the bar is already home. Otherwise the bar is hidden while it is
    // reparented, and leaveFill shows it again.
    if (m_group->parentWidget() == m_groupHome)
        return;
    m_group->hide();
    m_group->setParent(m_groupHome);
}

bool PlayerWindow::handleKey(int key)
{
    // May be null; each case checks it or calls a method that does.
    MpvPlayer *p = player();
    switch (key) {
    case Qt::Key_Space:
        togglePlayPause();
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
        // the 5 s the seek buttons name; the wheel keeps its hundredth
        if (p) {
            // The seek is bracketed by the seeking flag, the same way wheelSeek brackets its seek.
            m_playback.player.seeking = true;
            p->setPosition(p->position() +
                           (key == Qt::Key_Left ? -kSeekButtonSeconds : kSeekButtonSeconds));
            m_playback.player.seeking = false;
        }
        return true;
    case Qt::Key_Home:
        if (m_controller)
            m_controller->restartFromBeginning();
        return true;
    case Qt::Key_Up:
        stepVolume(kVolumeKeyStep);
        return true;
    case Qt::Key_Down:
        stepVolume(-kVolumeKeyStep);
        return true;
    case Qt::Key_Escape:
    case Qt::Key_F:
        // One way in and out of fill mode for the keys, the button and the
        // double click, so that leaving always brings the bar back.
        fullScreenToggle();
        return true;
    default:
        return false;
    }
}

bool PlayerWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The surface and the bar get their own handlers; the resolution button and the video only
    // trigger layout and never consume events.
    if (watched == m_surface)
        return overlayEvent(event);
    if (watched == m_group)
        return groupEvent(event);
    if (watched == m_resolution) {
        if (event->type() == QEvent::Move && m_restart)
            m_restart->move(m_resolution->x() - m_restart->width() - 4, m_resolution->y());
        return false;
    }
    if (watched == m_video) {
        if (event->type() == QEvent::Resize && m_picture)
            m_picture->setGeometry(m_video->rect());
        return false;
    }
    // The panel and its direct children, the caption among them, go to panelEvent, so the panel
    // can be dragged by them.
    if (m_panel && (watched == m_panel || watched->parent() == m_panel))
        return panelEvent(event);
    return false;
}

bool PlayerWindow::overlayEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() != Qt::LeftButton)
            return false;
        // In fill mode a press toggles play at once, after saving the state for a possible double
        // click. In a window, it only arms a possible window drag.
        if (m_playback.player.fillMode) {
            if (MpvPlayer *p = player())
                m_playback.player.stateBeforePress = int(p->playState());
            togglePlayPause();
        } else {
            m_pressPending = true;
            m_pressPoint = e->globalPosition().toPoint();
        }
        return true;
    }
    case QEvent::MouseMove: {
        auto *e = static_cast<QMouseEvent *>(event);
        showFloatingBar();
        // showFloatingBar does nothing outside fill mode. The move hook fires once per press,
        // after the pointer has travelled the platform's drag distance.
        if (m_pressPending && (e->buttons() & Qt::LeftButton) &&
            (e->globalPosition().toPoint() - m_pressPoint).manhattanLength() >=
                QApplication::startDragDistance()) {
            m_pressPending = false;
            if (m_hooks.startWindowMove)
                m_hooks.startWindowMove(m_pressPoint);
        }
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto *e = static_cast<QMouseEvent *>(event);
        m_pressPending = false;
        if (e->button() == Qt::RightButton)
            togglePlayPause();
        // Left and right releases are consumed; a right click toggles play on its release.
        return e->button() == Qt::RightButton || e->button() == Qt::LeftButton;
    }
    case QEvent::MouseButtonDblClick: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() != Qt::LeftButton)
            return false;
        m_pressPending = false;
        // Double click leaves fill mode, restores a maximised window, or otherwise enters fill
        // mode, in that order of precedence.
        if (m_playback.player.fillMode)
            leaveFill(true);
        else if (m_windowState.windowMaximised && m_hooks.maximiseToggle)
            m_hooks.maximiseToggle(); // restore
        else
            enterFill();
        return true;
    }
    case QEvent::Wheel:
        wheelSeek(static_cast<QWheelEvent *>(event)->angleDelta().y());
        return true;
    case QEvent::Enter:
    case QEvent::Leave:
        // Taking focus on enter and leave lets the keys reach handleKey without a click first.
        m_surface->setFocus();
        return false;
    case QEvent::KeyPress:
        return handleKey(static_cast<QKeyEvent *>(event)->key());
    default:
        return false;
    }
}

bool PlayerWindow::groupEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // The floating bar over a video that covers the monitor moves nothing.
        return m_playback.player.fillMode &&
               static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton;
    case QEvent::Wheel:
        wheelSeek(static_cast<QWheelEvent *>(event)->angleDelta().y());
        return true;
    case QEvent::Enter:
    case QEvent::Leave:
        m_group->setFocus();
        return false;
    case QEvent::KeyPress:
        // The group takes the focus when the pointer is over it, so the keys
        // over the video work there too.
        return handleKey(static_cast<QKeyEvent *>(event)->key());
    default:
        return false;
    }
}

bool PlayerWindow::panelEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() != Qt::LeftButton)
            return false;
        m_panelDragging = true;
        // The offset combines the global cursor position with the panel's position in its parent.
        // The move subtracts it again, so the panel follows the cursor's movement.
        m_panelGrab = e->globalPosition().toPoint() - m_panel->pos();
        return false;
    }
    case QEvent::MouseMove: {
        if (!m_panelDragging)
            return false;
        auto *e = static_cast<QMouseEvent *>(event);
        QPoint to = e->globalPosition().toPoint() - m_panelGrab;
        // The panel stays inside the overlay.
        const QWidget *area = m_panel->parentWidget();
        // The max(0, …) keeps the upper bound at or above 0 when the panel is larger than its
        // area. With the 392x464 panel in the 721x464 overlay, x stays within 0..329 and y stays
        // at 0.
        to.setX(std::clamp(to.x(), 0, std::max(0, area->width() - m_panel->width())));
        to.setY(std::clamp(to.y(), 0, std::max(0, area->height() - m_panel->height())));
        m_panel->move(to);
        return true;
    }
    case QEvent::MouseButtonRelease:
        m_panelDragging = false;
        return false;
    default:
        return false;
    }
}

} // namespace vesk::ui
