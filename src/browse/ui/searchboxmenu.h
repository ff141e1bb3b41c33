#pragma once
// The search box's own menu: the edit entries of the box and, first,
// "保存搜索", which keeps the text in the box under a name for the current
// library (the navigation tree then shows it under the library).

#include "core/state.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <string>

class QLineEdit;
class QMenu;

namespace vesk
{
class CatalogueDb;
class Shell;
} // namespace vesk

namespace vesk::ui
{

struct SearchBoxMenuHooks {
    // Asks for a name; nothing when cancelled. Empty: a small dialog.
    std::function<std::optional<std::string>(const QString &title, const QString &current)>
        askName;
    // A search was saved: the tree shows it.
    std::function<void()> saved;
};

class SearchBoxMenu : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *kSaveEntry = "保存搜索";

    SearchBoxMenu(QLineEdit *box, const BrowseState &browse, const RefreshState &refreshState,
                  CatalogueDb &db, Shell &shell, SearchBoxMenuHooks hooks,
                  QObject *parent = nullptr);

    // "保存搜索": refused during a refresh and for an empty box; a name
    // already used in the library is refused with its message.
    void saveCurrentSearch();
    // The menu the box shows at a point of its own (for tests: not shown).
    QMenu *buildMenu();

private:
    QLineEdit *m_box;
    const BrowseState &m_browse;
    const RefreshState &m_refreshState;
    CatalogueDb &m_db;
    Shell &m_shell;
    SearchBoxMenuHooks m_hooks;
};

} // namespace vesk::ui
