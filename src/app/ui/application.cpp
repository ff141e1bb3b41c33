/*
 * Builds the program's main window and every part behind it, wires them to one another at start,
 * and takes them down in order at exit. The constructor makes the catalogue, the picture
 * directories and the window. start() then checks the data folder, creates the settings and the
 * parts, loads the settings and catalogue, and shows the window. Parts reach each other only
 * through hook structs of lambdas that capture this and read the members when called, so each hook
 * may run only once the member it uses exists. Every way out (tray, signals, media session, window
 * hook) ends in releaseForExit, which runs at most once because of m_shutDown.
 */
#include "app/ui/application.h"
#include "widgets/folderpicker.h"

#include "core/appid.h"
#include "core/datafolder.h"
#include "app/ui/mainwindow.h"
#include "app/ui/settingscontroller.h"
#include "browse/ui/searchboxmenu.h"
#include "desktop/ui/captionbar.h"
#include "core/notifytext.h"
#include "desktop/ui/sidepanel.h"
#include "browse/ui/covermodel.h"
#include "browse/ui/coverwall.h"
#include "browse/ui/navigationtree.h"
#include "bulk/ui/bulkcontroller.h"
#include "detail/ui/detailcontroller.h"
#include "widgets/popupmenu.h"
#include "library/picturedirectories.h"
#include "library/ui/libraryeditor.h"
#include "library/ui/picturedirectorypage.h"
#include "detail/detailrecord.h"
#include "platform/autostart.h"
#include "platform/desktopnotifier.h"
#include "platform/idleinhibitor.h"
#include "platform/restart.h"
#include "platform/taskbarprogress.h"
#include "platform/terminationsignals.h"
#include "platform/ui/hotkeybackend.h"
#include "platform/ui/launcherentrysink.h"
#include "platform/ui/singleinstance.h"
#include "platform/ui/trayicon.h"
#include "scan/folderwalker.h"
#include "player/mediasession.h"
#include "player/mprisadaptors.h"
#include "player/playcontroller.h"
#include "player/ui/playerwindow.h"
#include "scan/refreshcontroller.h"
#include "scan/ui/refreshmenu.h"
#include "scan/ui/watchcontroller.h"
#include "storage/cataloguedb.h"
#include "storage/catalogueschema.h"
#include "storage/settingsfile.h"
#include "tools/previewcontroller.h"
#include "tools/ui/everythingoption.h"
#include "tools/ui/statisticsview.h"
#include "duplicates/ui/duplicatespage.h"
#include "widgets/hoverhint.h"
#include "widgets/icons.h"
#include "widgets/skin.h"
#include "widgets/wallview.h"
#include "library/titlerow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QVBoxLayout>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QCursor>
#include <QDBusConnection>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QIcon>
#include <QMessageBox>
#include <QScrollBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include <cerrno>

// Off unless QT_LOGGING_RULES="vesk.startup.info=true": lets tests see the
// start-up end and a wake-up from a second start.
Q_LOGGING_CATEGORY(lcStartup, "vesk.startup", QtWarningMsg)

namespace vesk::ui {

// The catalogue object is only constructed here; it is opened in start(). The window is given the
// same state structs (window, appearance, refresh, playback) that wireParts later hands to the
// wall, tree, player and other parts, so they all work on one copy.
Application::Application(SingleInstance &instance)
    : m_instance(instance), m_catalogue(std::make_unique<CatalogueDb>()),
      m_pictures(std::make_unique<PictureDirectories>(cacheFolders()))
{
    m_window = std::make_unique<MainWindow>(m_windowState, m_appearance, m_refreshState,
                                            m_playback);
}

// The wall is reset here, after the menu host is closed, rather than left to ordinary member
// destruction, since the wall was built with a pointer to that host. wait() blocks until a running
// refresh's worker has stopped using the catalogue.
Application::~Application()
{
    // Workers first: the refresh and the cover decoders use the catalogue, the
    // preview extraction the window title.
    m_previews.reset();
    m_watch.reset();
    if (m_refresher)
        m_refresher->wait();
    if (m_menus)
        m_menus->close();
    m_wall.reset();
}

// Returns false only when the data folder can't be made or written. In that case a box is left
// open whose closing ends the event loop with code 1, so the caller still has to run that loop for
// the user to see it. Otherwise it returns true even when the catalogue failed to open; that
// failure is shown in a box after the window appears.
bool Application::start()
{
    MainWindow &window = *m_window;

    // 2-7. title, tray and drop target, taskbar, start pages
    window.setTitleText(QString());
    // The tray goes first, so the window hook below and the note on a missing tray can ask whether
    // it is shown.
    m_tray = std::make_unique<TrayIcon>();
    m_tray->add();
    m_taskbar = std::make_unique<TaskbarProgress>(makeDesktopTaskbarSink());
    // The taskbar's timer is looked up on the window by object name rather than created here.
    m_taskbar->useTimer(window.findChild<QTimer *>(QStringLiteral("任务栏时钟")));
    window.hooks().trayAvailable = [this] { return m_tray->isShown(); };
    if (!m_tray->isShown())
        window.showTrayMissingNote();
    QObject::connect(m_tray.get(), &TrayIcon::restoreRequested, &window,
                     [this] { m_window->restoreFromTray(); });
    // Start on the cover page and the first settings tab; returnPage is set to the same page so
    // going back leads there too.
    window.showPage(MainPage::Covers);
    window.settingsTab()->setCurrentIndex(0);
    m_windowState.returnPage = MainPage::Covers;

    // 8-12. data folder, cache buckets, the empty catalogue file, the lists
    const bool folderMade = prepareDataFolder();
    // A data folder that cannot be written would fail every save of the run
    // (marks, refreshes, the settings at exit) one by one; the user is told
    // once, now, and the program ends.
    if (const int error = folderMade ? dataFolderWriteError() : ENOENT) {
        // No tray icon is left behind while the only thing on screen is the box.
        m_tray->remove();
        const std::string text = folderMade ? dataFolderWriteErrorText(error)
                                            : "无法创建数据目录: " + dataFolder();
        // No parent: the window has not been shown yet. The box's look comes from m_appearance
        // before any settings are loaded.
        showMessageBox(nullptr, text, [] { QApplication::exit(1); });
        return false;
    }
    m_windowState.versionText = kVersionText;

    // The parts that later steps call into.
    m_settings = std::make_unique<SettingsFile>(settingsPath());
    // The controller must exist before wireParts, wireHotkey and wireAutostart, because each of
    // them assigns hooks on it. loadAtStart then runs only after all those hooks are set.
    m_controller = std::make_unique<SettingsController>(window, *m_settings, m_browse);
    wireParts();
    // Created after wireParts but before wireHotkey, which dereferences it at once.
    m_hotkey = createGlobalHotkey();
    wireHotkey();
    m_autostart = std::make_unique<Autostart>();
    wireAutostart();

    // 14. settings, with the hotkey and the autostart box
    m_controller->loadAtStart();
    // The sort button is redrawn to match the sort order the settings have just loaded.
    m_wall->showSortState();

    // 15. the catalogue, then the tree, which picks and shows the library
    const bool catalogueOpen =
        m_catalogue->open(cataloguePath(), true) && LibraryCatalogue(*m_catalogue).ensureDataList();
    // Stays empty when the catalogue opened; a nonempty text is what later decides whether the
    // warning box is shown.
    std::string catalogueFailure;
    if (catalogueOpen) {
        // The tree and the folder watching start only on an open catalogue. The watch is started
        // again after each finished refresh (see wireParts).
        m_tree->buildTree(true);
        m_watch->restart();
    } else {
        // The file is left exactly as it is for the user to mend or replace;
        // without a connection nothing of this run can write to it.
        catalogueFailure = catalogueOpenFailureText(m_catalogue->errorMessage());
        // Closed so that no part of this run holds a half-open connection.
        m_catalogue->close();
    }
    // 16. the extra picture directories
    m_pictureList->loadAtStart();

    // Raised when another start of the program reaches this instance; the log line lets tests see
    // that it arrived.
    QObject::connect(&m_instance, &SingleInstance::wakeUpRequested, &window, [this] {
        qCInfo(lcStartup) << "wake-up received";
        m_window->restoreFromTray();
    });
    // Every end request goes through shutdown(), whose m_shutDown check makes a second request do
    // nothing.
    window.hooks().shutdown = [this] { shutdown(); };
    // the tray's "退出程序" reads the controls, so it runs on the UI thread too
    QObject::connect(m_tray.get(), &TrayIcon::quitRequested, &window, [this] { shutdown(); });
    // a logout, a shutdown or Ctrl+C ends the run as 退出程序 does, settings saved
    m_termination = std::make_unique<TerminationSignals>();
    // The window is the receiver context, so the signal is handled on the UI thread, where
    // shutdown reads the controls.
    QObject::connect(m_termination.get(), &TerminationSignals::received, &window, [this](int s) {
        qCInfo(lcStartup) << "signal" << s << "received: shutting down";
        shutdown();
    });
    // The restart button takes the same save-and-release path as quitting, then starts a new
    // process.
    QObject::connect(window.control<QPushButton>("按钮_软件重启"), &QPushButton::clicked, &window,
                     [this] { restart(); });

    // 17. to the front
    window.show();
    // raise and activateWindow bring the window in front of others after show.
    window.raise();
    window.activateWindow();
    // A popup would be gone before the user looked; the box stays until read.
    if (!catalogueFailure.empty())
        showMessageBox(&window, catalogueFailure, [] {});
    // Logged through lcStartup, so it appears only when that category is turned on.
    qCInfo(lcStartup) << "ready";
    startTestDrive();
    return true;
}

// Shows a non-modal warning that deletes itself when closed, then calls closed. With a null parent
// it is a window of its own.
void Application::showMessageBox(QWidget *parent, const std::string &text,
                                 std::function<void()> closed)
{
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("VESK"),
                                QString::fromStdString(text), QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("消息框_错误"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The Ok button gets its own text and no icon, whatever the platform style would give it.
    box->button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    box->button(QMessageBox::Ok)->setIcon(QIcon());
    box->setStyleSheet(messageBoxStyleSheet(m_appearance.skin));
    // finished is emitted once when the box is closed, by the button or by Escape, so closed runs
    // once. It is moved into the lambda, which the box owns until it deletes itself.
    QObject::connect(box, &QMessageBox::finished, box, [closed = std::move(closed)] { closed(); });
    // Not exec(): the event loop of main() runs it, and nothing waits here.
    box->open();
}

// Creates the parts in an order where each one's constructor gets the parts it needs: menu host
// and notifier, wall, refresher, refresh menu, editor, picture page, statistics, previews,
// duplicates, tree, watch, detail, then playback and bulk. Hooks that point to a later part check
// for null where they can run early. marksChanged checks m_tree, and the menu dispatcher checks
// m_bulk, which wireBulk sets after the dispatcher is installed.
void Application::wireParts()
{
    MainWindow &window = *m_window;
    Shell &shell = window;
    CatalogueDb &db = *m_catalogue;

    // The menu host comes first: the wall, refresh menu, tree and detail controller are all built
    // with it.
    m_menus = std::make_unique<PopupMenuHost>();
    // The notifier must exist before the refresh, preview, watch and hashing handlers below call
    // it.
    wireNotifier();

    CoverWallControls controls;
    controls.libraryWall = window.libraryWall();
    controls.searchWall = window.searchWall();
    controls.countLabel = window.control<QLabel>("标签_项目数量");
    controls.sortButton = window.control<QToolButton>("超级按钮_排序");
    controls.searchBox = window.control<QLineEdit>("编辑框_搜索");
    controls.searchButton = window.control<QLabel>("搜索按钮");
    controls.clearButton = window.control<QLabel>("清空按钮");
    CoverWallHooks wallHooks;
    auto *scanBox = window.control<QCheckBox>("选择框_从视频目录扫描");
    // A missing checkbox counts as unchecked.
    wallHooks.scanTitleFolders = [scanBox] { return scanBox && scanBox->isChecked(); };
    // The tile's play icon: the wall has set the external-once flag.
    wallHooks.play = [this](const std::string &key, int index) {
        // The tile is played from the search wall only when that wall is the one on show;
        // otherwise it is played from the library wall.
        const PlayWall wall = m_wall->wallInUse() == m_window->searchWall() ? PlayWall::Search
                                                                            : PlayWall::Library;
        m_player->playTile(key, wall, index, m_playback.externalOnce);
    };
    // the tree is made after the wall
    wallHooks.marksChanged = [this] {
        if (m_tree)
            m_tree->refreshCounts();
    };
    wallHooks.openDetail = [this](const std::string &, int index) { m_detail->openDetail(index); };
    wallHooks.itemMenu = [this](const std::string &, int index, const QPoint &at) {
        m_detail->openItemMenu(index, at);
    };
    wallHooks.selectionMenu = [this](const QPoint &at) { bulkMenu(at); };
    wallHooks.selectionAction = [this](const QString &a, const QPoint &at) { bulkAction(a, at); };
    // From this point the wall runs its own searches, sort button and menus; the controls struct
    // only tells it which widgets to use.
    m_wall = std::make_unique<CoverWall>(controls, m_browse, m_appearance, m_refreshState,
                                         m_playback, db, *m_pictures, shell, wallHooks,
                                         m_menus.get());

    // The refresher gets the taskbar, so a refresh's progress bar is drawn there; other work skips
    // the taskbar while it animates.
    m_refresher = std::make_unique<RefreshController>(db, m_refreshState, shell, m_taskbar.get());
    // a finished refresh's last text is read in a few seconds; then it goes
    QObject::connect(m_refresher.get(), &RefreshController::finished, m_window.get(),
                     [this](RefreshMode, const RefreshOutcome &outcome) {
                         // After 6000 ms the caption goes back to the bare title. The notification
                         // carries the last line, plus the failure on a second line when there is
                         // one.
                         m_window->caption()->fadeTitleAfter(6000, vesk::titleText(QString()));
                         QString text = QString::fromStdString(outcome.lastText);
                         if (!outcome.failure.empty())
                             text += QLatin1Char('\n') + QString::fromStdString(outcome.failure);
                         // The library named is the one on show when the refresh finishes.
                         m_notifier->workEnded(WorkKind::Refresh,
                                               QString::fromStdString(m_browse.library), text);
                     });

    // Slides the panel shut only when it is open, so calling it again does nothing.
    auto closeSidePanel = [this] {
        if (m_window->sidePanel()->isOpen())
            m_window->sidePanel()->slide(false);
    };
    // These closures are shared by the refresh menu, editor, tree, detail and window hooks, so
    // every caller shows the library and rebuilds the tree the same way.
    auto showLibrary = [this] { m_wall->showLibrary(); };
    auto rebuildTree = [this] { m_tree->buildTree(); };

    m_everything = std::make_unique<EverythingOption>(
        window.control<QCheckBox>("选择框_调用Everyting"),
        window.control<QLineEdit>("编辑框_调用Everyting"), shell);

    RefreshMenuHooks refreshHooks;
    refreshHooks.showCurrentLibrary = showLibrary;
    refreshHooks.rebuildTree = rebuildTree;
    refreshHooks.fileSearch = [this] { return m_everything->fileSearch(); };
    refreshHooks.extraEntries = [this] { return bulkRefreshEntries(); };
    // Extra entries chosen in the refresh menu go to the bulk actions with no menu position.
    refreshHooks.chooseExtra = [this](const QString &e) { bulkAction(e, {}); };
    m_refreshMenu = std::make_unique<RefreshMenu>(window, m_browse, m_appearance, m_refreshState, db, shell, *m_refresher,
                                                  *m_menus, window.hints(), refreshHooks);

    LibraryEditorHooks editorHooks;
    editorHooks.showCurrentLibrary = showLibrary;
    editorHooks.rebuildTree = rebuildTree;
    editorHooks.closeSidePanel = closeSidePanel;
    // Built after the refresh menu, which it takes by reference.
    m_editor = std::make_unique<LibraryEditor>(window, m_browse, m_appearance, m_refreshState,
                                               m_windowState, db, shell, *m_refreshMenu,
                                               window.hints(), editorHooks);

    m_pictureList = std::make_unique<PictureDirectoryPage>(window, m_pictureDirs, m_appearance,
                                                           m_refreshState, *m_pictures,
                                                           *m_settings, shell, window.hints());

    StatisticsViewHooks statisticsHooks;
    // Fills the search box (when found) so the box shows what was searched, runs the search, and
    // turns to the cover page.
    statisticsHooks.search = [this](const std::string &text) {
        if (auto *box = m_window->control<QLineEdit>("编辑框_搜索"))
            box->setText(QString::fromStdString(text));
        m_wall->runSearch(text);
        m_window->showPage(MainPage::Covers);
    };
    m_statistics = std::make_unique<StatisticsView>(window.fileWall(), m_browse, m_appearance,
                                                    m_refreshState, m_statsState, db, *m_pictures,
                                                    shell, statisticsHooks);

    // The extraction's worker reports here; the taskbar and the stop button
    // belong to the UI thread. A refresh's running bar keeps the taskbar.
    PreviewHooks previewHooks;
    // Called on the extraction's worker thread. invokeMethod with the window as context queues the
    // lambda onto the UI thread. While a refresh animates the taskbar, progress such as 3 of 10 is
    // dropped, not drawn over it.
    previewHooks.progress = [this](int done, int total) {
        QMetaObject::invokeMethod(m_window.get(), [this, done, total] {
            if (m_taskbar->isAnimating())
                return;
            m_taskbar->setProgressState(ProgressState::Normal);
            m_taskbar->setProgressValue(done, total);
        });
    };
    auto *stopPreviews = window.control<QPushButton>("按钮_停止生成预览图");
    // Runs on the UI thread too. The taskbar is cleared only when no refresh owns it, and the stop
    // button is greyed out.
    previewHooks.finished = [this, stopPreviews] {
        QMetaObject::invokeMethod(m_window.get(), [this, stopPreviews] {
            if (!m_taskbar->isAnimating())
                m_taskbar->setProgressState(ProgressState::None);
            if (stopPreviews)
                stopPreviews->setEnabled(false);
            // the extraction's last title line says how it ended
            // (the caption's "VESK - " left out)
            QString ending = m_window->titleText();
            // titleText is given a single space and that space is chopped, leaving only the prefix
            // the caption puts before any title; an ending that begins with it loses it.
            const QString caption = vesk::titleText(QStringLiteral(" ")).chopped(1);
            if (ending.startsWith(caption))
                ending.remove(0, caption.size());
            m_notifier->workEnded(WorkKind::Previews, QString(), ending);
        });
    };
    m_previews = std::make_unique<PreviewController>(shell, PreviewOptions{}, previewHooks);
    QObject::connect(window.control<QPushButton>("按钮_生成预览图"), &QPushButton::clicked, &window,
                     [this] { startPreviewExtraction(); });
    // Without the stop button an extraction can't be stopped from the page; the rest still works.
    if (stopPreviews)
        QObject::connect(stopPreviews, &QPushButton::clicked, &window,
                         [this] { m_previews->stop(); });

    // Before the tree: the tree's duplicateCount hook reads m_duplicateGroups, which
    // wireDuplicates starts filling.
    wireDuplicates();
    NavigationTreeHooks treeHooks;
    treeHooks.showDuplicates = [this] {
        m_window->showPage(MainPage::Duplicates);
        // A reload is started only when none is already running.
        if (!m_duplicates->isLoading())
            m_duplicates->reload();
    };
    treeHooks.duplicateCount = [this] { return m_duplicateGroups; };
    treeHooks.fillStatistics = [this](int type) { m_statistics->show(type); };
    treeHooks.showCurrentLibrary = showLibrary;
    // The marked view is loaded first, then the wall is built from it.
    treeHooks.showMarkedView = [this](MarkView v) {
        m_wall->loadMarkedView(v);
        m_wall->buildWall();
    };
    treeHooks.clearSearch = [this] { m_wall->clearSearch(); };
    treeHooks.closeSidePanel = closeSidePanel;
    treeHooks.showPage = [this](MainPage p) { m_window->showPage(p); };
    treeHooks.showPictureDirectories = [this] { m_pictureList->rebuildPage(); };
    treeHooks.deleteLibrary = [this](const std::string &n) { m_editor->deleteLibrary(n); };
    treeHooks.resetLibrary = [this](const std::string &n) { m_editor->resetLibrary(n); };
    treeHooks.settleLibrary = [this] { m_editor->settleCurrentLibrary(true); };
    treeHooks.closePlayer = [this] { m_player->closePlayer(); };
    treeHooks.playFolder = [this](const std::string &folder) { m_player->folderPlay(folder); };
    m_tree = std::make_unique<NavigationTree>(window, m_browse, m_appearance, m_refreshState,
                                              m_statsState, m_windowState, db, shell, *m_menus, treeHooks);

    // The library follows its folders: the walls and the tree's count in place.
    WatchControllerHooks watchHooks;
    // A change the watch has applied to the catalogue updates the walls in place (removed and
    // reread folders) and only that library's count in the tree.
    watchHooks.follow = [this](const std::string &library, const std::vector<std::string> &removed,
                               const std::vector<std::string> &reread) {
        m_wall->followCatalogue(library, removed, reread);
        m_tree->updateTitleCount(library);
    };
    watchHooks.reported = [this](const std::string &library,
                                 const std::vector<std::string> &imported,
                                 const std::vector<std::string> &removed) {
        m_notifier->titlesChanged(QString::fromStdString(library), imported, removed);
    };
    m_watch = std::make_unique<WatchController>(window, m_refreshState, db, watchHooks);
    // A refresh may follow a library's new folders: watch them anew.
    QObject::connect(m_refresher.get(), &RefreshController::finished, m_watch.get(),
                     [this] { m_watch->restart(); });

    DetailHooks detailHooks;
    detailHooks.showWall = [this] { m_window->showPage(MainPage::Covers); };
    detailHooks.showDetailPage = [this] { m_window->showPage(MainPage::Detail); };
    auto *searchBox = window.control<QLineEdit>("编辑框_搜索");
    // The same steps as the statistics search, but with a QString and the box found once here.
    detailHooks.searchFor = [this, searchBox](const QString &text) {
        if (searchBox)
            searchBox->setText(text);
        m_wall->runSearch(text.toStdString());
        m_window->showPage(MainPage::Covers);
    };
    // The detail page and the wall read the same checkbox for where titles are scanned.
    detailHooks.scanTitleFolders = wallHooks.scanTitleFolders;
    detailHooks.startWindowMove = [this](const QPoint &at) { m_window->startWindowMove(at); };
    // After tiles are removed, the library's title count and the mark counts in the tree are
    // updated as well.
    detailHooks.removeTiles = [this](const TitleRemoval &removal) {
        m_wall->removeTiles(removal);
        m_tree->updateTitleCount(m_browse.library);
        m_tree->refreshCounts();
    };
    // the play controller reads the title's files from DetailState::partsList
    detailHooks.playTitle = [this](bool defaultApplication) {
        m_player->detailPlay(defaultApplication ? DetailPlayKind::DefaultApp
                                                : DetailPlayKind::Embedded);
    };
    detailHooks.playPart = [this](int part) { m_player->partPlay(part); };
    // Keeps the scroll position across the reload. The value is read first, and doItemsLayout lays
    // the items out at once. Without that, setValue would be clamped to the scroll range left over
    // from before the reload.
    detailHooks.afterTitleRefresh = [this, rebuildTree] {
        // back from the detail page, the wall stands where it was left
        WallView *wall = m_wall->wallInUse();
        const int at = wall ? wall->verticalScrollBar()->value() : 0;
        m_wall->showLibrary();
        rebuildTree();
        if (wall) {
            wall->doItemsLayout();
            wall->verticalScrollBar()->setValue(at);
        }
    };
    m_detail = std::make_unique<DetailController>(
        *window.page(MainPage::Detail), window.backdrop(), m_browse, m_detailState, m_appearance,
        m_refreshState, db, *m_pictures, shell, window.hints(), *m_menus, detailHooks);

    // List-play choices go straight to the player. Any other menu is offered to bulk, wall, tree,
    // refresh menu and detail in turn, and || stops at the first one that returns true. A menu no
    // part claims is dropped.
    m_menus->setDispatcher([this](const QString &menu, const QString &entry) {
        if (menu == QStringLiteral("列表播放")) {
            m_player->listChoice(entry.toStdString());
            return;
        }
        (m_bulk && m_bulk->dispatchMenu(menu, entry)) || m_wall->dispatchMenu(menu, entry) ||
            m_tree->dispatchMenu(menu, entry) ||
            m_refreshMenu->dispatchMenu(menu, entry) || m_detail->dispatchMenu(menu, entry);
    });
    // The play controller is made only here; the hooks above that call m_player run after start,
    // by which time it exists.
    wirePlayback();
    wireContinueWatching();
    wireBulk();

    MainWindowHooks &h = window.hooks();
    h.rebuildTree = rebuildTree;
    h.showCurrentLibrary = showLibrary;
    // Shared by the window hook and the controller: the wall, the statistics and the detail page
    // redraw together when the look changes.
    auto redrawWalls = [this] {
        m_wall->redraw();
        m_statistics->redraw();
        m_detail->restyle();
    };
    h.redrawWall = redrawWalls;
    h.detailLayout = [this] { m_detail->layoutPage(); };
    h.clearSearch = [this] { m_wall->clearSearch(); };
    h.openLibraryEditor = [this] { m_editor->toggleEdit(); };
    h.refreshMenu = [this](const QPoint &at) { m_refreshMenu->openMenu(at); };
    // 超级按钮_排序 is answered by the wall itself (it owns the button's caption
    // and icon); a second answer here would open the menu, or refuse, twice
    h.loadPictureDirectories = [this] { m_pictureList->loadAtStart(); };

    m_controller->redrawWall = redrawWalls;
    // The controller's restyle leaves the wall out and redraws only the statistics and detail
    // page.
    m_controller->restyle = [this] {
        m_statistics->redraw();
        m_detail->restyle();
    };
    m_controller->rebuildTree = rebuildTree;
    m_controller->updateSortButton = [this] { m_wall->showSortState(); };
}

// The play controller and the player page's behaviour, and every play entry
// of the cover page. The detail page's hooks call m_player->detailPlay / partPlay.
void Application::wirePlayback()
{
    // The player window and play controller point at each other: the window is built first, then
    // the controller with it, then setController closes the loop. wireMediaSession needs m_player,
    // so it runs after both.
    MainWindow &window = *m_window;
    PlayerWindowHooks hooks;
    hooks.layout = [this] { m_window->layoutPlayer(); };
    hooks.maximiseToggle = [this] { m_window->maximiseToggle(); };
    hooks.showPage = [this](MainPage page) { m_window->showPage(page); };
    hooks.startWindowMove = [this](const QPoint &at) { m_window->startWindowMove(at); };
    // Redraws every caption tool button that has a nonzero veskIcon property in the new ink
    // colour. Buttons without the property, or with 0, keep their icons.
    hooks.frameLook = [this](bool playing) {
        // While a video plays the caption strip is dark with white title and
        // buttons in both skins; afterwards it takes the skin's look again.
        CaptionBar *caption = m_window->caption();
        caption->setStyleSheet(playing
                                   ? QStringLiteral("QFrame#窗口EX1 { background: #000000; }"
                                                    " QLabel#captionTitle { color: #FFFFFF; }")
                                   : QString());
        const QColor ink = playing ? QColor(Qt::white) : skinColours(m_appearance.skin).text;
        for (QToolButton *b : caption->findChildren<QToolButton *>()) {
            const QVariant kind = b->property("veskIcon");
            if (kind.isValid() && kind.toInt() != 0)
                b->setIcon(makeIcon(static_cast<IconKind>(kind.toInt()), ink));
        }
    };
    // An index outside the model leaves the tiles as they are. The tree's counts are refreshed
    // either way.
    hooks.markTileWatched = [this](PlayWall wall, int index) {
        CoverModel &model =
            wall == PlayWall::Search ? m_wall->searchModel() : m_wall->libraryModel();
        if (index >= 0 && index < model.rowCount())
            model.setWatchedMarks(index, true);
        m_tree->refreshCounts();
    };
    // Each entry becomes a menu item without an icon. The menu is named 列表播放, which the dispatcher
    // routes to listChoice. It opens 120 px left of the cursor and 10 px below it.
    hooks.showListPlayMenu = [this](const std::vector<std::string> &entries) {
        std::vector<PopupEntry> items;
        for (const std::string &entry : entries)
            items.push_back({QString::fromStdString(entry), {}});
        // 200 wide, so only the name before the blanks shows.
        m_menus->open(QStringLiteral("列表播放"), std::move(items),
                      QCursor::pos() + QPoint(-120, 10), popupMenuStyle(m_appearance.skin, 200));
    };
    m_playerWindow = std::make_unique<PlayerWindow>(window, m_playback, m_windowState, window,
                                                    window.hints(), m_taskbar.get(), hooks);
    m_player = std::make_unique<PlayController>(*m_catalogue, window, *m_playerWindow, m_playback,
                                                m_browse, m_detailState, m_windowState,
                                                PlayController::Outputs{});
    m_playerWindow->setController(m_player.get());
    // Needs m_player->player(), so it runs after the controller exists.
    wireMediaSession();

    MainWindowHooks &h = window.hooks();
    h.leavePlayer = [this] { m_player->closePlayer(); };
    h.leaveFillMode = [this] { m_playerWindow->toggleFill(); };

    // The header buttons: left plays here, right in the external player.
    auto header = [this, &window](const char *name, const char *hint, auto play) {
        auto *button = window.control<QToolButton>(name);
        if (!button)
            return;
        button->setToolTip(QString());
        window.hints()->attach(button, QString::fromUtf8(hint));
        button->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(button, &QToolButton::clicked, &window, [play] { play(false); });
        QObject::connect(button, &QWidget::customContextMenuRequested, &window,
                         [play](const QPoint &) { play(true); });
    };
    header("超级按钮_全部播放", "播放媒体库内全部视频",
           [this](bool external) { m_player->playAll(external); });
    header("超级按钮_随机播放", "随机播放媒体库内视频",
           [this](bool external) { m_player->playRandom(external); });
}

// lookup gets the path of the file playing and returns an empty Track when the folder has no
// detail view in the library on show. Empty actor names from splitTags are left out.
void Application::wireMediaSession()
{
    auto *scanBox = m_window->control<QCheckBox>("选择框_从视频目录扫描");
    // The title of the file's folder in the library on show: its name, its
    // actors and its poster (from the picture directories too when the
    // detail page would take them from there).
    auto lookup = [this, scanBox](const std::string &path) {
        MediaSession::Track track;
        const auto view = loadDetailView(*m_catalogue, m_browse.library, folderOfPath(path),
                                         *m_pictures, scanBox && scanBox->isChecked());
        if (!view)
            return track;
        track.title = QString::fromStdString(view->record.title);
        for (const std::string &actor : splitTags(view->record.actors))
            if (!actor.empty())
                track.artists << QString::fromStdString(actor);
        if (view->files.poster)
            track.poster = *view->files.poster;
        return track;
    };
    m_media = std::make_unique<MediaSession>(m_player->player(), lookup);
    // The media session is published on the session bus, where other programs can raise, quit or
    // control playback through it.
    publishMpris(*m_media, QDBusConnection::sessionBus());
    m_inhibitor = std::make_unique<IdleInhibitor>(QDBusConnection::sessionBus(),
                                                  IdleInhibitor::backendForThisProcess(),
                                                  QStringLiteral("VESK"),
                                                  QStringLiteral("正在播放视频"));
    // The idle inhibitor is held only while the session reports playing; releaseForExit also
    // releases it at exit.
    m_media->inhibitIdleWhilePlaying(*m_inhibitor);
    QObject::connect(m_media.get(), &MediaSession::raiseRequested, m_window.get(),
                     [this] { m_window->restoreFromTray(); });
    QObject::connect(m_media.get(), &MediaSession::quitRequested, m_window.get(),
                     [this] { shutdown(); });
}

// keys and label are used without null checks, so both controls must exist. hotkeyId is
// registeredIndex + 1: index 2 gives 3, and -1 (nothing registered) gives 0.
void Application::wireHotkey()
{
    MainWindow &window = *m_window;
    auto *keys = window.control<QComboBox>("下拉框_热键");
    auto *label = window.control<QLabel>("标签_呼出快捷键");
    if (!m_hotkey->isAvailable())
        window.showHotkeyMissingNote();
    m_controller->registerHotkey = [this, keys, label] {
        if (!m_hotkey->registerKey(keys->currentIndex()))
            label->setText(QStringLiteral("热键注册失败"));
        m_windowState.hotkeyId = m_hotkey->registeredIndex() + 1;
    };
    // When the registration is pending, the label is left alone. registrationChanged writes it
    // once the answer comes.
    QObject::connect(keys, &QComboBox::currentIndexChanged, &window, [this, label](int i) {
        const bool ok = m_hotkey->registerKey(i);
        // The portal answers later (the desktop may ask the person first).
        if (!ok || !m_hotkey->isPending())
            label->setText(ok ? QStringLiteral("热键注册成功") : QStringLiteral("热键注册失败"));
        m_windowState.hotkeyId = m_hotkey->registeredIndex() + 1;
    });
    QObject::connect(m_hotkey.get(), &GlobalHotkey::registrationChanged, &window, [this, label] {
        const bool ok = m_hotkey->registeredIndex() >= 0;
        label->setText(ok ? QStringLiteral("热键注册成功") : QStringLiteral("热键注册失败"));
        m_windowState.hotkeyId = m_hotkey->registeredIndex() + 1;
        if (!m_hotkey->isAvailable())
            m_window->showHotkeyMissingNote();
        else if (ok && !m_hotkey->grantedTrigger().isEmpty())
            m_window->showHotkeyTrigger(m_hotkey->grantedTrigger());
    });
    // The hotkey toggles the window: a visible, unminimised window is hidden, and any other state
    // is restored.
    QObject::connect(m_hotkey.get(), &GlobalHotkey::activated, &window, [this] {
        if (m_window->isVisible() && !m_window->isMinimized())
            m_window->hide(); // the player surfaces are children and go with it
        else
            m_window->restoreFromTray();
    });
}

// The notifier shows a desktop notice only when the box is ticked and the window is hidden or
// minimised.
void Application::wireNotifier()
{
    m_notifier = std::make_unique<DesktopNotifier>(QDBusConnection::sessionBus(),
                                                   DesktopNotifier::backendForThisProcess(),
                                                   QString::fromLatin1(kApplicationId));
    auto *box = m_window->control<QCheckBox>("选择框_后台完成时通知");
    // Out of sight: hidden in the tray or minimised. A window in view says
    // for itself that the work ended.
    m_notifier->setWanted([this, box] {
        return box && box->isChecked() && (!m_window->isVisible() || m_window->isMinimized());
    });
    // Clicking a notice brings the window back. When the notice names a library other than the one
    // on show, it is chosen in the combo box by its UTF-8 data. A name not in the box leaves the
    // library unchanged, but the cover page is still shown.
    QObject::connect(m_notifier.get(), &DesktopNotifier::activated, m_window.get(),
                     [this](const QString &library) {
                         m_window->restoreFromTray();
                         const QByteArray name = library.toUtf8();
                         auto *libraries = m_window->control<QComboBox>("下拉框_文件下拉框");
                         if (library.isEmpty() || !libraries ||
                             name.toStdString() == m_browse.library)
                             return;
                         // as choosing it in the box does (refused during a refresh)
                         const int index = libraries->findData(name);
                         if (index >= 0)
                             libraries->setCurrentIndex(index);
                         m_window->showPage(MainPage::Covers);
                     });
}

// 选择框_开机启动: set from the entry at start, written and read back on a press.
void Application::wireAutostart()
{
    // The box must exist. syncAutostart sets it from Autostart::exists(), with the blocker keeping
    // that change from emitting the box's signals.
    auto *box = m_window->control<QCheckBox>("选择框_开机启动");
    m_controller->syncAutostart = [box] {
        const QSignalBlocker hold(box);
        box->setChecked(Autostart::exists());
    };
    QObject::connect(box, &QCheckBox::clicked, m_window.get(), [this, box](bool checked) {
        // The box takes the checked state the change reports, so when the change does not take,
        // the tick goes back, and a popup gives the message.
        const AutostartChange change = m_autostart->apply(checked);
        box->setChecked(change.checked);
        m_window->popup(change.message.toStdString(), change.title.toStdString());
    });
}

// Sets Chinese (China) as the default locale even when no translation loads. The translator is
// parented to qApp and is deleted again when qtbase's file is not found, in which case the
// function returns false.
bool loadQtTranslations()
{
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    QLocale::setDefault(chinese);
    auto *qt = new QTranslator(qApp);
    if (!qt->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"),
                  QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete qt;
        return false;
    }
    QCoreApplication::installTranslator(qt);
    return true;
}

// The duplicates page, found once at start so the tree shows its count.
void Application::wireDuplicates()
{
    // Builds the duplicates page inside its page widget and loads it at once, so its group count
    // reaches the tree at start. The page is parented to that widget, which owns it, so
    // m_duplicates is a plain pointer.
    DuplicatesPageHooks hooks;
    hooks.busy = [this] { return m_refreshState.refreshRunning.load(); };
    hooks.popup = [this](const QString &message, const QString &title) {
        m_window->popup(message.toStdString(), title.toStdString());
    };
    hooks.play = [this](const std::string &file) { m_player->openInPlayer(file, false); };
    // A total of 0 clears the taskbar. A positive total such as 5 of 20 draws progress, unless a
    // refresh's animation holds the taskbar.
    hooks.taskbar = [this](int done, int total) {
        if (m_taskbar->isAnimating())
            return;
        m_taskbar->setProgressState(total > 0 ? ProgressState::Normal : ProgressState::None);
        if (total > 0)
            m_taskbar->setProgressValue(done, total);
    };
    // After rows are removed, the wall's view is loaded again, the wall rebuilt, and the tree
    // rebuilt.
    hooks.rowsRemoved = [this] {
        m_wall->loadView();
        m_wall->buildWall();
        m_tree->buildTree();
    };
    QWidget *page = m_window->page(MainPage::Duplicates);
    auto *fill = new QVBoxLayout(page);
    fill->setContentsMargins(0, 0, 0, 0);
    m_duplicates = new DuplicatesPage(page, cataloguePath(), *m_catalogue, hooks);
    fill->addWidget(m_duplicates);
    QObject::connect(m_duplicates, &DuplicatesPage::groupCountChanged, m_window.get(),
                     [this](int groups) {
                         // Stored first, so the tree's duplicateCount hook reads it once the tree
                         // exists. It is passed on directly only when m_tree is already built.
                         m_duplicateGroups = groups;
                         if (m_tree)
                             m_tree->setDuplicateCount(groups);
                     });
    // A hashing run that ends while the window is out of sight says so on
    // the desktop.
    QObject::connect(m_duplicates, &DuplicatesPage::hashingFinished, m_window.get(),
                     [this](int made, bool stopped) {
                         if (m_notifier)
                             m_notifier->workEnded(
                                 WorkKind::Hashing, QString(),
                                 stopped ? QStringLiteral("已停止,下次从停下处继续")
                                         : QStringLiteral("画面指纹已完成,新计算%1个").arg(made));
                     });
    m_duplicates->reload();
}

// Refused when a refresh or an extraction is already running. A cancelled picker (empty string) or
// a folder that doesn't exist ends it quietly. encodeName turns the chosen folder into the local
// file-name bytes. The stop button is enabled only when start() accepted the job.
void Application::startPreviewExtraction()
{
    if (m_refresher->refuseWhileRunning() || m_previews->refuseWhileRunning())
        return;
    const QString folder = pickFolder(
        m_window.get(), QStringLiteral("图片路径"), QString::fromStdString(runDirectory()));
    if (folder.isEmpty())
        return;
    const std::string path = QFile::encodeName(folder).toStdString();
    if (!folderExists(path))
        return;
    const auto *missingOnly = m_window->control<QCheckBox>("选择框_只截取缺少的预览图");
    if (m_previews->start(path, missingOnly && missingOnly->isChecked())) {
        if (auto *stop = m_window->control<QPushButton>("按钮_停止生成预览图"))
            stop->setEnabled(true);
    }
}

// Sets m_shutDown before anything else, so a second shutdown or restart returns at once. The
// inhibitor, the video's position, the settings, the hotkey, the single-instance hold and the tray
// are released in that order. then runs directly after a good save. After a failed save it runs
// when the warning box closes.
void Application::releaseForExit(std::function<void()> then)
{
    m_shutDown = true;
    if (m_inhibitor)
        m_inhibitor->releaseNow();
    // where the open video stands, as closing the player would keep it
    if (m_player)
        m_player->recordPosition();
    const bool saved = m_controller->saveAll();
    m_hotkey->unregisterKey();
    m_instance.release();
    m_tray->remove();
    if (saved) {
        then();
        return;
    }
    // The old settings file is still whole; the user learns that this run's
    // changes are not in it before the program goes.
    showMessageBox(nullptr, m_settings->saveFailure(), std::move(then));
}

// A second call does nothing. The event loop is left only after releaseForExit has saved, or after
// the user has closed the save-failure box.
void Application::shutdown()
{
    if (m_shutDown)
        return;
    // A running refresh is cut off by the process end; its savepoint was never
    // released, so the catalogue keeps the rows it had.
    releaseForExit([] { QApplication::quit(); });
}

// The new instance starts inside then, so the single-instance hold is already released when it
// runs, and this process quits right after.
void Application::restart()
{
    if (m_shutDown)
        return;
    releaseForExit([] {
        startNewInstance();
        QApplication::quit();
    });
}

} // namespace vesk::ui
