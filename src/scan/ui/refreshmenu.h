#pragma once
// The window side of library refreshes: the menu "刷新菜单" under
// 超级按钮_媒体库刷新, the one place that turns the settings page's options into
// a refresh request, what the window does when a refresh ends, and the
// refusal every catalogue-touching handler shows while one runs.

#include "core/state.h"
#include "scan/refreshengine.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <functional>
#include <string>
#include <vector>

class QAbstractButton;
class QToolButton;
class QWidget;

namespace vesk
{
class CatalogueDb;
class RefreshController;
class Shell;
} // namespace vesk

namespace vesk::ui
{

class HoverHint;
class PopupMenuHost;

// Shows "失败" / "当前正在刷新目录,请稍后再试..." and returns true while a refresh
// runs. For handlers that have no RefreshMenu at hand.
bool refuseWhileRefreshing(const RefreshState &state, Shell &shell);

struct RefreshMenuHooks {
    // LoadView + BuildWall of the current library.
    std::function<void()> showCurrentLibrary;
    // BuildTree.
    std::function<void()> rebuildTree;
    // Called on the UI thread as a refresh starts with 选择框_调用Everyting
    // ticked: the outside file-search program's lookup for that refresh.
    // Empty means the folders are always walked.
    std::function<FileSearch()> fileSearch;
    // The overwrite question; true goes ahead. Empty: the window's
    // confirmation box.
    std::function<bool(const QString &title, const QString &question, const QString &buttons)>
        confirm;
    // Entries of other parts after the refresh modes (the undo of the last
    // bulk edit), asked each time the menu opens; chooseExtra answers one.
    std::function<std::vector<QString>()> extraEntries;
    std::function<void(const QString &entry)> chooseExtra;
};

class RefreshMenu : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *kMenuName = "刷新菜单";
    static constexpr const char *kOverwrite = "覆盖刷新";
    static constexpr const char *kPrune = "删改刷新";
    static constexpr const char *kAddNew = "新增刷新";
    // An add refresh that lists every folder, whatever their times say.
    static constexpr const char *kFullCheck = "完整检查";
    static constexpr int kEntryWidth = 100;

    // window: the main window (controls are found by objectName below it).
    RefreshMenu(QWidget &window, BrowseState &browse, AppearanceState &appearance, RefreshState &refreshState, CatalogueDb &db, Shell &shell,
                RefreshController &controller, PopupMenuHost &menus, HoverHint *hints,
                RefreshMenuHooks hooks, QObject *parent = nullptr);

    RefreshMenuHooks &hooks() { return m_hooks; }

    // The button's press: the refusal while a refresh runs, else the menu at
    // screenPos (below the header buttons).
    void openMenu(const QPoint &screenPos);
    // The popup dispatcher's share: true when the menu was this one.
    bool dispatchMenu(const QString &menuName, const QString &entryText);
    // One menu entry as chosen.
    void choose(const QString &entry);

    // The refusal popup while a refresh runs; true means "stop here".
    bool refuseWhileRefreshing();

    // Starts a refresh of the current library with the settings page's
    // options. Refuses (popup, false) while another one runs.
    bool startRefresh(RefreshMode mode, const std::string &target = {});
    // The options a refresh of the current library runs with now.
    [[nodiscard]] RefreshOptions currentOptions(RefreshMode mode,
                                                const std::string &target = {}) const;

private:
    void refreshEnded(RefreshMode mode, const RefreshOutcome &outcome);
    bool libraryReady();
    [[nodiscard]] bool ticked(const char *name) const;

    QWidget &m_window;
    BrowseState &m_browse;
    AppearanceState &m_appearance;
    RefreshState &m_refreshState;
    CatalogueDb &m_db;
    Shell &m_shell;
    RefreshController &m_controller;
    PopupMenuHost &m_menus;
    RefreshMenuHooks m_hooks;
};

} // namespace vesk::ui
