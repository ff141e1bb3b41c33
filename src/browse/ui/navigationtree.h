#pragma once
// The navigation tree 树形列表框_选项 in the side panel: the libraries with
// their title counts and folders, the watched/favourite and statistics
// views, the settings entry; the library drop-down 下拉框_文件下拉框; the node
// clicks and the two node menus "媒体库操作" and "媒体库操作2".

#include "core/state.h"
#include "browse/viewquery.h"

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace vesk
{
class CatalogueDb;
class Shell;
class TreeCounter;
struct LibraryCounts;
} // namespace vesk

namespace vesk::ui
{

class PopupMenuHost;

// The kind number each node carries.
enum class NodeKind : int {
    Group = 1,
    Service = 22,
    View = 33,
    Library = 66,
    Folder = 77,
    ContinueWatching = 88, // "继续观看" under a library
    SavedSearch = 99,      // a saved search under a library; text = its name
};

struct NavigationTreeHooks {
    // LoadView + BuildWall of the current library.
    std::function<void()> showCurrentLibrary;
    // The watched or favourite titles as the view list, then BuildWall.
    std::function<void(MarkView)> showMarkedView;
    std::function<void()> clearSearch;
    // SlidePanel(false); a pinned panel stays.
    std::function<void()> closeSidePanel;
    std::function<void(MainPage)> showPage;
    // Fills the statistics page for a statistics type (0, 9, 10, 11).
    std::function<void(int type)> fillStatistics;
    // Closes the embedded player when it is open.
    std::function<void()> closePlayer;
    // A folder node's "列表播放": the play controller hands the folder to the
    // external player. Empty: the tree starts the player itself.
    std::function<void(const std::string &folder)> playFolder;
    // The settings page's picture-folder list, rebuilt (mode 1).
    std::function<void()> showPictureDirectories;
    // The editor's Delete and Reset for the library of a node.
    std::function<void(const std::string &name)> deleteLibrary;
    std::function<void(const std::string &name)> resetLibrary;
    // At start-up, with libraries present: pick the library to show and load it.
    std::function<void()> settleLibrary;
    // Shell "open" and the external player; empty: QDesktopServices and
    // QProcess::startDetached.
    std::function<bool(const QUrl &url)> openUrl;
    std::function<bool(const QString &program, const QStringList &arguments)> startDetached;
    // The continue-watching view of the current library as the view list, then BuildWall.
    std::function<void()> showContinueWatching;
    // A saved search's text put in the search box and searched, as typing it would.
    std::function<void(const std::string &text)> runSavedSearch;
    // Asks for a name (title, the name to start from); nothing when cancelled.
    // Empty: a small dialog over the window.
    std::function<std::optional<std::string>(const QString &title, const QString &current)>
        askName;
    // Asks before a saved search is deleted (true: go ahead); empty: the
    // confirmation box.
    std::function<bool(const QString &question)> confirm;
    // The "重复" node: opens the duplicates page; its count, -1 while unknown.
    std::function<void()> showDuplicates;
    std::function<int()> duplicateCount;
};

class NavigationTree : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *kLibraryMenu = "媒体库操作";
    static constexpr const char *kFolderMenu = "媒体库操作2";
    static constexpr const char *kSavedSearchMenu = "保存的搜索";
    static constexpr const char *kContinueWatching = "继续观看";
    static constexpr int kMenuEntryWidth = 100;
    // Item data roles.
    static constexpr int kKindRole = 0x0100 + 1;      // NodeKind
    static constexpr int kCountRole = 0x0100 + 2;     // the library's count text
    static constexpr int kNodeBytesRole = 0x0100 + 3; // the node text's exact bytes

    NavigationTree(QWidget &window, BrowseState &browse, AppearanceState &appearance, RefreshState &refreshState, StatisticsState &statistics, WindowState &windowState, CatalogueDb &db, Shell &shell,
                   PopupMenuHost &menus, NavigationTreeHooks hooks, QObject *parent = nullptr);
    ~NavigationTree() override;

    NavigationTreeHooks &hooks() { return m_hooks; }
    [[nodiscard]] QTreeWidget *tree() const { return m_tree; }

    // BuildTree. With startUp set and a library present, the library to show
    // is then chosen and loaded.
    void buildTree(bool startUp = false);

    // Reads the library's title count again into its node, as a removal
    // that rebuilds nothing else needs.
    void updateTitleCount(const std::string &library);
    // Counts the "继续观看" and saved-search nodes again, off this thread;
    // the captions change when the counts arrive. After every change of
    // marks, positions or titles they may depend on.
    void refreshCounts();
    // The "重复" node's count: the groups the duplicates page found.
    void setDuplicateCount(int groups);
    // A count asked for has not arrived yet.
    [[nodiscard]] bool countsPending() const;

    // A click on a node (not on its expand arrow).
    void onNodeClick(QTreeWidgetItem *node);
    // A right click on a node at a screen point.
    void onNodeMenu(QTreeWidgetItem *node, const QPoint &screenPos);
    // The popup dispatcher's share: true when the menu was one of the tree's.
    bool dispatchMenu(const QString &menuName, const QString &entryText);

    // Lookups for the parts that drive the tree (and tests).
    QTreeWidgetItem *libraryNode(const std::string &name) const;
    QTreeWidgetItem *viewNode(const QString &text) const;
    QTreeWidgetItem *serviceNode() const;
    static NodeKind kindOf(const QTreeWidgetItem *node);
    // The node text as bytes (a folder node: name, 32 blanks, "|", path).
    static std::string nodeText(const QTreeWidgetItem *node);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QTreeWidgetItem *addNode(QTreeWidgetItem *parent, NodeKind kind, const std::string &text,
                             int height);
    bool refuse();
    void switchToLibraryView();
    void libraryChosen(int index);
    // Selects the library in use in the drop-down without acting on it.
    void showLibraryInBox();
    // The first child of a top-level group of that kind (and text, when given).
    QTreeWidgetItem *groupChild(NodeKind kind, const QString *text) const;
    void libraryMenuEntry(const QString &entry);
    void folderMenuEntry(const QString &entry);
    void removeFolderOfNode();
    void playFolder(const std::string &folder);

    // The continue-watching and saved-search nodes (navigationtree_extras.cpp).
    void addLibraryExtras(QTreeWidgetItem *library, const std::string &name);
    void extraNodeClick(QTreeWidgetItem *node);
    void openSavedSearchMenu(QTreeWidgetItem *node, const QPoint &screenPos);
    void savedSearchMenuEntry(const QString &entry);
    std::optional<std::string> askName(const QString &title, const QString &current);
    // The counts that arrived, into the nodes (and remembered for the next
    // build, so a rebuild shows the last counts until the new ones come).
    void applyCounts(const std::vector<LibraryCounts> &all);
    static std::string countKey(const std::string &library, NodeKind kind,
                                const std::string &name);
    QString knownCount(const std::string &library, NodeKind kind, const std::string &name) const;
    // A node's place in the tree, to find it again after a rebuild.
    static std::string nodePath(const QTreeWidgetItem *node);

    // One band across the full row under the selected and the hovered node,
    // painted before the tree draws its rows.
    QRect rowBand(const QTreeWidgetItem *node) const;
    void paintRowBands();
    void setHoveredRow(const QTreeWidgetItem *node);

    QWidget &m_window;
    BrowseState &m_browse;
    AppearanceState &m_appearance;
    RefreshState &m_refreshState;
    StatisticsState &m_statsState;
    WindowState &m_windowState;
    CatalogueDb &m_db;
    Shell &m_shell;
    PopupMenuHost &m_menus;
    NavigationTreeHooks m_hooks;
    QTreeWidget *m_tree = nullptr;
    QComboBox *m_libraries = nullptr;
    QLabel *m_libraryName = nullptr;
    bool m_filling = false;

    // the node a menu was opened on, valid until the next right click or rebuild
    QTreeWidgetItem *m_menuNode = nullptr;
    QRect m_hoverBand; // where the hover band was last painted
    std::unique_ptr<TreeCounter> m_counter; // none without a catalogue file
    std::map<std::string, QString> m_knownCounts; // countKey -> the last count text
};

} // namespace vesk::ui
