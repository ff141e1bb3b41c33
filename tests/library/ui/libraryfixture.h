/*
 * Builds the wall, refresh menu, editor, picture page and navigation tree over one shared States
 * and one CatalogueDb. The parts reach each other only through hook lambdas that capture the
 * fixture. Test answers for the folder picker, the overwrite question and external program starts
 * sit in plain fields that the tests set. Construction order matters: the editor takes the refresh
 * menu, so the menu is built first, while the tree is built last even though earlier hooks call
 * tree->buildTree. No hook may therefore run before the constructor ends.
 */
#pragma once
// The real main window with the library parts wired as the program wires
// them, over a real catalogue in a temporary VESK_HOME. Shared by the
// library and the navigation-tree widget tests.

#include "support/states.h"
#include "core/datafolder.h"
#include "core/shell.h"
#include "app/ui/mainwindow.h"
#include "desktop/ui/sidepanel.h"
#include "browse/ui/coverwall.h"
#include "browse/ui/navigationtree.h"
#include "widgets/popupmenu.h"
#include "library/picturedirectories.h"
#include "library/ui/libraryeditor.h"
#include "library/ui/picturedirectorypage.h"
#include "scan/refreshcontroller.h"
#include "scan/ui/refreshmenu.h"
#include "storage/catalogueschema.h"
#include "storage/settingsfile.h"
#include "support/testhome.h"
#include "support/waitfor.h"
#include "tools/ui/everythingoption.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace vesk::test
{

// Records popups and titles; the refresh worker sets titles from its thread.
struct RecordingShell : Shell {
    // Guards popups and title, which both the worker thread and the test thread write.
    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> popups; // title, message
    std::string title;
    void setTitle(const std::string &text) override
    {
        std::lock_guard lock(mutex);
        title = text;
    }
    // Shell passes the message first, but each pair is stored as title then message, and count
    // matches in that order.
    void popup(const std::string &message, const std::string &t) override
    {
        std::lock_guard lock(mutex);
        popups.emplace_back(t, message);
    }
    // Counts the popups that have exactly this title and message, repeats included.
    int count(const std::string &t, const std::string &message)
    {
        std::lock_guard lock(mutex);
        return static_cast<int>(
            std::count(popups.begin(), popups.end(), std::make_pair(t, message)));
    }
};

// Turns UTF-8 literals into QString, so Chinese text compares with widget text.
inline QString u(const char *s)
{
    return QString::fromUtf8(s);
}

// A title folder: one video and a small .nfo with a code.
inline void writeTitle(const std::filesystem::path &folder, const std::string &code)
{
    writeFile(folder / (code + ".mp4"), "not really a video");
    writeFile(folder / (code + ".nfo"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<movie><title>" + code +
                  "</title><num>" + code + "</num></movie>\n");
}

struct LibraryFixture {
    TestHome home;
    test::States state;
    RecordingShell shell;
    CatalogueDb db;
    std::unique_ptr<SettingsFile> settings;
    std::unique_ptr<PictureDirectories> pictures;
    std::unique_ptr<ui::MainWindow> window;
    std::unique_ptr<ui::PopupMenuHost> menus;
    std::unique_ptr<ui::EverythingOption> everything;
    std::unique_ptr<ui::CoverWall> wall;
    std::unique_ptr<RefreshController> controller;
    std::unique_ptr<ui::RefreshMenu> refresh;
    std::unique_ptr<ui::LibraryEditor> editor;
    std::unique_ptr<ui::PictureDirectoryPage> page;
    std::unique_ptr<ui::NavigationTree> tree;

    QString picked;         // what the folder picker answers
    bool confirmed = false; // the answer to the overwrite question
    // Counts how often the overwrite question was asked, whatever the answer.
    int confirmations = 0;
    std::vector<std::pair<QString, QStringList>> started; // external player starts

    // Opens the catalogue at the data folder's path and prepares its data list before any part is
    // built over db.
    LibraryFixture()
    {
        prepareDataFolder();
        EXPECT_TRUE(db.open(cataloguePath()));
        LibraryCatalogue(db).ensureDataList();
        settings = std::make_unique<SettingsFile>(settingsPath());
        pictures = std::make_unique<PictureDirectories>(cacheFolders());
        window = std::make_unique<ui::MainWindow>(state.window, state.appearance, state.refresh,
                                                  state.playback);
        window->resize(1200, 800);
        menus = std::make_unique<ui::PopupMenuHost>();

        // The controls the wall draws into are looked up in the window by their object names.
        ui::CoverWallControls controls;
        controls.libraryWall = window->libraryWall();
        controls.searchWall = window->searchWall();
        controls.countLabel = c<QLabel>("标签_项目数量");
        controls.searchBox = c<QLineEdit>("编辑框_搜索");
        wall = std::make_unique<ui::CoverWall>(controls, state.browse, state.appearance, state.refresh, state.playback, db, *pictures, shell,
                                               ui::CoverWallHooks{}, menus.get());

        controller = std::make_unique<RefreshController>(db, state.refresh, shell);
        everything = std::make_unique<ui::EverythingOption>(
            c<QAbstractButton>("选择框_调用Everyting"), c<QLineEdit>("编辑框_调用Everyting"), shell);
        ui::RefreshMenuHooks refreshHooks;
        refreshHooks.showCurrentLibrary = [this] { wall->showLibrary(); };
        refreshHooks.rebuildTree = [this] { tree->buildTree(); };
        refreshHooks.fileSearch = [this] { return everything->fileSearch(); };
        // Returns the test's chosen answer and ignores the three texts of the question.
        refreshHooks.confirm = [this](const QString &, const QString &, const QString &) {
            ++confirmations;
            return confirmed;
        };
        refresh = std::make_unique<ui::RefreshMenu>(*window, state.browse, state.appearance, state.refresh, db, shell, *controller, *menus,
                                                    window->hints(), refreshHooks);

        ui::LibraryEditorHooks editorHooks;
        editorHooks.showCurrentLibrary = [this] { wall->showLibrary(); };
        editorHooks.rebuildTree = [this] { tree->buildTree(); };
        // Closes the side panel only when it is open. The tree hooks reuse this same function.
        editorHooks.closeSidePanel = [this] {
            if (window->sidePanel()->isOpen())
                window->sidePanel()->slide(false);
        };
        // The dialog's two arguments are ignored. An empty picked acts as a cancelled dialog,
        // which empties the path box in the editor test.
        editorHooks.pickFolder = [this](const QString &, const QString &) { return picked; };
        editor = std::make_unique<ui::LibraryEditor>(*window, state.browse, state.appearance, state.refresh,
                                                     state.window, db, shell, *refresh,
                                                     window->hints(), editorHooks);

        page = std::make_unique<ui::PictureDirectoryPage>(*window, state.pictureDirs, state.appearance,
                                                           state.refresh, *pictures, *settings,
                                                          shell, window->hints());
        // The page has its own pickFolder field, and it gives the same answer.
        page->pickFolder = [this](const QString &, const QString &) { return picked; };

        ui::NavigationTreeHooks treeHooks;
        treeHooks.showCurrentLibrary = [this] { wall->showLibrary(); };
        treeHooks.showMarkedView = [this](MarkView v) {
            wall->loadMarkedView(v);
            wall->buildWall();
        };
        treeHooks.clearSearch = [this] { wall->clearSearch(); };
        treeHooks.closeSidePanel = editorHooks.closeSidePanel;
        treeHooks.showPage = [this](MainPage p) { window->showPage(p); };
        treeHooks.showPictureDirectories = [this] { page->rebuildPage(); };
        treeHooks.deleteLibrary = [this](const std::string &n) { editor->deleteLibrary(n); };
        treeHooks.resetLibrary = [this](const std::string &n) { editor->resetLibrary(n); };
        treeHooks.settleLibrary = [this] { editor->settleCurrentLibrary(true); };
        // URL opening answers true without opening anything. Detached starts are recorded in
        // started instead of being run.
        treeHooks.openUrl = [](const QUrl &) { return true; };
        treeHooks.startDetached = [this](const QString &p, const QStringList &a) {
            started.emplace_back(p, a);
            return true;
        };
        tree = std::make_unique<ui::NavigationTree>(*window, state.browse, state.appearance, state.refresh,
                                                    state.statistics, state.window, db, shell, *menus, treeHooks);

        // Each menu choice is offered to the wall, then the tree, then the refresh menu. The ||
        // stops at the first one that returns true.
        menus->setDispatcher([this](const QString &menu, const QString &entry) {
            wall->dispatchMenu(menu, entry) || tree->dispatchMenu(menu, entry) ||
                refresh->dispatchMenu(menu, entry);
        });
        auto &h = window->hooks();
        h.rebuildTree = [this] { tree->buildTree(); };
        h.showCurrentLibrary = [this] { wall->showLibrary(); };
        h.clearSearch = [this] { wall->clearSearch(); };
        // The editor button toggles the editor. When no library is current, the call pops 当前未选择媒体库
        // instead of opening it.
        h.openLibraryEditor = [this] { editor->toggleEdit(); };
        h.refreshMenu = [this](const QPoint &at) { refresh->openMenu(at); };
        h.loadPictureDirectories = [this] { page->loadAtStart(); };
        window->show();
    }

    // Closes any open popup menu and waits for a running refresh before the members go. The
    // controller was given db, the refresh state and shell, and all of them are destroyed after
    // this body.
    ~LibraryFixture()
    {
        menus->close();
        controller->wait();
    }

    // c finds a window control by its object name. press clicks it, which runs its handler at
    // once, as a user click would.
    template <class T> T *c(const char *name) { return window->control<T>(name); }
    void press(const char *button) { c<QAbstractButton>(button)->click(); }

    // A library over real folders, made through the catalogue directly.
    void makeLibrary(const std::string &name, const std::vector<std::string> &folders)
    {
        // Creates the record and table through the catalogue, bypassing the editor, so no refresh
        // starts. An empty result means success.
        EXPECT_EQ(LibraryCatalogue(db).createLibrary({name, folders, 0, 0, 0}), "");
    }
    std::string storedFolders(const std::string &name)
    {
        const auto r = LibraryCatalogue(db).readLibrary(name);
        // Returns the folders joined as the editor tests compare them, or "<no row>" when no
        // record exists.
        return r ? joinFolders(r->folders) : "<no row>";
    }
    bool refreshDone()
    {
        // True once the worker has cleared refreshRunning, as waitFor reports it.
        return waitFor([this] { return !state.refresh.refreshRunning.load(); });
    }
};

} // namespace vesk::test
