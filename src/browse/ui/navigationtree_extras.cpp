// The nodes a library holds besides its folders: "继续观看" and the saved
// searches, each with its count, their clicks and the saved search's menu.

#include "browse/ui/navigationtree.h"

#include "browse/continuewatching.h"
#include "browse/savedsearchquery.h"
#include "browse/tilelayout.h"
#include "browse/treecounter.h"
#include "browse/ui/namebox.h"
#include "widgets/confirmbox.h"
#include "core/shell.h"
#include "scan/ui/refreshmenu.h"
#include "storage/savedsearchstore.h"
#include "widgets/icons.h"
#include "widgets/popupmenu.h"

#include <QLabel>
#include <QTreeWidget>

namespace vesk::ui
{

namespace
{

// Decodes stored bytes as UTF-8 using the string's own length, so the whole string is read,
// including any NUL bytes inside it.
QString shownText(const std::string &bytes)
{
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

} // namespace

// Under a library node, adds a continue-watching node and then one node per saved search that
// savedSearches() returns for that library. Each node's count text comes from m_knownCounts, which
// stays empty until applyCounts() has stored a count for that node's key.
void NavigationTree::addLibraryExtras(QTreeWidgetItem *library, const std::string &name)
{
    const QColor ink = QColor::fromRgba(m_appearance.secondaryColour);
    QTreeWidgetItem *watching = addNode(library, NodeKind::ContinueWatching, kContinueWatching, 30);
    watching->setIcon(0, makeIcon(IconKind::Play, ink, 16));
    // The counts come later (refreshCounts); until then the last ones known.
    watching->setData(0, kCountRole, knownCount(name, NodeKind::ContinueWatching, {}));
    // One icon is built here and shared by every saved-search node.
    const QIcon searchIcon = makeIcon(IconKind::Search, ink, 16);
    for (const SavedSearch &saved : savedSearches(m_db, name)) {
        QTreeWidgetItem *node = addNode(library, NodeKind::SavedSearch, saved.name, 30);
        node->setIcon(0, searchIcon);
        node->setData(0, kCountRole, knownCount(name, NodeKind::SavedSearch, saved.name));
        // The tooltip holds the search's query text.
        node->setToolTip(0, shownText(saved.text));
    }
}

// Builds the key for m_knownCounts by joining library, kind number and search name with NUL bytes.
// For example, library "Films", kind number k and search "new" give "Films\0k\0new", and
// continue-watching uses an empty name. The separators keep "ab"+"c" and "a"+"bc" apart as long as
// no part holds a NUL byte.
std::string NavigationTree::countKey(const std::string &library, NodeKind kind,
                                     const std::string &name)
{
    return library + '\0' + std::to_string(static_cast<int>(kind)) + '\0' + name;
}

QString NavigationTree::knownCount(const std::string &library, NodeKind kind,
                                   const std::string &name) const
{
    const auto found = m_knownCounts.find(countKey(library, kind, name));
    // Returns an empty QString when no count is stored for the key, so the node shows no count
    // rather than 0.
    return found == m_knownCounts.end() ? QString() : found->second;
}

// Walks from node up to the root, putting "kind:text" and a NUL in front of the path at each
// level, so the result reads root first. A library "Films" with kind number k2 under a top item
// "Mine" with kind number k1 gives "k1:Mine\0k2:Films\0"; a null node gives an empty string.
std::string NavigationTree::nodePath(const QTreeWidgetItem *node)
{
    std::string path;
    for (; node; node = node->parent())
        path = std::to_string(static_cast<int>(kindOf(node))) + ':' + nodeText(node) + '\0' + path;
    return path;
}

void NavigationTree::refreshCounts()
{
    // Only the children of the first top-level item are counted, and an empty or missing tree
    // gives an empty list.
    std::vector<std::string> libraries;
    if (m_tree && m_tree->topLevelItemCount() > 0) {
        QTreeWidgetItem *mine = m_tree->topLevelItem(0);
        for (int i = 0; i < mine->childCount(); ++i)
            libraries.push_back(nodeText(mine->child(i)));
    }
    // With a counter, the list is handed to it and nothing is applied here; countsPending() reads
    // that counter's pending() state.
    if (m_counter) {
        m_counter->request(std::move(libraries));
        return;
    }
    // Without a catalogue file (a catalogue in memory) there is no second
    // connection: counted here.
    std::vector<LibraryCounts> counts;
    // Counted synchronously on m_db with a default SortState, then applied at once.
    for (const std::string &library : libraries)
        counts.push_back({library, inProgressCount(m_db, library),
                          savedSearchCounts(m_db, library, SortState{})});
    applyCounts(counts);
}

bool NavigationTree::countsPending() const
{
    return m_counter && m_counter->pending();
}

// For each library, first stores the new texts in m_knownCounts, so nodes made later by
// addLibraryExtras() pick them up. It then updates the continue-watching and saved-search nodes
// already in the tree. A library with no node in the tree only updates the stored texts.
void NavigationTree::applyCounts(const std::vector<LibraryCounts> &all)
{
    for (const LibraryCounts &counts : all) {
        const std::string &library = counts.library;
        m_knownCounts[countKey(library, NodeKind::ContinueWatching, {})] =
            QString::fromStdString(libraryCountText(counts.inProgress));
        for (const SavedSearchCount &saved : counts.saved)
            // a search that fails has no count to show, not a count of 0
            m_knownCounts[countKey(library, NodeKind::SavedSearch, saved.search.name)] =
                saved.error.empty() ? QString::fromStdString(libraryCountText(saved.count))
                                    : QStringLiteral("  -");
        QTreeWidgetItem *node = libraryNode(library);
        for (int i = 0; node && i < node->childCount(); ++i) {
            QTreeWidgetItem *child = node->child(i);
            const NodeKind kind = kindOf(child);
            if (kind != NodeKind::ContinueWatching && kind != NodeKind::SavedSearch)
                continue;
            // Saved-search nodes are matched to counts by their shown text, and continue-watching
            // uses the empty name.
            const std::string name = kind == NodeKind::SavedSearch ? nodeText(child) : std::string();
            const QString text = knownCount(library, kind, name);
            // Only a changed text is written, so nodes whose count is unchanged are left alone.
            if (child->data(0, kCountRole).toString() != text)
                child->setData(0, kCountRole, text);
        }
    }
}

void NavigationTree::extraNodeClick(QTreeWidgetItem *node)
{
    // The clicked node's parent is taken as its library. For either kind of node, the view
    // switches to that library with no folder filter and the side panel closes before the node
    // acts.
    const std::string library = nodeText(node->parent());
    switchToLibraryView();
    m_browse.library = library;
    m_browse.folderFilter.clear();
    if (m_hooks.closeSidePanel)
        m_hooks.closeSidePanel();
    if (kindOf(node) == NodeKind::ContinueWatching) {
        if (m_libraryName)
            m_libraryName->setText(shownText(library + " - " + kContinueWatching));
        if (m_hooks.showContinueWatching)
            m_hooks.showContinueWatching();
        return;
    }
    if (m_libraryName)
        m_libraryName->setText(shownText(library));
    // The library's own wall lies under the results, as it does after typing.
    if (m_hooks.showCurrentLibrary)
        m_hooks.showCurrentLibrary();
    // The query is read from the store by name on every click. When that name is no longer there,
    // a popup names the search and the tree is built again instead of running anything.
    const std::optional<std::string> text = savedSearchText(m_db, library, nodeText(node));
    if (!text) {
        m_shell.popup(kSavedSearchMissing + nodeText(node), "失败");
        buildTree();
        return;
    }
    if (m_hooks.runSavedSearch)
        m_hooks.runSavedSearch(*text);
}

void NavigationTree::openSavedSearchMenu(QTreeWidgetItem *node, const QPoint &screenPos)
{
    // Remembered for savedSearchMenuEntry(), which acts on this node once an entry is picked; each
    // entry carries only its text.
    m_menuNode = node;
    std::vector<PopupEntry> entries;
    for (const char *t : {"重命名", "删除", "刷新"})
        entries.push_back({QString::fromUtf8(t), {}});
    m_menus.open(QString::fromUtf8(kSavedSearchMenu), std::move(entries), screenPos,
                 popupMenuStyle(m_appearance.skin, kMenuEntryWidth));
}

void NavigationTree::savedSearchMenuEntry(const QString &entry)
{
    // "刷新" rebuilds the tree without checking the node or refuse(). Rename and delete need the
    // remembered node to still be a saved search and refuse() to return false.
    if (entry == QStringLiteral("刷新")) {
        buildTree();
        return;
    }
    if (!m_menuNode || kindOf(m_menuNode) != NodeKind::SavedSearch || refuse())
        return;
    const std::string library = nodeText(m_menuNode->parent());
    const std::string name = nodeText(m_menuNode);
    std::string error;
    if (entry == QStringLiteral("重命名")) {
        const std::optional<std::string> to = askName(QStringLiteral("重命名搜索"), shownText(name));
        // A cancelled name or a declined confirmation ends here with no change and no rebuild.
        if (!to)
            return;
        error = renameSavedSearch(m_db, library, name, *to);
    } else if (entry == QStringLiteral("删除")) {
        const QString question =
            QStringLiteral("确定要删除保存的搜索“%1”吗?").arg(shownText(name));
        // The confirm hook is used when set; from the dialog, only a result of 1 counts as yes.
        const bool yes = m_hooks.confirm ? m_hooks.confirm(question)
                                         : askConfirmation(&m_window, QStringLiteral("\r\n  提示"),
                                                           question,
                                                           QStringLiteral("取消&&确定")) == 1;
        if (!yes)
            return;
        error = removeSavedSearch(m_db, library, name);
    } else {
        return;
    }
    // An empty error string means success; either way the tree is built again.
    if (!error.empty())
        m_shell.popup(error, "失败");
    buildTree();
    // The library is looked up by name after the rebuild.
    if (QTreeWidgetItem *again = libraryNode(library))
        again->setExpanded(true); // the node just changed stays in sight
}

std::optional<std::string> NavigationTree::askName(const QString &title, const QString &current)
{
    // The hook, when set, replaces the dialog. A cancelled dialog gives nothing, and a typed name
    // is converted with toStdString().
    if (m_hooks.askName)
        return m_hooks.askName(title, current);
    const std::optional<QString> name = askForName(&m_window, title, current);
    if (!name)
        return std::nullopt;
    return name->toStdString();
}

} // namespace vesk::ui
