/*
 * Puts a save-search action at the top of a line edit's standard context menu and stores the box's
 * text as a named saved search for the library in the browse state. The constructor switches the
 * box to a custom menu, so each right-click builds a fresh menu through buildMenu() that deletes
 * itself on close. Saving checks, in order, for a running refresh, an empty box, a missing library
 * table, a cancelled name and an error from the store; the saved hook runs only after a successful
 * save.
 */
#include "browse/ui/searchboxmenu.h"

#include "browse/ui/namebox.h"
#include "core/shell.h"
#include "scan/ui/refreshmenu.h"
#include "storage/catalogueschema.h"
#include "storage/savedsearchstore.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>

namespace vesk::ui
{

SearchBoxMenu::SearchBoxMenu(QLineEdit *box, const BrowseState &browse,
                             const RefreshState &refreshState, CatalogueDb &db, Shell &shell,
                             SearchBoxMenuHooks hooks, QObject *parent)
    : QObject(parent), m_box(box), m_browse(browse), m_refreshState(refreshState), m_db(db),
      m_shell(shell), m_hooks(std::move(hooks))
{
    if (!m_box)
        return;
    m_box->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_box, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        QMenu *menu = buildMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_box->mapToGlobal(at));
    });
}

QMenu *SearchBoxMenu::buildMenu()
{
    QMenu *menu = m_box->createStandardContextMenu();
    menu->setObjectName(QStringLiteral("菜单_搜索框"));
    auto *save = new QAction(QString::fromUtf8(kSaveEntry), menu);
    save->setObjectName(QStringLiteral("菜单项_保存搜索"));
    // Whitespace alone keeps the action disabled, while saveCurrentSearch() itself rejects only a
    // text that is entirely empty.
    save->setEnabled(!m_box->text().trimmed().isEmpty());
    // queued: the menu is gone before the name box opens over the window
    connect(save, &QAction::triggered, this, &SearchBoxMenu::saveCurrentSearch,
            Qt::QueuedConnection);
    const QList<QAction *> existing = menu->actions();
    QAction *first = existing.isEmpty() ? nullptr : existing.front();
    // Inserting before the first standard entry puts the action and a separator at the top; on an
    // empty menu first is null and both are appended.
    menu->insertAction(first, save);
    menu->insertSeparator(first);
    return menu;
}

void SearchBoxMenu::saveCurrentSearch()
{
    if (refuseWhileRefreshing(m_refreshState, m_shell))
        return;
    const std::string text = m_box ? m_box->text().toStdString() : std::string();
    if (text.empty()) {
        m_shell.popup(kSavedSearchTextMissing, "失败");
        return;
    }
    if (!LibraryCatalogue(m_db).libraryTableExists(m_browse.library)) {
        m_shell.popup("未选择媒体库", "失败");
        return;
    }
    std::optional<std::string> name;
    if (m_hooks.askName) {
        name = m_hooks.askName(QString::fromUtf8(kSaveEntry), QString());
    } else if (const std::optional<QString> typed =
                   askForName(m_box->window(), QString::fromUtf8(kSaveEntry), QString())) {
        name = typed->toStdString();
    }
    if (!name)
        return;
    const std::string error = addSavedSearch(m_db, m_browse.library, *name, text);
    if (!error.empty()) {
        m_shell.popup(error, "失败");
        return;
    }
    m_shell.popup("已保存搜索: " + *name, "完成");
    if (m_hooks.saved)
        m_hooks.saved();
}

} // namespace vesk::ui
