// The navigation tree on the real main window over a real catalogue: nodes
// and count texts, node clicks, the two node menus, the library drop-down.

#include "library/ui/libraryfixture.h"
#include "widgets/skin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::ui;
using vesk::test::LibraryFixture;
using vesk::test::u;

namespace
{

// Inserts n rows into the library's local_ table, keyed prefix + index + "/"; for example, prefix
// "/m/a/" with n 3 gives "/m/a/0/", "/m/a/1/" and "/m/a/2/". The library name is pasted into the
// table name, so it must be one that makeLibrary created.
void addRows(CatalogueDb &db, const std::string &library, int n, const std::string &prefix)
{
    // One savepoint spans every insert, so the rows are written together instead of one write per
    // row, and it is released once all are in.
    Savepoint sp(db, "fill");
    // A single prepared statement serves all rows; the reset after each exec lets it be bound and
    // run again.
    Statement st = db.prepare("insert into local_" + library + " (only_code) values (?)");
    for (int i = 0; i < n; ++i) {
        st.bind(1, prefix + std::to_string(i) + "/");
        st.exec();
        st.reset();
    }
    sp.release();
}

// Gathers the column-0 texts of a node's direct children in order, so one level of the tree can be
// compared with a single QStringList.
QStringList childTexts(QTreeWidgetItem *node)
{
    QStringList out;
    for (int i = 0; i < node->childCount(); ++i)
        out << node->child(i)->text(0);
    return out;
}

// Picks an entry in the popup the fixture currently shows, as a user would. Returns false when no
// menu is open or no entry text matches, so callers can ASSERT on it.
bool chooseOnScreen(LibraryFixture &f, const char *entry)
{
    PopupMenu *menu = f.menus->current();
    if (!menu)
        return false;
    for (std::size_t i = 0; i < menu->entries().size(); ++i) {
        // Matching is by exact text through u(), so a renamed entry makes the lookup fail instead
        // of choosing some other entry.
        if (menu->entries()[i].text == u(entry)) {
            menu->choose(static_cast<int>(i));
            return true;
        }
    }
    return false;
}

} // namespace

TEST(NavigationTree, NodesCountTextsAndOptionalViews)
{
    LibraryFixture f;
    f.makeLibrary("small", {"/m/a"});
    f.makeLibrary("big", {"/m/b", "/m/c/"});
    // One count stays below a thousand and one crosses it, which exercises the thousands comma in
    // the count text.
    addRows(f.db, "small", 999, "/m/a/");
    addRows(f.db, "big", 1234, "/m/b/");
    f.state.browse.library = "big";
    f.c<QCheckBox>("选择框_显示类别")->setChecked(true);
    f.c<QCheckBox>("选择框_显示系列")->setChecked(false);
    f.tree->buildTree();

    QTreeWidget *tree = f.tree->tree();
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    QTreeWidgetItem *mine = tree->topLevelItem(0);
    EXPECT_EQ(mine->text(0), u("我的媒体"));
    EXPECT_TRUE(mine->isExpanded());
    // Library nodes come in the order the libraries were made.
    EXPECT_EQ(childTexts(mine), QStringList({"small", "big"}));
    QTreeWidgetItem *small = f.tree->libraryNode("small");
    QTreeWidgetItem *big = f.tree->libraryNode("big");
    EXPECT_EQ(NavigationTree::kindOf(big), NodeKind::Library);
    EXPECT_FALSE(big->isExpanded());
    // Count texts carry two leading spaces and a comma before the last three digits: 999 gives "
    // 999", and 1234 gives "  1,234".
    EXPECT_EQ(small->data(0, NavigationTree::kCountRole).toString(), u("  999"));
    EXPECT_EQ(big->data(0, NavigationTree::kCountRole).toString(), u("  1,234"));
    ASSERT_EQ(big->childCount(), 3); // two folders, then 继续观看
    EXPECT_EQ(NavigationTree::kindOf(big->child(2)), NodeKind::ContinueWatching);
    EXPECT_EQ(NavigationTree::kindOf(big->child(1)), NodeKind::Folder);
    // A folder node's text is its last path part, 32 spaces, a bar and the folder as stored, so
    // the trailing slash of "/m/c/" survives.
    EXPECT_EQ(NavigationTree::nodeText(big->child(1)), "c" + std::string(32, ' ') + "|/m/c/");
    EXPECT_EQ(tree->topLevelItem(1)->text(0), u("信息统计"));
    // With 类别 checked and 系列 unchecked, the statistics group lists the four fixed views and then
    // 类别 only.
    EXPECT_EQ(childTexts(tree->topLevelItem(1)),
              QStringList({"已看", "收藏", "目录", "演员", "类别"}));
    EXPECT_EQ(tree->topLevelItem(2)->text(0), u("服务选项"));
    EXPECT_EQ(NavigationTree::kindOf(f.tree->serviceNode()), NodeKind::Service);

    auto *box = f.c<QComboBox>("下拉框_文件下拉框");
    // The drop-down holds one entry per library and shows the current one.
    ASSERT_EQ(box->count(), 2);
    EXPECT_EQ(box->currentText(), u("big"));

    // a click on either box in the settings shows the change at once
    f.c<QCheckBox>("选择框_显示类别")->click();
    // After the two clicks 类别 is off and 系列 is on, and the statistics group reflects this without
    // an explicit buildTree.
    f.c<QCheckBox>("选择框_显示系列")->click();
    EXPECT_EQ(childTexts(f.tree->tree()->topLevelItem(1)),
              QStringList({"已看", "收藏", "目录", "演员", "系列"}));

    // a removal reads the count of its library again, with no rebuild
    f.db.execute("delete from local_small where rowid in (select rowid from local_small limit 2)");
    // The pointer is kept to prove below that updateTitleCount changes the existing node in place:
    // the same node remains, and its count is read again from the table, 999 − 2 = 997.
    QTreeWidgetItem *node = f.tree->libraryNode("small");
    f.tree->updateTitleCount("small");
    EXPECT_EQ(f.tree->libraryNode("small"), node);
    EXPECT_EQ(node->data(0, NavigationTree::kCountRole).toString(), u("  997"));
}

TEST(NavigationTree, NodeClicksSwitchLibraryFolderViewsAndPages)
{
    LibraryFixture f;
    f.makeLibrary("A", {"/a"});
    f.makeLibrary("B", {"/b/x", "/b/y"});
    addRows(f.db, "A", 3, "/a/");
    // In B, /b/x/1/ and /b/y/1/ are watched and /b/x/2/ is the only favourite; these values fix
    // the view lists expected below.
    f.db.run("insert into local_B (only_code) values ('/b/x/1/'), ('/b/x/2/'), ('/b/y/1/')", {});
    f.db.run("update local_B set state_已看='真' where only_code <> '/b/x/2/'", {});
    f.db.run("update local_B set state_收藏='真' where only_code = '/b/x/2/'", {});
    std::vector<int> filled;
    // Both hooks only record, so statistics fills and player closes can be counted without real
    // widgets.
    f.tree->hooks().fillStatistics = [&](int type) { filled.push_back(type); };
    int playerClosed = 0;
    f.tree->hooks().closePlayer = [&] { ++playerClosed; };
    f.tree->buildTree();

    // Clicking a library node makes it current, loads its 3 rows and closes the player once.
    f.tree->onNodeClick(f.tree->libraryNode("A"));
    EXPECT_EQ(f.state.browse.library, "A");
    EXPECT_EQ(f.wall->libraryModel().rowCount(), 3);
    EXPECT_EQ(playerClosed, 1);

    // a folder of B while A is shown: B narrowed to that folder
    QTreeWidgetItem *folder = f.tree->libraryNode("B")->child(0);
    const std::string nodeText = NavigationTree::nodeText(folder);
    f.tree->onNodeClick(folder);
    EXPECT_EQ(f.state.browse.library, "B");
    EXPECT_EQ(f.state.browse.folderFilter, "/b/x");
    // The label shows "B - " plus the folder's last part, while its fullText property keeps the
    // whole node text, padding and path included.
    EXPECT_EQ(f.c<QLabel>("标签_媒体库名")->text().toStdString(), "B - x");
    EXPECT_EQ(f.c<QLabel>("标签_媒体库名")->property("fullText").toString().toStdString(),
              "B - " + nodeText);
    // Only /b/x/1/ and /b/x/2/ lie under /b/x, hence 2 rows.
    EXPECT_EQ(f.wall->libraryModel().rowCount(), 2);
    EXPECT_EQ(f.state.window.returnPage, MainPage::Covers);

    // the watched view ignores the folder filter
    f.tree->onNodeClick(f.tree->viewNode(u("已看")));
    EXPECT_TRUE(f.state.browse.folderFilter.empty());
    // The watched list is drawn from all of B, which is why /b/y/1/ appears although /b/x was the
    // folder shown before.
    EXPECT_EQ(f.state.browse.viewList, (std::vector<std::string>{"/b/x/1/", "/b/y/1/"}));
    EXPECT_EQ(f.c<QLabel>("标签_媒体库名")->text(), u("B"));
    f.tree->onNodeClick(f.tree->viewNode(u("收藏")));
    EXPECT_EQ(f.state.browse.viewList, std::vector<std::string>{"/b/x/2/"});

    // statistics views: return page, type, page 5
    struct Case {
        const char *node;
        int type;
    };
    // Both optional views are switched on and the tree rebuilt so 类别 and 系列 nodes exist for the
    // loop.
    f.c<QCheckBox>("选择框_显示类别")->setChecked(true);
    f.c<QCheckBox>("选择框_显示系列")->setChecked(true);
    f.tree->buildTree();
    // Each statistics node maps to a statisticsType number; 目录 maps to 0, 演员 to 11, 类别 to 10 and
    // 系列 to 9.
    for (const Case &c : {Case{"目录", 0}, Case{"演员", 11}, Case{"类别", 10}, Case{"系列", 9}}) {
        SCOPED_TRACE(c.node);
        // Starting each case on the covers page makes the switch to the statistics page
        // observable.
        f.window->showPage(MainPage::Covers);
        f.tree->onNodeClick(f.tree->viewNode(u(c.node)));
        EXPECT_EQ(f.state.statistics.statisticsType, c.type);
        EXPECT_EQ(f.state.window.returnPage, MainPage::Statistics);
        EXPECT_EQ(f.window->currentPage(), MainPage::Statistics);
        // The fill hook receives the same type that the click stored.
        EXPECT_EQ(filled.back(), c.type);
    }
    // Statistics clicks leave B selected in the drop-down.
    EXPECT_EQ(f.c<QComboBox>("下拉框_文件下拉框")->currentText(), u("B"));

    // the drop-down switches the library and fills the statistics again
    const std::size_t fills = filled.size();
    // Index 0 is library A: changing the drop-down alone switches the library, reloads the wall
    // with A's 3 rows and fills the statistics exactly once more.
    f.c<QComboBox>("下拉框_文件下拉框")->setCurrentIndex(0);
    EXPECT_EQ(f.state.browse.library, "A");
    EXPECT_EQ(f.wall->libraryModel().rowCount(), 3);
    EXPECT_EQ(filled.size(), fills + 1);

    // group nodes do nothing; every click is refused during a refresh
    f.tree->onNodeClick(f.tree->tree()->topLevelItem(0));
    EXPECT_EQ(f.state.browse.library, "A");
    // While refreshRunning is set, both a click and a menu request are refused: the library stays
    // A, no menu opens and the refusal is shown twice.
    f.state.refresh.refreshRunning = true;
    f.tree->onNodeClick(f.tree->libraryNode("B"));
    f.tree->onNodeMenu(f.tree->libraryNode("B"), QPoint(10, 10));
    EXPECT_EQ(f.state.browse.library, "A");
    EXPECT_EQ(f.menus->current(), nullptr);
    EXPECT_EQ(f.shell.count("失败", kRefreshRefusal), 2);
    // Cleared again so later calls on this fixture are no longer refused.
    f.state.refresh.refreshRunning = false;
}

TEST(NavigationTree, FolderMenuRemovesTheMiddleFolderAndPlaysWithTheExternalPlayer)
{
    LibraryFixture f;
    f.makeLibrary("lib", {"/f/one", "/f/two", "/f/three"});
    // One title lies under /f/two, the folder about to be removed.
    f.db.run("insert into local_lib (only_code) values ('/f/two/t/')", {});
    f.tree->buildTree();
    QTreeWidgetItem *library = f.tree->libraryNode("lib");
    ASSERT_EQ(library->childCount(), 4); // three folders and 继续观看

    // child(1) is the middle folder /f/two; its menu is 媒体库操作2, with four entries and 刷新 last.
    f.tree->onNodeMenu(library->child(1), QPoint(20, 20));
    PopupMenu *menu = f.menus->current();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->name(), u("媒体库操作2"));
    ASSERT_EQ(menu->entries().size(), 4u);
    EXPECT_EQ(menu->entries()[3].text, u("刷新"));
    ASSERT_TRUE(chooseOnScreen(f, "移除目录"));
    // Folders are stored joined by "||"; removing the middle one leaves the other two in their
    // order.
    EXPECT_EQ(f.storedFolders("lib"), "/f/one||/f/three");
    EXPECT_EQ(library->childCount(), 3);
    // Removing a folder keeps its titles: the row under /f/two stays in the table.
    EXPECT_EQ(LibraryCatalogue(f.db).titleCount("lib"), 1); // its titles stay

    // 列表播放: without a player file a hint, with one the folder as one argument
    f.tree->onNodeMenu(library->child(1), QPoint(20, 20));
    ASSERT_TRUE(chooseOnScreen(f, "列表播放"));
    // With no player path set, the hint is shown and nothing is started.
    EXPECT_EQ(f.shell.count("完成", "请现在设置里添加正确的本地播放器路径"), 1);
    EXPECT_TRUE(f.started.empty());
    // a real program that writes down its arguments, one per line
    const auto player = f.home.root() / "player";
    const auto out = f.home.root() / "played.txt";
    test::writeFile(player, "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '" + out.string() +
                                ".tmp' && mv '" + out.string() + ".tmp' '" + out.string() + "'\n");
    std::filesystem::permissions(player, std::filesystem::perms::owner_all);
    // With the hook cleared, the script is expected to run as a real process, and the test sees it
    // only through the file it writes.
    f.tree->hooks().startDetached = nullptr;
    f.c<QLineEdit>("编辑框_本地播放器目录")->setText(QString::fromStdString(player.string()));
    f.tree->onNodeMenu(library->child(1), QPoint(20, 20));
    ASSERT_TRUE(chooseOnScreen(f, "列表播放"));
    // The player runs detached, so the test polls for the result file instead of reading it at
    // once.
    ASSERT_TRUE(test::waitFor([&] { return std::filesystem::exists(out); }));
    // The folder path arrives as a single argument, with no split and no extra arguments.
    EXPECT_EQ(test::readFile(out), "/f/three\n");

    // the only folder removed leaves an empty folder list
    f.makeLibrary("single", {"/s/only"});
    f.tree->buildTree();
    f.tree->onNodeMenu(f.tree->libraryNode("single")->child(0), QPoint(20, 20));
    ASSERT_TRUE(chooseOnScreen(f, "移除目录"));
    // Removing the only folder leaves an empty stored text, with no "||" separator left behind.
    EXPECT_EQ(f.storedFolders("single"), "");
}

TEST(NavigationTree, LibraryMenuDeletesAndResetsTheNodesLibrary)
{
    LibraryFixture f;
    // Both libraries have no folders, so each node is a plain library node.
    f.makeLibrary("keep", {});
    f.makeLibrary("drop", {});
    addRows(f.db, "keep", 2, "/k/");
    f.state.browse.library = "keep";
    f.tree->buildTree();

    f.tree->onNodeMenu(f.tree->libraryNode("drop"), QPoint(20, 20));
    // A library node opens 媒体库操作, a different menu from the folder menu 媒体库操作2.
    EXPECT_EQ(f.menus->current()->name(), u("媒体库操作"));
    ASSERT_TRUE(chooseOnScreen(f, "删除媒体库"));
    EXPECT_EQ(f.shell.count("完成", "删除媒体库成功"), 1);
    // The deleted library's node is gone, and the current library, keep, is left as it was.
    EXPECT_EQ(f.tree->libraryNode("drop"), nullptr);
    EXPECT_EQ(f.state.browse.library, "keep");

    f.tree->onNodeMenu(f.tree->libraryNode("keep"), QPoint(20, 20));
    // Resetting empties keep's table, so its count text becomes "  0".
    ASSERT_TRUE(chooseOnScreen(f, "重置媒体库"));
    EXPECT_EQ(f.shell.count("完成", "重置媒体库成功"), 1);
    EXPECT_EQ(f.tree->libraryNode("keep")->data(0, NavigationTree::kCountRole).toString(),
              u("  0"));
}

TEST(NavigationTree, StartUpBuildShowsTheFirstLibraryWhenTheStoredOneIsGone)
{
    LibraryFixture f;
    f.makeLibrary("first", {});
    addRows(f.db, "first", 4, "/p/");
    f.state.browse.library = "local_电影"; // a name from an old settings file
    // buildTree(true) is the start-up build. When the stored library name matches no library, the
    // first library becomes current, its name goes into the label and its 4 rows are loaded.
    f.tree->buildTree(true);
    EXPECT_EQ(f.state.browse.library, "first");
    EXPECT_EQ(f.c<QLabel>("标签_媒体库名")->text(), u("first"));
    EXPECT_EQ(f.wall->libraryModel().rowCount(), 4);
}

TEST(NavigationTree, SelectedRowIsOneBlockAcrossTheFullRow)
{
    LibraryFixture f;
    f.makeLibrary("A", {"/a/x", "/a/y"});
    // Both skins are checked, since each brings its own style sheet.
    for (const Skin skin : {Skin::Dark, Skin::Light}) {
        SCOPED_TRACE(skin == Skin::Dark ? "dark" : "light");
        f.state.appearance.skin = skin;
        f.window->setStyleSheet(skinStyleSheet(skin));
        f.tree->buildTree();
        QTreeWidget *tree = f.tree->tree();
        // A fixed size keeps both rows inside the viewport for the grab.
        tree->resize(240, 432);
        // a library node (with its expand arrow) and a folder node one level deeper
        QTreeWidgetItem *library = f.tree->libraryNode("A");
        library->setExpanded(true);
        // child(1) is the folder /a/y, one level deeper than the library node, so the two rows are
        // indented differently.
        for (QTreeWidgetItem *node : {library, library->child(1)}) {
            tree->setCurrentItem(node);
            const QImage shot = tree->viewport()->grab().toImage();
            const QRect cell = tree->visualItemRect(node);
            // a line just inside the band's top edge, above the text and the
            // arrow: one colour from under the arrow to the right edge
            const int y = cell.top() + 3;
            const QRgb band = shot.pixel(12, y);
            // From x 12 to 12 pixels short of the right edge every pixel must equal the colour
            // taken at x 12.
            for (int x = 12; x < shot.width() - 12; ++x)
                ASSERT_EQ(shot.pixel(x, y), band) << "x " << x << " on " << node->text(0).toStdString();
            // and not the colour of the rows around it
            EXPECT_NE(shot.pixel(12, cell.top() - 6), band);
            EXPECT_NE(shot.pixel(shot.width() / 2, cell.bottom() + 6), band);
        }
    }
}
