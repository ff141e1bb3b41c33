/*
 * Connects the window's refresh menu to RefreshController. openMenu lists the four refresh modes
 * and then any extra entries from the hooks. dispatchMenu sends a chosen entry either to
 * chooseExtra or to choose. choose checks that a library is selected, asks before an overwrite,
 * and starts the refresh with currentOptions, which reads the settings-page checkboxes by object
 * name. Each entry point first checks RefreshState.refreshRunning and shows the refusal popup
 * instead of going on. When the controller reports finished, refreshEnded hides the editor panel
 * and asks the hooks to redraw the library and the tree.
 */
#include "scan/ui/refreshmenu.h"

#include "core/shell.h"
#include "widgets/confirmbox.h"
#include "widgets/hoverhint.h"
#include "widgets/popupmenu.h"
#include "scan/refreshcontroller.h"
#include "storage/catalogueschema.h"

#include <QAbstractButton>
#include <QToolButton>
#include <QWidget>

namespace vesk::ui
{

// True tells the caller to stop; false means no refresh runs and nothing was shown.
bool refuseWhileRefreshing(const RefreshState &state, Shell &shell)
{
    if (!state.refreshRunning)
        return false;
    shell.popup(kRefreshRefusal, "失败");
    return true;
}

RefreshMenu::RefreshMenu(QWidget &window, BrowseState &browse, AppearanceState &appearance, RefreshState &refreshState, CatalogueDb &db, Shell &shell,
                         RefreshController &controller, PopupMenuHost &menus, HoverHint *hints,
                         RefreshMenuHooks hooks, QObject *parent)
    : QObject(parent), m_window(window), m_browse(browse), m_appearance(appearance), m_refreshState(refreshState), m_db(db), m_shell(shell),
      m_controller(controller), m_menus(menus), m_hooks(std::move(hooks))
{
    // The hover hint is attached only when both the button and a HoverHint are present.
    if (auto *button = m_window.findChild<QToolButton *>(QStringLiteral("超级按钮_媒体库刷新"));
        button && hints)
        hints->attach(button, QStringLiteral("刷新媒体库"));
    // refreshEnded runs on every finished signal, whatever the mode.
    connect(&m_controller, &RefreshController::finished, this, &RefreshMenu::refreshEnded);
}

bool RefreshMenu::refuseWhileRefreshing()
{
    return vesk::ui::refuseWhileRefreshing(m_refreshState, m_shell);
}

bool RefreshMenu::ticked(const char *name) const
{
    // A checkbox that is not found counts as unticked.
    const auto *box = m_window.findChild<QAbstractButton *>(QString::fromUtf8(name));
    return box && box->isChecked();
}

RefreshOptions RefreshMenu::currentOptions(RefreshMode mode, const std::string &target) const
{
    RefreshOptions options;
    options.library = m_browse.library;
    // Pruning applies only to add refreshes, and it takes the flag that choose last stored. A
    // later startRefresh(AddNew) therefore repeats the prune setting of the last menu entry
    // chosen.
    options.pruneMissing = mode == RefreshMode::AddNew && m_refreshState.pruneMissing;
    options.skipWithoutNfo = ticked("选择框_无nfo时跳过");
    options.target = target;
    // Without the tick or the hook, options keep their default fileSearch.
    if (ticked("选择框_调用Everyting") && m_hooks.fileSearch)
        options.fileSearch = m_hooks.fileSearch();
    return options;
}

bool RefreshMenu::startRefresh(RefreshMode mode, const std::string &target)
{
    if (refuseWhileRefreshing())
        return false;
    // Only the single-folder and single-title modes record a target; other modes leave
    // refreshTarget as it was.
    if (mode == RefreshMode::OneFolder || mode == RefreshMode::OneTitle)
        m_refreshState.refreshTarget = target;
    return m_controller.start(mode, currentOptions(mode, target));
}

void RefreshMenu::openMenu(const QPoint &screenPos)
{
    if (refuseWhileRefreshing())
        return;
    std::vector<PopupEntry> entries;
    // The four modes always come first, in this order; extra entries follow them.
    for (const char *e : {kOverwrite, kPrune, kAddNew, kFullCheck})
        entries.push_back({QString::fromUtf8(e), {}});
    int width = kEntryWidth;
    if (m_hooks.extraEntries)
        for (const QString &e : m_hooks.extraEntries()) {
            entries.push_back({e, {}});
            // 32 plus 20 per UTF-16 unit: a 5-character entry gives 132, wider than 100, while
            // entries of 3 or fewer characters keep 100.
            width = std::max<int>(width, 32 + 20 * int(e.size())); // a longer entry in full
        }
    m_menus.open(QString::fromUtf8(kMenuName), std::move(entries), screenPos,
                 popupMenuStyle(m_appearance.skin, width));
}

bool RefreshMenu::dispatchMenu(const QString &menuName, const QString &entryText)
{
    if (menuName != QString::fromUtf8(kMenuName))
        return false;
    // Extra entries are asked for again and checked first, so an extra entry whose text equals a
    // mode name goes to chooseExtra.
    if (m_hooks.extraEntries && m_hooks.chooseExtra) {
        const std::vector<QString> extra = m_hooks.extraEntries();
        if (std::find(extra.begin(), extra.end(), entryText) != extra.end()) {
            m_hooks.chooseExtra(entryText);
            return true;
        }
    }
    // Any other text from this menu goes to choose, which ignores unknown entries; the menu was
    // still this one, hence true.
    choose(entryText);
    return true;
}

bool RefreshMenu::libraryReady()
{
    // An empty name returns false before the catalogue is queried.
    return !m_browse.library.empty() && LibraryCatalogue(m_db).libraryTableExists(m_browse.library);
}

void RefreshMenu::choose(const QString &entry)
{
    if (refuseWhileRefreshing())
        return;
    const std::string e = entry.toStdString();
    if (e != kOverwrite && e != kPrune && e != kAddNew && e != kFullCheck)
        return;
    if (!libraryReady()) {
        // the overwrite entry says the same as the other two rather than
        // doing nothing without a word
        m_shell.popup("未选择媒体库", "失败");
        return;
    }
    if (e == kOverwrite) {
        const QString title = QStringLiteral("\r\n  提示");
        const QString question = QStringLiteral("你确定要覆盖刷新吗?这样会清空当前媒体库。");
        const QString buttons = QStringLiteral("取消&&确定");
        // The confirm hook is used when it is set; otherwise the window's box is used, and only a
        // result of 1 counts as yes.
        const bool yes = m_hooks.confirm
                             ? m_hooks.confirm(title, question, buttons)
                             : askConfirmation(&m_window, title, question, buttons) == 1;
        // the question is modal: a refresh may not start behind it, but look again
        if (yes && !refuseWhileRefreshing())
            startRefresh(RefreshMode::Overwrite);
        return;
    }
    // Stored in the shared state so that currentOptions, here and later, sees it.
    m_refreshState.pruneMissing = e == kPrune;
    RefreshOptions options = currentOptions(RefreshMode::AddNew);
    options.fullWalk = e == kFullCheck;
    // All three remaining entries run AddNew: kPrune differs by pruneMissing and kFullCheck by
    // fullWalk. refreshTarget is not touched.
    m_controller.start(RefreshMode::AddNew, std::move(options));
}

void RefreshMenu::refreshEnded(RefreshMode, const RefreshOutcome &outcome)
{
    // the editor panel goes away whether or not there was anything to scan
    if (auto *editor = m_window.findChild<QWidget *>(QStringLiteral("图片框_设置窗口")))
        editor->hide();
    // The library view is redrawn only when the refresh found folders; the tree is always rebuilt.
    if (!outcome.noFolders && m_hooks.showCurrentLibrary)
        m_hooks.showCurrentLibrary();
    if (m_hooks.rebuildTree)
        m_hooks.rebuildTree();
}

} // namespace vesk::ui
