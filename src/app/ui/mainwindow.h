#pragma once
// The borderless main window: caption strip, the main tab 选择夹_组件 with its
// five pages, the side panel, the library editor panel, the blurred
// background, and the video and overlay surfaces stacked over the player page.
// Every control carries its program name as objectName; other parts find them
// with control<T>("按钮_保存").

#include "core/state.h"
#include "core/shell.h"
#include "desktop/windowlayout.h"

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QGroupBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QTimer;
class QFrame;

namespace vesk::ui
{

class Backdrop;
class CaptionBar;
class HoverHint;
class PopupNotifier;
class SidePanel;
class WallView;
struct CoverPage;
struct StatisticsPage;

// Where later parts plug their behaviour in. Every hook may stay empty.
struct MainWindowHooks {
    std::function<void()> rebuildTree;        // navigation tree (BuildTree)
    std::function<void()> showCurrentLibrary; // load the view and build the wall
    std::function<void()> redrawWall;         // cover radius, scale or skin changed
    std::function<void()> loadPictureDirectories;
    std::function<void()> clearSearch;       // Back on the search wall
    std::function<void()> leavePlayer;       // ClosePlayer
    std::function<void()> leaveFillMode;     // ToggleFill off
    std::function<void()> detailLayout;      // the detail page's own layout
    std::function<void()> openLibraryEditor; // 超级按钮_其他设置 and friends
    // 超级按钮_媒体库刷新 and 超级按钮_排序 open their menus at this screen point
    std::function<void(const QPoint &)> refreshMenu;
    std::function<void(const QPoint &)> sortMenu;
    std::function<void(const std::vector<std::string> &)> filesDropped;
    // Asked before hiding to the tray: true when a tray icon can bring the
    // window back. Without one the window minimises instead.
    std::function<bool()> trayAvailable;
    // The shutdown sequence (save, release the instance name, remove the tray
    // icon, quit). Runs on the UI thread.
    std::function<void()> shutdown;
};

class MainWindow : public QWidget, public Shell
{
    Q_OBJECT
public:
    MainWindow(WindowState &windowState, AppearanceState &appearance, RefreshState &refreshState,
               PlaybackState &playback, QWidget *parent = nullptr);
    ~MainWindow() override;

    WindowState &windowState() { return m_windowState; }
    AppearanceState &appearance() { return m_appearance; }
    RefreshState &refreshState() { return m_refreshState; }
    PlaybackState &playback() { return m_playback; }
    MainWindowHooks &hooks() { return m_hooks; }

    template <class T> T *control(const char *name) const
    {
        return findChild<T *>(QString::fromUtf8(name));
    }

    QTabWidget *mainTab() const { return m_mainTab; }
    QWidget *page(MainPage page) const;
    QTabWidget *settingsTab() const { return m_settingsTab; }
    CaptionBar *caption() const { return m_caption; }
    SidePanel *sidePanel() const { return m_sidePanel; }
    Backdrop *backdrop() const { return m_backdrop; }
    PopupNotifier *popups() const { return m_popups; }
    HoverHint *hints() const { return m_hints; }
    WallView *libraryWall() const { return m_libraryWall; }
    WallView *searchWall() const { return m_searchWall; }
    WallView *fileWall() const { return m_fileWall; }
    QWidget *videoWindow() const { return m_videoWindow; }
    QWidget *overlayWindow() const { return m_overlayWindow; }

    void showPage(MainPage page);
    MainPage currentPage() const;
    int settingsReturnPage() const { return m_settingsReturnPage; }

    // Shell: safe from any thread.
    void setTitle(const std::string &text) override;
    void popup(const std::string &message, const std::string &title) override;
    void setTitleText(const QString &text);
    QString titleText() const;

    // The monitors as the system lists them; tests replace the source.
    std::function<std::vector<QRect>()> monitorSource;
    MonitorList monitors() const;
    // The part of a monitor that windows may take (without the desktop's
    // panels); the whole monitor where no screen tells (tests).
    QRect availableArea(const QRect &monitor) const;

    void layoutWindow();
    void layoutPlayer();
    void maximiseToggle();
    // Frame buttons 0/3: hide every window; the tray brings them back.
    void hideToTray();
    void restoreFromTray();
    // The settings page says what this desktop lacks: no tray (closing with
    // 选择框_最小化到托盘 ticked minimises instead), no global key grab
    // (Wayland: the hotkey does nothing).
    void showTrayMissingNote();
    void showHotkeyMissingNote();
    // The key the desktop granted through its portal, which may differ from
    // the one chosen in 下拉框_热键.
    void showHotkeyTrigger(const QString &trigger);
    // The limits the frame gives the window manager; applied from the first
    // sizing by hand so that a saved smaller size still opens as saved.
    void applySizeLimits();
    // Starts a move of the whole window as a press on the caption would.
    void startWindowMove(const QPoint &globalPress);
    void startWindowResize();

    // The back-button handler bound to the surfaces that know it.
    void installBackButton();

    // Recolours tab headers for the page change rule.
    void recolourTabHeaders();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildSettingsPage(QWidget *page);
    void wireCoverPage(const CoverPage &covers);
    void wireStatisticsPage(const StatisticsPage &statistics);
    void buildHiddenControls();
    void connectTabs();
    void bindBackButton(QWidget *surface, std::function<void()> action);
    // While a folder refresh runs the panel and tree stay as they are: shows
    // the usual notice and returns true.
    bool refusedWhileRefreshing();

    WindowState &m_windowState;
    AppearanceState &m_appearance;
    RefreshState &m_refreshState;
    PlaybackState &m_playback;
    MainWindowHooks m_hooks;
    CaptionBar *m_caption = nullptr;
    QTabWidget *m_mainTab = nullptr;
    std::vector<QWidget *> m_pages;
    QTabWidget *m_settingsTab = nullptr;
    int m_settingsReturnPage = 0;
    int m_lastSettingsPage = 0;
    int m_lastMainPage = 0;
    Backdrop *m_backdrop = nullptr;
    QLabel *m_backgroundPicture = nullptr;
    QFrame *m_backgroundShade = nullptr;
    SidePanel *m_sidePanel = nullptr;
    QFrame *m_editorPanel = nullptr;
    QPushButton *m_grip = nullptr;
    WallView *m_libraryWall = nullptr;
    WallView *m_searchWall = nullptr;
    WallView *m_fileWall = nullptr;
    QWidget *m_videoWindow = nullptr;
    QWidget *m_overlayWindow = nullptr;
    QFrame *m_controlGroup = nullptr;
    PopupNotifier *m_popups = nullptr;
    HoverHint *m_hints = nullptr;
    QGroupBox *m_popupTemplate = nullptr;
    QTimer *m_taskbarTimer = nullptr;
    QTimer *m_playTimer = nullptr;
    bool m_sizeLimitsApplied = false;
    enum class ManualDrag { None, Move, Resize };
    ManualDrag m_manualDrag = ManualDrag::None;
    QPoint m_dragOrigin;
    std::vector<std::pair<QWidget *, std::function<void()>>> m_backSurfaces;
    std::vector<QWidget *> m_moveSurfaces;
};

} // namespace vesk::ui
