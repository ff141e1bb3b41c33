// The wall's selection and bulk edits: the selection bar's actions, the menu
// for a selection, the undo in the bar and in the refresh menu, and the wall
// brought up to date in place after a batch.

#include "app/ui/application.h"
#include "app/ui/mainwindow.h"
#include "browse/ui/coverwall.h"
#include "browse/ui/navigationtree.h"
#include "bulk/ui/bulkcontroller.h"
#include "widgets/popupmenu.h"

namespace vesk::ui
{

void Application::wireBulk()
{
    BulkHooks hooks;
    hooks.selectedKeys = [this] { return m_wall->selectedKeys(); };
    hooks.follow = [this](const std::string &library, const std::vector<std::string> &removed,
                          const std::vector<std::string> &reread) {
        m_wall->followCatalogue(library, removed, reread);
        m_tree->updateTitleCount(library);
    };
    hooks.progress = [this](const QString &text) { m_wall->showBatchProgress(text); };
    hooks.undoAvailable = [this](bool available) { m_wall->setUndoAvailable(available); };
    hooks.catalogueChanged = [this] { m_tree->refreshCounts(); };
    m_bulk = std::make_unique<BulkController>(*m_window, m_browse, m_appearance, m_refreshState,
                                              *m_catalogue, *m_window, *m_menus, hooks);
    m_wall->setUndoAvailable(m_bulk->canUndo());
}

void Application::bulkMenu(const QPoint &at)
{
    if (m_bulk)
        m_bulk->openMenu(at);
}

void Application::bulkAction(const QString &action, const QPoint &at)
{
    if (m_bulk)
        m_bulk->choose(action, at);
}

std::vector<QString> Application::bulkRefreshEntries() const
{
    if (m_bulk && m_bulk->canUndo())
        return {QString::fromUtf8(BulkController::kUndo)};
    return {};
}

} // namespace vesk::ui
