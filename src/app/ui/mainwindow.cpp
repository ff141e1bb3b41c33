/*
 * Builds and runs the borderless main window. The constructor lays out the hidden-header tab
 * widget with one page per title, stacks the background layers under it, then builds the pages,
 * side panel, player surfaces, caption bar and resize grip, and wires their signals. Behaviour
 * owned by other parts is reached through the m_hooks callbacks, and each one is checked for
 * emptiness before it is called. Shared state lives in the WindowState, AppearanceState,
 * RefreshState and PlaybackState references. Window moves, resizes and maximising go through the
 * window system when it offers them, with a manual pointer-following fallback, and closing can
 * turn into hiding to the tray.
 */
#include "app/ui/mainwindow.h"

#include "browse/ui/coverpage.h"
#include "core/notifytext.h"
#include "desktop/ui/captionbar.h"
#include "desktop/ui/sidepanel.h"
#include "detail/ui/detailpage.h"
#include "library/ui/editorpanel.h"
#include "player/ui/playerpage.h"
#include "tools/ui/statisticspage.h"
#include "widgets/backdrop.h"
#include "widgets/controls.h"
#include "widgets/hoverhint.h"
#include "widgets/popupnotifier.h"
#include "widgets/skin.h"
#include "widgets/wallview.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCursor>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

namespace vesk::ui
{

MainWindow::MainWindow(WindowState &windowState, AppearanceState &appearance, RefreshState &refreshState, PlaybackState &playback, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_windowState(windowState), m_appearance(appearance), m_refreshState(refreshState), m_playback(playback)
{
    setObjectName(QStringLiteral("VESK"));
    setWindowTitle(QStringLiteral("VESK"));
    // paintEvent covers the whole window with the backdrop pixmap, so Qt need not clear the
    // background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Mouse move events arrive even while no button is held.
    setMouseTracking(true);
    // This is the same default size that maximiseToggle falls back to when no size was saved.
    resize(1000, 718);

    m_hints = new HoverHint(this);

    // the content: the main tab with its five pages, header bar hidden
    m_mainTab = makeControl<QTabWidget>(this, "选择夹_组件", QRect(0, 32, 1000, 600));
    // With the header hidden, pages change only through showPage or setCurrentIndex.
    m_mainTab->tabBar()->hide();
    m_mainTab->setDocumentMode(true);
    const char *pageTitles[] = {"封面墙", "设置", "播放器", "详情", "统计", "重复"};
    for (const char *title : pageTitles) {
        auto *page = new QWidget;
        // The name is taken before push_back, so pages are numbered from 1, matching MainPage
        // values; page() subtracts 1.
        page->setObjectName(QStringLiteral("page_%1").arg(m_pages.size() + 1));
        setRole(page, "page");
        m_pages.push_back(page);
        m_mainTab->addTab(page, u8(title));
    }

    // the background layers, stacked under the pages
    // the veil itself is laid into the backdrop's picture: this layer paints nothing
    m_backgroundShade = pictureBox(m_mainTab, "图片框_阴影", QRect(864, 24, 100, 60), "shadeLayer");
    m_backgroundPicture = makeControl<QLabel>(m_mainTab, "图片框_背景", QRect(880, 16, 100, 60));
    setRole(m_backgroundPicture, "backgroundPicture");
    m_backgroundPicture->setScaledContents(true);
    m_backgroundPicture->hide();
    m_backdrop = new Backdrop(m_mainTab);
    m_backdrop->setGeometry(888, 24, 100, 60);
    // Each lower() sends a widget to the bottom, so the final order from bottom to top is
    // backdrop, picture, shade, then the pages.
    m_backgroundShade->lower();
    m_backgroundPicture->lower();
    m_backdrop->lower();
    // Presses pass through the shade to the backdrop, whose pressed signal starts a window move.
    m_backgroundShade->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A repaint is needed because paintEvent draws the backdrop's current pixmap.
    connect(m_backdrop, &Backdrop::backgroundChanged, this, [this] { update(); });
    connect(m_backdrop, &Backdrop::pressed, this, &MainWindow::startWindowMove);

    // The pages must exist before the side panel and the wiring below, because wireCoverPage and
    // wireStatisticsPage connect buttons that the pages returned. m_hints already exists for the
    // same reason.
    const CoverPage covers = buildCoverPage(page(MainPage::Covers));
    m_libraryWall = covers.libraryWall;
    m_searchWall = covers.searchWall;
    buildSettingsPage(page(MainPage::Settings));
    m_controlGroup = buildPlayerPage(page(MainPage::Player));
    buildDetailPage(page(MainPage::Detail));
    const StatisticsPage statistics = buildStatisticsPage(page(MainPage::Statistics));
    m_fileWall = statistics.wall;

    m_sidePanel = new SidePanel(this, m_windowState, m_refreshState, *m_hints);
    m_sidePanel->relayout = [this] { layoutWindow(); };
    m_sidePanel->refuseBusy = [this] { refusedWhileRefreshing(); };
    // Events on the panel's shade are routed through this window's eventFilter.
    m_sidePanel->shade()->installEventFilter(this);
    connect(m_sidePanel->settingsButton(), &QToolButton::clicked, this,
            [this] { showPage(MainPage::Settings); });

    const PlayerSurfaces surfaces = buildPlayerSurfaces(this);
    m_videoWindow = surfaces.video;
    m_overlayWindow = surfaces.overlay;
    m_editorPanel = buildLibraryEditorPanel(this);
    wireCoverPage(covers);
    wireStatisticsPage(statistics);

    m_caption = new CaptionBar(this);
    m_caption->setGeometry(0, 0, width(), kCaptionHeight);
    connect(m_caption, &CaptionBar::moveRequested, this, &MainWindow::startWindowMove);
    // Any code other than hide or maximise closes the window, and closeEvent may still turn that
    // into hiding to the tray.
    connect(m_caption, &CaptionBar::buttonPressed, this, [this](int code) {
        if (code == CaptionBar::HideCode)
            hideToTray();
        else if (code == CaptionBar::MaximiseCode)
            maximiseToggle();
        else
            close();
    });

    m_grip = textButton(this, "按钮EX_调整", QRect(744, 800, 12, 12), QString(), "grip");
    m_grip->setCursor(Qt::SizeFDiagCursor);
    m_grip->setFocusPolicy(Qt::NoFocus);
    // The grip's events are routed through eventFilter; its focus policy keeps it from taking
    // keyboard focus.
    m_grip->installEventFilter(this);

    buildHiddenControls();
    // buildHiddenControls must run first, because it creates m_popupTemplate, which the notifier
    // is given here.
    m_popups = new PopupNotifier(this, m_popupTemplate);
    connectTabs();
    installBackButton();

    // the drop target takes files and does nothing further with them
    setAcceptDrops(true);
    showPage(MainPage::Covers);
    m_settingsTab->setCurrentIndex(0);
    layoutWindow();
}

MainWindow::~MainWindow() = default;

QWidget *MainWindow::page(MainPage p) const
{
    // Precondition: p lies between 1 and the number of pages; any other value indexes outside
    // m_pages.
    return m_pages[static_cast<size_t>(p) - 1];
}

void MainWindow::showPage(MainPage p)
{
    m_mainTab->setCurrentIndex(static_cast<int>(p) - 1);
}

MainPage MainWindow::currentPage() const
{
    return static_cast<MainPage>(m_mainTab->currentIndex() + 1);
}

// The timers get names like the other controls, so a findChild lookup by name reaches them too.
void MainWindow::buildHiddenControls()
{
    m_taskbarTimer = new QTimer(this);
    m_taskbarTimer->setObjectName(u8("任务栏时钟"));
    m_playTimer = new QTimer(this);
    m_playTimer->setObjectName(u8("播放时钟"));

    auto *hotkeyLabel = label(this, "热键标签", QRect(728, 728, 80, 24), QString());
    hotkeyLabel->hide();

    m_popupTemplate = makeControl<QGroupBox>(this, "分组框_弹出提示", QRect(792, 664, 200, 60));
    setRole(m_popupTemplate, "popup");
    m_popupTemplate->hide();
}

void MainWindow::connectTabs()
{
    connect(m_mainTab, &QTabWidget::currentChanged, this, [this](int index) {
        m_lastMainPage = index;
        recolourTabHeaders();
        // The player is laid out each time its page becomes current.
        if (currentPage() == MainPage::Player)
            layoutPlayer();
    });
    connect(m_settingsTab, &QTabWidget::currentChanged, this, [this](int index) {
        if (m_settingsTab->tabText(index) == QStringLiteral("返回")) {
            // the "返回" header leads back to the wall and leaves the settings
            // on the page they were on
            m_settingsReturnPage = m_lastSettingsPage;
            // The switch back is deferred until this signal has returned. Blocking signals stops
            // the restored index from re-entering the handler and overwriting m_lastSettingsPage.
            // For example, if the user is on settings page 2 and picks "返回", the wall shows and
            // the settings tab silently returns to page 2.
            QTimer::singleShot(0, this, [this] {
                showPage(MainPage::Covers);
                const QSignalBlocker hold(m_settingsTab);
                m_settingsTab->setCurrentIndex(m_settingsReturnPage);
            });
            return;
        }
        m_lastSettingsPage = index;
        recolourTabHeaders();
    });
}

void MainWindow::recolourTabHeaders()
{
    const SkinColours colours = skinColours(m_appearance.skin);
    colourTabHeaders(m_mainTab, colours);
    colourTabHeaders(m_settingsTab, colours);
}

void MainWindow::setTitle(const std::string &text)
{
    setTitleText(QString::fromStdString(text));
}

void MainWindow::popup(const std::string &message, const std::string &title)
{
    m_popups->show(message, title);
}

bool MainWindow::refusedWhileRefreshing()
{
    if (!m_refreshState.refreshRunning)
        return false;
    popup("当前正在刷新目录,请稍后再试...", "失败");
    return true;
}

void MainWindow::setTitleText(const QString &text)
{
    // Shell calls may come from any thread. Off the UI thread, the call is reposted to the
    // window's thread and runs again there.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, text] { setTitleText(text); }, Qt::QueuedConnection);
        return;
    }
    m_caption->setTitle(vesk::titleText(text));
}

QString MainWindow::titleText() const
{
    return m_caption->title();
}

MonitorList MainWindow::monitors() const
{
    std::vector<QRect> rects;
    int primary = 0;
    // With a test source, the primary monitor index stays 0.
    if (monitorSource) {
        rects = monitorSource();
    } else {
        const auto screens = QGuiApplication::screens();
        for (int i = 0; i < screens.size(); ++i) {
            rects.push_back(screens[i]->geometry());
            if (screens[i] == QGuiApplication::primaryScreen())
                primary = i;
        }
    }
    return buildMonitorList(rects, primary, geometry());
}

QRect MainWindow::availableArea(const QRect &monitor) const
{
    // Screens are matched by exact geometry. Test monitors match none and so count as wholly
    // available.
    if (!monitorSource)
        for (const QScreen *screen : QGuiApplication::screens())
            if (screen->geometry() == monitor)
                return screen->availableGeometry();
    return monitor;
}

void MainWindow::maximiseToggle()
{
    const MonitorList list = monitors();
    auto *keep = control<QCheckBox>("选择框_最大化不遮任务栏");
    // The taskbar is kept only when the box exists and is ticked and no playback is active. During
    // playback the whole monitor is always covered.
    const bool keepTaskbar = keep && keep->isChecked() && !m_playback.player.active;
    // Wayland lets no window place itself: one of the monitor's size would
    // stay where the compositor put it, partly off the screen. There the
    // compositor's own states cover the monitor (full screen) or its free
    // area (maximised, the panels left visible).
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        // Either compositor state counts as maximised. Leaving it restores only the saved size,
        // because the compositor keeps the position.
        if (QWidget::windowState() & (Qt::WindowFullScreen | Qt::WindowMaximized)) {
            setWindowState(Qt::WindowNoState);
            m_windowState.windowMaximised = false;
            if (!m_windowState.savedRect.isEmpty())
                resize(m_windowState.savedRect.size());
        } else {
            m_windowState.savedRect = geometry();
            m_windowState.windowMaximised = true;
            setWindowState(keepTaskbar ? Qt::WindowMaximized : Qt::WindowFullScreen);
        }
        return;
    }
    // Elsewhere the new rectangle is computed from the monitors, the keep-taskbar choice and the
    // saved rectangle.
    MaximiseResult r = vesk::maximiseToggle(geometry(), list, keepTaskbar, m_windowState.savedRect);
    // nothing saved yet (the window started at the monitor's size): fall
    // back to the default size, centred
    if (!r.maximised && r.rect.isEmpty() && list.holding())
        r.rect = startPlacement(QSize(1000, 718), list.holding()->rect);
    m_windowState.savedRect = r.savedRect;
    m_windowState.windowMaximised = r.maximised;
    setGeometry(r.rect);
}

void MainWindow::applySizeLimits()
{
    // The limits are applied once; later calls return at once.
    if (m_sizeLimitsApplied)
        return;
    m_sizeLimitsApplied = true;
    setMinimumSize(kMinWindowSize);
    setMaximumSize(kMaxWindowSize);
}

void MainWindow::hideToTray()
{
    // The window hides only when the hook exists and reports a tray; otherwise it is minimised.
    if (m_hooks.trayAvailable && m_hooks.trayAvailable())
        hide(); // the video and overlay surfaces are children and go with it
    else
        showMinimized();
}

void MainWindow::restoreFromTray()
{
    // A minimised window is brought back to normal first. show() then covers a window that was
    // hidden to the tray.
    if (isMinimized())
        showNormal();
    show();
    if (m_playback.player.active) {
        m_videoWindow->show();
        m_overlayWindow->show();
    }
    raise();
    activateWindow();
}

void MainWindow::startWindowMove(const QPoint &globalPress)
{
    QWindow *w = windowHandle();
    // startSystemMove returns false where the window system cannot move windows, and the manual
    // drag takes over.
    if (w && w->startSystemMove())
        return;
    // no window manager help: follow the pointer ourselves
    m_manualDrag = ManualDrag::Move;
    // The press offset inside the window is kept. With the window at (400,200) and a press at
    // (500,300), the offset is (100,100), so moving the pointer to (600,350) puts the window at
    // (500,250).
    m_dragOrigin = globalPress - pos();
    grabMouse();
}

void MainWindow::startWindowResize()
{
    // The limits take effect from the first sizing by hand, so a saved smaller size still opens as
    // saved.
    applySizeLimits();
    QWindow *w = windowHandle();
    if (w && w->startSystemResize(Qt::BottomEdge | Qt::RightEdge))
        return;
    m_manualDrag = ManualDrag::Resize;
    // The origin is the cursor minus the size, so the new size is pointer minus origin. For a
    // 1000x718 window with the cursor at (1400,900), the origin is (400,182), and the pointer at
    // (1500,950) gives 1100x768.
    m_dragOrigin = QCursor::pos() - QPoint(width(), height());
    grabMouse(Qt::SizeFDiagCursor);
}

void MainWindow::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint global = event->globalPosition().toPoint();
    if (m_manualDrag == ManualDrag::Move)
        move(global - m_dragOrigin);
    else if (m_manualDrag == ManualDrag::Resize)
        resize(QSize(global.x() - m_dragOrigin.x(), global.y() - m_dragOrigin.y()));
    QWidget::mouseMoveEvent(event);
}

void MainWindow::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing any button ends a manual move or resize and frees the pointer grab.
    if (m_manualDrag != ManualDrag::None) {
        m_manualDrag = ManualDrag::None;
        releaseMouse();
    }
    QWidget::mouseReleaseEvent(event);
}

void MainWindow::paintEvent(QPaintEvent *)
{
    // the backdrop's picture comes with the skin's veil laid over it
    QPainter p(this);
    p.drawPixmap(0, 0, m_backdrop->windowPixmap(size()));
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The whole layout is redone on every resize.
    layoutWindow();
}

void MainWindow::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    // the player surfaces ride along as children; bring them back if hidden
    if (m_playback.player.active && !m_videoWindow->isVisible()) {
        m_videoWindow->show();
        m_overlayWindow->show();
        layoutPlayer();
    }
}

void MainWindow::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A double click maximises only when it lands on the caption strip.
    if (onCaptionStrip(static_cast<int>(event->position().y())))
        maximiseToggle();
    QWidget::mouseDoubleClickEvent(event);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    auto *toTray = control<QCheckBox>("选择框_最小化到托盘");
    // With the tray box ticked, the close is refused and the window hides; the shutdown hook runs
    // only on an accepted close.
    if (toTray && toTray->isChecked()) {
        event->ignore();
        hideToTray();
        return;
    }
    event->accept();
    if (m_hooks.shutdown)
        m_hooks.shutdown();
}

void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void MainWindow::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent *event)
{
    std::vector<std::string> paths;
    for (const QUrl &url : event->mimeData()->urls()) {
        // Non-local URLs are dropped, so the hook may receive an empty list. Paths are converted
        // with QFile::encodeName into the local file-name encoding.
        if (url.isLocalFile())
            paths.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
    }
    event->acceptProposedAction();
    if (m_hooks.filesDropped)
        m_hooks.filesDropped(paths);
}

// The cover page's header: the side menu button opens and closes the side
// panel; the refresh and sort buttons open their menus under themselves.
void MainWindow::wireCoverPage(const CoverPage &covers)
{
    // While a refresh runs, nothing opens. Otherwise the tree is rebuilt before the panel appears.
    connect(covers.sideButton, &QToolButton::clicked, this, [this] {
        if (refusedWhileRefreshing())
            return;
        if (m_hooks.rebuildTree)
            m_hooks.rebuildTree();
        m_sidePanel->toggle();
    });
    m_hints->attach(covers.sideButton, u8("设置媒体"));
    // Both buttons share one handler, and the refresh flag chooses which menu hook it calls.
    for (QToolButton *b : {covers.refreshButton, covers.sortButton}) {
        const bool refresh = b == covers.refreshButton;
        connect(b, &QToolButton::clicked, this, [this, b, refresh] {
            // The point is the button's bottom-left corner in screen coordinates, so the menu
            // opens just below the button.
            const QPoint at = b->mapToGlobal(QPoint(0, b->height()));
            auto &menu = refresh ? m_hooks.refreshMenu : m_hooks.sortMenu;
            if (menu)
                menu(at);
        });
    }
    connect(covers.editorButton, &QToolButton::clicked, this, [this] {
        if (m_hooks.openLibraryEditor)
            m_hooks.openLibraryEditor();
    });
}

void MainWindow::wireStatisticsPage(const StatisticsPage &statistics)
{
    connect(statistics.sideButton, &QToolButton::clicked, this, [this] {
        if (refusedWhileRefreshing())
            return;
        if (m_hooks.rebuildTree)
            m_hooks.rebuildTree();
        // This has the same guard and rebuild as the cover page's side button, but opens or closes
        // the panel through slide().
        m_sidePanel->slide(!m_sidePanel->isOpen());
    });
}

} // namespace vesk::ui
