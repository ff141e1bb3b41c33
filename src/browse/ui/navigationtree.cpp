/*
 * Drives the side panel's navigation tree and library drop-down. buildTree rebuilds three
 * top-level groups (libraries with their folders and extras, the views, the service entry) from
 * the catalogue, then restores expansion and selection by node path. Clicks and right-click menus
 * dispatch on the NodeKind stored in each item, change BrowseState and call the hooks, each of
 * which is checked for emptiness before use. A delegate trims folder text at its '|' and paints a
 * count at the right, while the event filter paints rounded hover and selection bands under the
 * rows. m_filling stops programmatic drop-down changes from acting as choices, and m_menuNode
 * remembers the right-clicked node until a rebuild or removal.
 */
#include "browse/ui/navigationtree.h"
#include "platform/externalplayer.h"

#include "scan/folderwalker.h"

#include "core/shell.h"
#include "widgets/icons.h"
#include "browse/tilelayout.h"
#include "widgets/popupmenu.h"
#include "widgets/skin.h"
#include "scan/ui/refreshmenu.h"
#include "storage/catalogueschema.h"
#include "browse/treecounter.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCursor>
#include <QDesktopServices>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <sqlite3.h>

#include <algorithm>
#include <set>

namespace vesk::ui
{

namespace
{

QString shown(const std::string &bytes)
{
    // The explicit size converts every byte of the string, embedded nulls included, rather than
    // stopping at the first null.
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QFont countFont()
{
    QFont f;
    f.setFamilies({QStringLiteral("微软雅黑"), QStringLiteral("Microsoft YaHei"),
                   QStringLiteral("Noto Sans CJK SC")});
    f.setPixelSize(12);
    f.setBold(true);
    return f;
}

// Paints a node: a folder node shows only its name (the path after "|" is
// for the handlers), a library node its count text near the right edge.
class NodeDelegate : public QStyledItemDelegate
{
public:
    NodeDelegate(QTreeWidget *tree, const AppearanceState &appearance)
        : QStyledItemDelegate(tree), m_tree(tree), m_appearance(appearance)
    {
    }

    // The count goes in a 60x20 box that starts 80 px left of the viewport's right edge,
    // right-aligned, so it ends 20 px short of the edge. With a 300 px viewport the box spans x
    // 220 to 280, centred on the row.
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        // the full row keeps its hover and selection band; only the name
        // stops short of the count (initStyleOption)
        QStyledItemDelegate::paint(painter, option, index);
        const QString count = index.data(NavigationTree::kCountRole).toString();
        if (count.isEmpty())
            return;
        const int countLeft = countLeftEdge();
        painter->save();
        // Built on the first paint and then shared by every later paint.
        static const QFont font = countFont();
        painter->setFont(font);
        painter->setPen(QColor::fromRgba(m_appearance.secondaryColour));
        const QRect box(countLeft, option.rect.center().y() - 10, 60, 20);
        painter->drawText(box, Qt::AlignRight | Qt::AlignVCenter, count);
        painter->restore();
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.data(NavigationTree::kKindRole).toInt() == static_cast<int>(NodeKind::Folder)) {
            // Folder text is the name, blanks, '|' and the path; keeping what lies before the bar
            // and trimming drops the blanks and the path from what is painted.
            const qsizetype bar = option->text.lastIndexOf(u'|');
            if (bar >= 0)
                option->text = option->text.left(bar).trimmed();
        }
        if (!index.data(NavigationTree::kCountRole).toString().isEmpty()) {
            // a few pixels of the style's text margin come off the room as well
            const int room = countLeftEdge() - 8 - option->rect.left();
            option->text =
                option->fontMetrics.elidedText(option->text, Qt::ElideRight, std::max(room, 0));
        }
    }

private:
    int countLeftEdge() const { return m_tree->viewport()->width() - 80; }

    QTreeWidget *m_tree;
    // Held by reference and read at each paint, so colour changes show on the next repaint; the
    // appearance state must outlive the delegate.
    const AppearanceState &m_appearance;
};

} // namespace

NavigationTree::NavigationTree(QWidget &window, BrowseState &browse, AppearanceState &appearance, RefreshState &refreshState, StatisticsState &statistics, WindowState &windowState, CatalogueDb &db, Shell &shell,
                               PopupMenuHost &menus, NavigationTreeHooks hooks, QObject *parent)
    : QObject(parent), m_window(window), m_browse(browse), m_appearance(appearance), m_refreshState(refreshState), m_statsState(statistics), m_windowState(windowState), m_db(db), m_shell(shell), m_menus(menus),
      m_hooks(std::move(hooks))
{
    // The widgets are found by object name. Any that is missing leaves its pointer null, and the
    // methods below check it before use.
    m_tree = m_window.findChild<QTreeWidget *>(QStringLiteral("树形列表框_选项"));
    m_libraries = m_window.findChild<QComboBox *>(QStringLiteral("下拉框_文件下拉框"));
    m_libraryName = m_window.findChild<QLabel *>(QStringLiteral("标签_媒体库名"));
    if (m_tree) {
        // The delegate is parented to the tree, so the tree deletes it.
        m_tree->setItemDelegate(new NodeDelegate(m_tree, m_appearance));
        m_tree->setTextElideMode(Qt::ElideRight);
        m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
        // The tree itself is filtered only for Enter (focus); painting and mouse moves arrive on
        // the viewport.
        m_tree->installEventFilter(this);
        // the hover and selection bands are painted under the rows (rowBands)
        m_tree->viewport()->installEventFilter(this);
        // Tracking delivers MouseMove without a pressed button, which is what drives the hover
        // band.
        m_tree->setMouseTracking(true);
        // a click on an expand arrow toggles the node and reaches no handler
        connect(m_tree, &QTreeWidget::itemClicked, this,
                [this](QTreeWidgetItem *item, int) { onNodeClick(item); });
        // itemAt returns null over empty space, so a right click there opens no menu.
        connect(m_tree, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint &p) {
            if (QTreeWidgetItem *item = m_tree->itemAt(p))
                onNodeMenu(item, m_tree->viewport()->mapToGlobal(p));
        });
    }
    // The signal also fires while buildTree clears and refills the box; libraryChosen ignores
    // those through m_filling.
    if (m_libraries)
        connect(m_libraries, &QComboBox::currentIndexChanged, this, &NavigationTree::libraryChosen);
    // the settings page's two boxes show or hide their nodes as they are
    // ticked; only the person's click, not the settings restored at start
    for (const char *name : {"选择框_显示类别", "选择框_显示系列"})
        if (auto *box = m_window.findChild<QAbstractButton *>(QString::fromUtf8(name)))
            connect(box, &QAbstractButton::clicked, this, [this] { buildTree(); });
    // The counts read the catalogue file over a connection of their own.
    const char *file = m_db.handle() ? sqlite3_db_filename(m_db.handle(), "main") : nullptr;
    // No counter is made when SQLite reports no file name or an empty one, which it does for
    // in-memory and temporary databases.
    if (file && *file) {
        m_counter = std::make_unique<TreeCounter>(file);
        // Each finished count run pushes the counter's latest results into the nodes.
        connect(m_counter.get(), &TreeCounter::counted, this,
                [this] { applyCounts(m_counter->counts()); });
    }
}

NavigationTree::~NavigationTree() = default;

NodeKind NavigationTree::kindOf(const QTreeWidgetItem *node)
{
    // A null node reads as Group, a kind that clicks and menus ignore.
    return node ? static_cast<NodeKind>(node->data(0, kKindRole).toInt()) : NodeKind::Group;
}

std::string NavigationTree::nodeText(const QTreeWidgetItem *node)
{
    if (!node)
        return {};
    const QVariant bytes = node->data(0, kNodeBytesRole);
    // The stored bytes are preferred so a name that is not valid UTF-8 comes back exactly as
    // written; items without that role fall back to their display text.
    return bytes.isValid() ? bytes.toByteArray().toStdString() : node->text(0).toStdString();
}

QTreeWidgetItem *NavigationTree::addNode(QTreeWidgetItem *parent, NodeKind kind,
                                         const std::string &text, int height)
{
    auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
    item->setText(0, shown(text));
    item->setData(0, kKindRole, static_cast<int>(kind));
    item->setData(0, kNodeBytesRole, QByteArray::fromStdString(text));
    // Only the height is set; a width of 0 leaves the width to the view.
    item->setSizeHint(0, QSize(0, height));
    item->setForeground(0, QColor::fromRgba(m_appearance.textColour));
    return item;
}

void NavigationTree::buildTree(bool startUp)
{
    if (!m_tree)
        return;
    // clear() below deletes every item, so the remembered menu node would dangle.
    m_menuNode = nullptr;
    // Kept true until the tree and drop-down are refilled, so the drop-down's index signals during
    // the rebuild do nothing.
    m_filling = true;
    // A rebuild keeps what the person opened and chose: the expanded nodes
    // and the selection come back wherever the same node is built again.
    std::map<std::string, bool> expanded;
    std::string selected;
    // Collapsed nodes are recorded too, so a node the person collapsed stays collapsed even where
    // the defaults below expand it.
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        expanded[nodePath(*it)] = (*it)->isExpanded();
    if (QTreeWidgetItem *current = m_tree->currentItem())
        selected = nodePath(current);
    m_tree->clear();
    if (m_libraries)
        m_libraries->clear();

    const QColor text = QColor::fromRgba(m_appearance.textColour);
    // This group must stay the first top-level item: libraryNode looks only at index 0.
    auto *mine = addNode(nullptr, NodeKind::Group, "我的媒体", 32);
    mine->setIcon(0, makeIcon(IconKind::Folder, text, 20));

    LibraryCatalogue libraries(m_db);
    const std::vector<std::string> names = libraries.libraryNames();
    for (const std::string &name : names) {
        if (!m_libraries)
            break;
        m_libraries->addItem(shown(name), QByteArray::fromStdString(name));
        // The matching library becomes the box's current entry; the signal this fires is ignored
        // because m_filling is set.
        if (name == m_browse.library)
            m_libraries->setCurrentIndex(m_libraries->count() - 1);
    }
    for (const std::string &name : names) {
        QTreeWidgetItem *library = addNode(mine, NodeKind::Library, name, 30);
        library->setData(0, kCountRole,
                         QString::fromStdString(libraryCountText(libraries.titleCount(name))));
        if (const auto record = libraries.readLibrary(name))
            for (const std::string &folder : record->folders)
                addNode(library, NodeKind::Folder, folderNodeText(folder), 30);
        addLibraryExtras(library, name);
        // Libraries start collapsed; the saved state below reopens any that were expanded before
        // the rebuild.
        library->setExpanded(false);
    }

    auto *views = addNode(nullptr, NodeKind::Group, "信息统计", 32);
    views->setIcon(0, makeIcon(IconKind::Info, text, 20));
    // A missing check box counts as unticked, so its view is left out.
    auto ticked = [this](const char *name) {
        const auto *box = m_window.findChild<QAbstractButton *>(QString::fromUtf8(name));
        return box && box->isChecked();
    };
    for (const char *view : {"已看", "收藏", "目录", "演员"})
        addNode(views, NodeKind::View, view, 30);
    if (ticked("选择框_显示类别"))
        addNode(views, NodeKind::View, "类别", 30);
    if (ticked("选择框_显示系列"))
        addNode(views, NodeKind::View, "系列", 30);
    if (m_hooks.showDuplicates) {
        addNode(views, NodeKind::View, "重复", 30);
        // Without a duplicateCount hook the count is -1, which shows no count text.
        setDuplicateCount(m_hooks.duplicateCount ? m_hooks.duplicateCount() : -1);
    }

    auto *service = addNode(nullptr, NodeKind::Group, "服务选项", 32);
    service->setIcon(0, makeIcon(IconKind::Settings, text, 20));
    addNode(service, NodeKind::Service, "设置", 30);

    // Groups open by default; a saved state for the same path below overrides this.
    for (QTreeWidgetItem *group : {mine, views, service})
        group->setExpanded(true);
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        const std::string path = nodePath(*it);
        if (const auto was = expanded.find(path); was != expanded.end())
            (*it)->setExpanded(was->second);
        // Only the first node with the saved path is selected; clearing the path keeps later nodes
        // with the same path from taking the selection.
        if (!selected.empty() && path == selected) {
            m_tree->setCurrentItem(*it);
            selected.clear();
        }
    }
    m_filling = false;
    // Called after m_filling is cleared and the new nodes exist, so the counts land on them.
    refreshCounts();

    // Runs only on the start-up build and only with at least one library.
    if (startUp && !names.empty() && m_hooks.settleLibrary)
        m_hooks.settleLibrary();
}

void NavigationTree::setDuplicateCount(int groups)
{
    if (QTreeWidgetItem *node = viewNode(QStringLiteral("重复")))
        node->setData(0, kCountRole, groups < 0 ? QString() : QString::number(groups));
}

void NavigationTree::updateTitleCount(const std::string &library)
{
    if (QTreeWidgetItem *node = libraryNode(library))
        node->setData(0, kCountRole, QString::fromStdString(libraryCountText(
                                         LibraryCatalogue(m_db).titleCount(library))));
}

bool NavigationTree::refuse()
{
    return refuseWhileRefreshing(m_refreshState, m_shell);
}

void NavigationTree::switchToLibraryView()
{
    if (m_hooks.clearSearch)
        m_hooks.clearSearch();
    // The return page is set before the covers page is shown.
    m_windowState.returnPage = MainPage::Covers;
    if (m_hooks.showPage)
        m_hooks.showPage(MainPage::Covers);
}

void NavigationTree::onNodeClick(QTreeWidgetItem *node)
{
    if (!node || refuse())
        return;
    // The player is closed before the kind is looked at, so even a click on a group closes it.
    if (m_hooks.closePlayer)
        m_hooks.closePlayer();
    const std::string text = nodeText(node);
    auto closePanel = [this] {
        if (m_hooks.closeSidePanel)
            m_hooks.closeSidePanel();
    };
    switch (kindOf(node)) {
    case NodeKind::Library:
        switchToLibraryView();
        m_browse.library = text;
        if (m_libraryName)
            m_libraryName->setText(shown(text));
        m_browse.folderFilter.clear();
        closePanel();
        if (m_hooks.showCurrentLibrary)
            m_hooks.showCurrentLibrary();
        return;
    case NodeKind::Folder: {
        switchToLibraryView();
        // A folder node belongs to the library node above it, so that library becomes the current
        // one.
        m_browse.library = nodeText(node->parent());
        const std::string folder = folderOfNodeText(text);
        if (m_libraryName) {
            // The node text hides its path behind 32 blanks, which only works
            // in a label narrower than this header: show the folder's name and
            // keep the full text for whoever needs it.
            const std::string head = m_browse.library + " - ";
            // The header shows the library, " - " and the folder's display name; the property
            // keeps the library, " - " and the whole node text.
            m_libraryName->setProperty("fullText", shown(head + text));
            m_libraryName->setText(shown(head + displayNameOf(folder)));
        }
        closePanel();
        m_browse.folderFilter = folder;
        if (m_hooks.showCurrentLibrary)
            m_hooks.showCurrentLibrary();
        return;
    }
    case NodeKind::ContinueWatching:
    case NodeKind::SavedSearch:
        extraNodeClick(node);
        return;
    case NodeKind::View:
        break;
    case NodeKind::Service:
        closePanel();
        if (m_hooks.showPage)
            m_hooks.showPage(MainPage::Settings);
        if (m_hooks.showPictureDirectories)
            m_hooks.showPictureDirectories();
        return;
    case NodeKind::Group:
        return;
    }

    // These two views keep the current library but drop any folder filter.
    if (text == "已看" || text == "收藏") {
        switchToLibraryView();
        if (m_libraryName)
            m_libraryName->setText(shown(m_browse.library));
        m_browse.folderFilter.clear();
        closePanel();
        if (m_hooks.showMarkedView)
            m_hooks.showMarkedView(text == "已看" ? MarkView::Watched : MarkView::Favourites);
        return;
    }
    // Without the showDuplicates hook, "重复" falls through to the type lookup below and, matching
    // none, does nothing.
    if (text == "重复" && m_hooks.showDuplicates) {
        closePanel();
        m_hooks.showDuplicates();
        return;
    }
    // Each statistics view text maps to the type number passed to fillStatistics; any other view
    // text leaves -1 and returns.
    int type = -1;
    if (text == "目录")
        type = 0;
    else if (text == "演员")
        type = 11;
    else if (text == "类别")
        type = 10;
    else if (text == "系列")
        type = 9;
    if (type < 0)
        return;
    m_windowState.returnPage = MainPage::Statistics;
    closePanel();
    m_statsState.statisticsType = type;
    // Type 0 leaves the drop-down as it is; the other types first set it to the library in use.
    if (type != 0)
        showLibraryInBox();
    if (m_hooks.fillStatistics)
        m_hooks.fillStatistics(type);
    if (m_hooks.showPage)
        m_hooks.showPage(MainPage::Statistics);
}

void NavigationTree::onNodeMenu(QTreeWidgetItem *node, const QPoint &screenPos)
{
    if (!node || refuse())
        return;
    const NodeKind kind = kindOf(node);
    if (kind == NodeKind::SavedSearch) {
        openSavedSearchMenu(node, screenPos);
        return;
    }
    if (kind != NodeKind::Library && kind != NodeKind::Folder)
        return;
    // Only library and folder menus use m_menuNode; the saved-search menu is opened through its
    // own handler.
    m_menuNode = node;
    const bool library = kind == NodeKind::Library;
    // These texts are compared literally in libraryMenuEntry and folderMenuEntry, so both places
    // must change together.
    const std::vector<const char *> texts =
        library ? std::vector<const char *>{"删除媒体库", "重置媒体库", "刷新"}
                : std::vector<const char *>{"打开目录", "移除目录", "列表播放", "刷新"};
    std::vector<PopupEntry> entries;
    for (const char *t : texts)
        entries.push_back({QString::fromUtf8(t), {}});
    m_menus.open(QString::fromUtf8(library ? kLibraryMenu : kFolderMenu), std::move(entries),
                 screenPos, popupMenuStyle(m_appearance.skin, kMenuEntryWidth));
}

bool NavigationTree::dispatchMenu(const QString &menuName, const QString &entryText)
{
    if (menuName == QString::fromUtf8(kLibraryMenu))
        libraryMenuEntry(entryText);
    else if (menuName == QString::fromUtf8(kFolderMenu))
        folderMenuEntry(entryText);
    else if (menuName == QString::fromUtf8(kSavedSearchMenu))
        savedSearchMenuEntry(entryText);
    else
        return false;
    // False lets the caller pass a menu that is not the tree's to another handler.
    return true;
}

void NavigationTree::libraryMenuEntry(const QString &entry)
{
    // "刷新" needs no node and is allowed during a refresh; it only rebuilds the tree.
    if (entry == QStringLiteral("刷新")) {
        buildTree();
        return;
    }
    if (!m_menuNode || kindOf(m_menuNode) != NodeKind::Library || refuse())
        return;
    const std::string name = nodeText(m_menuNode);
    if (entry == QStringLiteral("删除媒体库")) {
        if (m_hooks.deleteLibrary)
            m_hooks.deleteLibrary(name);
    } else if (entry == QStringLiteral("重置媒体库")) {
        if (m_hooks.resetLibrary)
            m_hooks.resetLibrary(name);
    } else {
        return;
    }
    // The rebuild after a delete or reset also clears m_menuNode.
    buildTree();
}

void NavigationTree::folderMenuEntry(const QString &entry)
{
    if (entry == QStringLiteral("刷新")) {
        buildTree();
        return;
    }
    // After a rebuild m_menuNode is null, so an entry chosen from a menu opened before it does
    // nothing.
    if (!m_menuNode || kindOf(m_menuNode) != NodeKind::Folder)
        return;
    const std::string folder = folderOfNodeText(nodeText(m_menuNode));
    if (entry == QStringLiteral("打开目录")) {
        const QUrl url = QUrl::fromLocalFile(shown(folder));
        Shell &shell = m_shell;
        auto noFileManager = [&shell] { shell.popup("没有可以打开此目录的程序", "失败"); };
        if (m_hooks.openUrl ? !m_hooks.openUrl(url) : !openWithDefaultApp(folder, noFileManager))
            noFileManager();
    } else if (entry == QStringLiteral("移除目录")) {
        // Removal is refused during a refresh, while opening and playing the folder are not.
        if (!refuse())
            removeFolderOfNode();
    } else if (entry == QStringLiteral("列表播放")) {
        if (m_hooks.playFolder)
            m_hooks.playFolder(folder);
        else
            playFolder(folder);
    }
}

void NavigationTree::removeFolderOfNode()
{
    // The node is captured, then m_menuNode cleared before the delete, so nothing keeps a pointer
    // to the freed item.
    QTreeWidgetItem *node = m_menuNode;
    const std::string folder = folderOfNodeText(nodeText(node));
    const std::string library = nodeText(node->parent());
    removeFolderFromLibrary(m_db, library, folder);
    // the library's titles under that folder stay in its table
    m_menuNode = nullptr;
    delete node;
}

void NavigationTree::playFolder(const std::string &folder)
{
    const auto *box = m_window.findChild<QLineEdit *>(QStringLiteral("编辑框_本地播放器目录"));
    const QString player = box ? box->text() : QString();
    // The player setting must name an existing file; an empty or wrong path only shows the popup.
    if (player.isEmpty() || !QFileInfo(player).isFile()) {
        m_shell.popup("请现在设置里添加正确的本地播放器路径", "完成");
        return;
    }
    // the folder is one argument; no shell ever sees it
    const QStringList arguments{shown(folder)};
    if (m_hooks.startDetached)
        m_hooks.startDetached(player, arguments);
    else
        QProcess::startDetached(player, arguments);
}

void NavigationTree::showLibraryInBox()
{
    if (!m_libraries)
        return;
    m_filling = true; // not a choice of the user's
    // findText returns -1 when the library is not in the box, and index -1 leaves nothing
    // selected.
    m_libraries->setCurrentIndex(m_libraries->findText(shown(m_browse.library)));
    m_filling = false;
}

void NavigationTree::libraryChosen(int index)
{
    // Index -1 arrives when the box is cleared or left empty.
    if (m_filling || !m_libraries || index < 0)
        return;
    const std::string name = m_libraries->itemData(index).toByteArray().toStdString();
    if (refuse()) {
        // switching libraries under a running refresh is refused like every
        // other switch; the box goes back to the library in use
        showLibraryInBox();
        return;
    }
    // The folder filter is dropped only for a different library, so choosing the same one again
    // keeps the folder.
    if (name != m_browse.library)
        m_browse.folderFilter.clear();
    m_browse.library = name;
    if (m_libraryName)
        m_libraryName->setText(shown(name));
    if (m_hooks.showCurrentLibrary)
        m_hooks.showCurrentLibrary();
    // The statistics page is refilled for the newly chosen library with the type already in use.
    if (m_hooks.fillStatistics)
        m_hooks.fillStatistics(m_statsState.statisticsType);
}

QTreeWidgetItem *NavigationTree::libraryNode(const std::string &name) const
{
    if (!m_tree || m_tree->topLevelItemCount() == 0)
        return nullptr;
    // Libraries live only under the first top-level group, the one buildTree adds first.
    QTreeWidgetItem *mine = m_tree->topLevelItem(0);
    for (int i = 0; i < mine->childCount(); ++i)
        if (nodeText(mine->child(i)) == name)
            return mine->child(i);
    return nullptr;
}

QTreeWidgetItem *NavigationTree::groupChild(NodeKind kind, const QString *text) const
{
    if (!m_tree)
        return nullptr;
    for (int g = 0; g < m_tree->topLevelItemCount(); ++g) {
        QTreeWidgetItem *group = m_tree->topLevelItem(g);
        for (int i = 0; i < group->childCount(); ++i) {
            QTreeWidgetItem *node = group->child(i);
            // Text is matched against the display text, not the stored bytes.
            if (kindOf(node) == kind && (!text || node->text(0) == *text))
                return node;
        }
    }
    return nullptr;
}

QTreeWidgetItem *NavigationTree::viewNode(const QString &text) const
{
    return groupChild(NodeKind::View, &text);
}

QTreeWidgetItem *NavigationTree::serviceNode() const
{
    return groupChild(NodeKind::Service, nullptr);
}

QRect NavigationTree::rowBand(const QTreeWidgetItem *node) const
{
    if (!node)
        return {};
    const QRect cell = m_tree->visualItemRect(node);
    // An item that is not laid out, such as one under a collapsed parent, gives an invalid rect
    // and so no band.
    if (!cell.isValid())
        return {};
    // the whole row, from under the expand arrow to the right edge
    return QRect(4, cell.top() + 1, m_tree->viewport()->width() - 8, cell.height() - 2);
}

void NavigationTree::paintRowBands()
{
    const SkinColours colours = skinColours(m_appearance.skin);
    QPainter p(m_tree->viewport());
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    auto band = [&](const QTreeWidgetItem *node, const QColor &colour) {
        const QRect r = rowBand(node);
        if (r.isEmpty())
            return;
        p.setBrush(colour);
        p.drawRoundedRect(QRectF(r), 6, 6);
    };
    QWidget *viewport = m_tree->viewport();
    // The hovered row is taken from the cursor at paint time, and only while the mouse is over the
    // viewport.
    const QTreeWidgetItem *hovered =
        viewport->underMouse() ? m_tree->itemAt(viewport->mapFromGlobal(QCursor::pos())) : nullptr;
    // The hovered node is skipped here so it is painted once below, in the selection colour when
    // it is also selected.
    for (const QTreeWidgetItem *node : m_tree->selectedItems())
        if (node != hovered)
            band(node, colours.selection);
    if (hovered)
        band(hovered, hovered->isSelected() ? colours.selection : colours.hover);
}

void NavigationTree::setHoveredRow(const QTreeWidgetItem *node)
{
    const QRect next = rowBand(node);
    // An unchanged band means the mouse stayed in the same row, so nothing is repainted.
    if (next == m_hoverBand)
        return;
    // the bands span the row beyond the item's cell: repaint the whole rows
    m_tree->viewport()->update(m_hoverBand.adjusted(-4, 0, 4, 0));
    m_tree->viewport()->update(next.adjusted(-4, 0, 4, 0));
    m_hoverBand = next;
}

bool NavigationTree::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_tree && event->type() == QEvent::Enter)
        m_tree->setFocus();
    if (m_tree && watched == m_tree->viewport()) {
        switch (event->type()) {
        case QEvent::Paint:
            // under the rows, which the style now draws without a background
            paintRowBands();
            break;
        case QEvent::MouseMove:
            setHoveredRow(m_tree->itemAt(static_cast<QMouseEvent *>(event)->position().toPoint()));
            break;
        case QEvent::Leave:
            setHoveredRow(nullptr);
            break;
        default:
            break;
        }
    }
    // Every event goes on to the tree, so its own row painting follows the bands drawn here.
    return false;
}

} // namespace vesk::ui
