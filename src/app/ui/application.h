#pragma once
// The composition root: builds every service and window part, decides their
// threads, hands each what it needs, and runs the start-up and shutdown
// sequences in their order. One instance lives in main().

#include "core/state.h"

#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace vesk {
class Autostart;
class CatalogueDb;
class DesktopNotifier;
class GlobalHotkey;
class IdleInhibitor;
class MediaSession;
class PictureDirectories;
class PreviewController;
class PlayController;
class RefreshController;
class SettingsFile;
class SingleInstance;
class TaskbarProgress;
class TerminationSignals;
class TrayIcon;
} // namespace vesk

namespace vesk::ui {
class CoverWall;
class DetailController;
class DuplicatesPage;
class EverythingOption;
class LibraryEditor;
class MainWindow;
class NavigationTree;
class PictureDirectoryPage;
class PlayerWindow;
class PopupMenuHost;
class RefreshMenu;
class SearchBoxMenu;
class SettingsController;
class StatisticsView;
class WatchController;
class BulkController;

// Loads Qt's own translations for the program's language (Chinese): the
// standard buttons, the folder picker, the edit boxes' context menus. False
// when the translation files are not installed; the texts stay English.
bool loadQtTranslations();

class Application {
public:
    // instance: the claimed single-instance marker, released at shutdown.
    explicit Application(SingleInstance &instance);
    ~Application();
    Application(const Application &) = delete;
    Application &operator=(const Application &) = delete;

    // Start-up steps 2 to 17; the window shows at the end. False when the data
    // folder cannot be made or written: a message box says so instead, and
    // closing it ends the event loop with code 1.
    bool start();
    // Save, release the instance name, remove the tray icon, quit the loop.
    void shutdown();
    // Save, release, start a new copy of the program, quit.
    void restart();

    MainWindow &window() { return *m_window; }
    // Desktop notifications for work that ends while the window is out of
    // sight; long work of any part reports its end here (workEnded).
    DesktopNotifier &notifier() { return *m_notifier; }
    // True while a refresh worker runs.
    [[nodiscard]] bool workersRunning() const { return m_refreshState.refreshRunning.load(); }

private:
    void wireParts();
    // The selection bar, the selection's menu and bulk edits with their undo.
    void wireBulk(); // application_bulk.cpp
    void bulkMenu(const QPoint &at);
    void bulkAction(const QString &action, const QPoint &at);
    std::vector<QString> bulkRefreshEntries() const;
    void wireHotkey();
    void wireAutostart();
    // The desktop notifications: when they are wanted, and a click on one.
    void wireNotifier();
    void wirePlayback();
    // MPRIS on the session bus and the idle inhibition, over the player.
    void wireMediaSession();
    // Resuming, the continue-watching view and saved searches
    // (application_resume.cpp).
    void wireContinueWatching();
    void showContinueWatching();
    // Saves and lets go; then() runs at once, or after the message box that
    // says the settings could not be saved.
    void releaseForExit(std::function<void()> then);
    // A warning box (objectName 消息框_错误) that does not block; closed() runs
    // when the user closes it.
    void showMessageBox(QWidget *parent, const std::string &text, std::function<void()> closed);
    // A scripted run for tests on a display that takes no outside input
    // (application_testdrive.cpp); nothing unless VESK_TEST_DRIVE is set.
    void startTestDrive();
    void runTestDriveStep(std::shared_ptr<QStringList> steps);
    // 按钮_生成预览图: refusals, the folder picker, then the extraction worker.
    void startPreviewExtraction();
    void wireDuplicates();

    SingleInstance &m_instance;
    // The state records, one per concern; each part gets the ones it uses.
    BrowseState m_browse;
    AppearanceState m_appearance;
    PictureDirState m_pictureDirs;
    RefreshState m_refreshState;
    DetailState m_detailState;
    PlaybackState m_playback;
    StatisticsState m_statsState;
    WindowState m_windowState;
    // Declared before the parts that use them, so they outlive those parts.
    std::unique_ptr<CatalogueDb> m_catalogue;
    std::unique_ptr<PictureDirectories> m_pictures;
    std::unique_ptr<SettingsFile> m_settings;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<TrayIcon> m_tray;
    std::unique_ptr<TerminationSignals> m_termination;
    std::unique_ptr<TaskbarProgress> m_taskbar;
    std::unique_ptr<GlobalHotkey> m_hotkey;
    std::unique_ptr<DesktopNotifier> m_notifier;
    std::unique_ptr<Autostart> m_autostart;
    std::unique_ptr<SettingsController> m_controller;
    std::unique_ptr<PopupMenuHost> m_menus;
    std::unique_ptr<CoverWall> m_wall;
    std::unique_ptr<RefreshController> m_refresher;
    std::unique_ptr<EverythingOption> m_everything;
    std::unique_ptr<RefreshMenu> m_refreshMenu;
    std::unique_ptr<LibraryEditor> m_editor;
    std::unique_ptr<PictureDirectoryPage> m_pictureList;
    std::unique_ptr<NavigationTree> m_tree;
    std::unique_ptr<StatisticsView> m_statistics;
    DuplicatesPage *m_duplicates = nullptr; // owned by its page
    int m_duplicateGroups = -1;
    std::unique_ptr<PreviewController> m_previews;
    std::unique_ptr<PlayerWindow> m_playerWindow;
    std::unique_ptr<PlayController> m_player;
    // The desktop's view of the player (MPRIS) and the idle inhibition it
    // drives; gone before the player they describe.
    std::unique_ptr<IdleInhibitor> m_inhibitor;
    std::unique_ptr<MediaSession> m_media;
    std::unique_ptr<DetailController> m_detail;
    std::unique_ptr<SearchBoxMenu> m_searchMenu;
    // The folder watcher's window side; gone first, its thread with it.
    std::unique_ptr<WatchController> m_watch;
    // Bulk edits; gone first, its worker stopped and joined with it.
    std::unique_ptr<BulkController> m_bulk;
    bool m_shutDown = false;
};

} // namespace vesk::ui
