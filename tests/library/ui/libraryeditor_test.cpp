// The library editor on the real main window over a real catalogue: create,
// the folder list rules, save and rename, delete and reset, the refusal
// while a refresh runs.

#include "library/ui/libraryfixture.h"

#include <QComboBox>
#include <QTableWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::ui;
using vesk::test::LibraryFixture;
using vesk::test::u;

namespace
{

// Collects column c of every row. Each cell is dereferenced, so every row must have an item in
// that column.
QStringList column(QTableWidget *t, int c)
{
    QStringList out;
    for (int r = 0; r < t->rowCount(); ++r)
        out << t->item(r, c)->text();
    return out;
}

} // namespace

// The editor opens in New mode with 按钮_新建 shown and 按钮_保存 hidden. A missing name is refused by
// popup. A valid name creates the table and the record and starts a refresh, and that refresh
// reports the empty folder list. A repeated name is refused without starting one.
TEST(LibraryEditor, CreateWithoutFoldersMakesTheTableAndRunsAnEmptyRefresh)
{
    LibraryFixture f;
    f.press("按钮_新建媒体库");
    EXPECT_EQ(f.editor->mode(), LibraryEditor::Mode::New);
    EXPECT_TRUE(f.c<QWidget>("按钮_保存")->isHidden());
    EXPECT_FALSE(f.c<QWidget>("按钮_新建")->isHidden());
    // The four columns are addressed below through PathColumn, NumberColumn, RemoveColumn and
    // RefreshColumn.
    EXPECT_EQ(f.c<QTableWidget>("超级列表框_目录路径")->columnCount(), 4);

    // no name first
    f.press("按钮_新建");
    EXPECT_EQ(f.shell.count("失败", "请填写媒体库名"), 1);

    f.c<QLineEdit>("编辑框_媒体库名")->setText(u("电影"));
    // This index is what readLibrary later returns as viewIndex.
    f.c<QComboBox>("下拉框_默认视图")->setCurrentIndex(1);
    f.press("按钮_新建");
    EXPECT_TRUE(f.state.refresh.refreshRunning); // started before the worker ran
    // Waits until the worker clears refreshRunning. The checks below rely on the end of the
    // refresh having run.
    ASSERT_TRUE(f.refreshDone());

    EXPECT_TRUE(LibraryCatalogue(f.db).libraryTableExists("电影"));
    const auto record = LibraryCatalogue(f.db).readLibrary("电影");
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->folders.empty());
    EXPECT_EQ(record->viewIndex, 1);
    EXPECT_EQ(f.state.browse.library, "电影");
    EXPECT_EQ(f.c<QLabel>("标签_媒体库名")->text(), u("电影"));
    // Even a library with no folders gets one 媒体库内未添加文件夹 popup from its refresh.
    EXPECT_EQ(f.shell.count("失败", "媒体库内未添加文件夹"), 1);
    EXPECT_EQ(f.editor->mode(), LibraryEditor::Mode::Hidden);
    // the end of the refresh rebuilt the tree
    QTreeWidgetItem *node = f.tree->libraryNode("电影");
    ASSERT_NE(node, nullptr);
    // The count is held as text right-aligned in three characters, so zero titles reads "  0".
    EXPECT_EQ(node->data(0, NavigationTree::kCountRole).toString(), u("  0"));

    // the same name again is refused and changes nothing
    f.press("按钮_新建媒体库");
    f.c<QLineEdit>("编辑框_媒体库名")->setText(u("电影"));
    f.press("按钮_新建");
    EXPECT_EQ(f.shell.count("失败", "已存在相同媒体库名,请更名重试"), 1);
    // refreshRunning stays false, so the refused create started no refresh.
    EXPECT_FALSE(f.state.refresh.refreshRunning);
    EXPECT_EQ(LibraryCatalogue(f.db).libraryNames().size(), 1u);
}

// f.picked is what the pickFolder hook returns for every folder dialog. Picking one folder twice
// adds one row, and picking the parent adds the sub-folders that are not yet listed.
TEST(LibraryEditor, FolderPickerDuplicateRulesAndCreateImportsTheTitles)
{
    LibraryFixture f;
    const auto root = f.home.scratch("videos");
    // Each sub-folder holds one title. The upper-case "C" shows the byte order of the sub-folder
    // pick.
    for (const char *sub : {"b", "a", "C"})
        test::writeTitle(root / sub / "t1", std::string("X") + sub + "-001");
    const std::string a = (root / "a").string();

    f.press("按钮_新建媒体库");
    auto *list = f.c<QTableWidget>("超级列表框_目录路径");
    f.picked = QString::fromStdString(a);
    f.press("按钮_选择文件夹");
    // The second pick of the same folder adds no row and pops 目录已存在 once. The path box keeps the
    // picked path.
    f.press("按钮_选择文件夹");
    EXPECT_EQ(list->rowCount(), 1);
    EXPECT_EQ(f.shell.count("失败", "目录已存在"), 1);
    EXPECT_EQ(f.c<QLineEdit>("编辑框_加载路径")->text(), f.picked);

    // sub-folders in byte order ("C" before "a"), the present one skipped silently
    f.picked = QString::fromStdString(root.string());
    f.press("按钮_选择子文件夹");
    const QString r = f.picked + "/";
    // "a" stays first as it was already present. The new "C" and "b" follow in byte order and are
    // numbered 1 to 3. The popup count stays 1, because present sub-folders are skipped without a
    // popup.
    EXPECT_EQ(column(list, LibraryEditor::PathColumn), QStringList({r + "a", r + "C", r + "b"}));
    EXPECT_EQ(column(list, LibraryEditor::NumberColumn), QStringList({"1", "2", "3"}));
    EXPECT_EQ(column(list, LibraryEditor::RemoveColumn).join(","), u("删除,删除,删除"));
    EXPECT_EQ(f.shell.count("失败", "目录已存在"), 1);

    // a cancelled picker empties the path box and adds nothing
    f.picked.clear();
    f.press("按钮_选择文件夹");
    EXPECT_EQ(list->rowCount(), 3);
    EXPECT_TRUE(f.c<QLineEdit>("编辑框_加载路径")->text().isEmpty());

    // removing a row keeps the other numbers as they were
    f.editor->cellClicked(1, LibraryEditor::RemoveColumn);
    EXPECT_EQ(column(list, LibraryEditor::NumberColumn), QStringList({"1", "3"}));

    f.c<QLineEdit>("编辑框_媒体库名")->setText(u("lib"));
    f.press("按钮_新建");
    ASSERT_TRUE(f.refreshDone());
    // Stored folders are joined with "||". Only a and b remain, and the create imports their two
    // titles.
    EXPECT_EQ(f.storedFolders("lib"), r.toStdString() + "a||" + r.toStdString() + "b");
    EXPECT_EQ(LibraryCatalogue(f.db).titleCount("lib"), 2);
    EXPECT_EQ(f.wall->libraryModel().rowCount(), 2);
    EXPECT_EQ(f.c<QLabel>("标签_项目数量")->text(), u("2个项目"));
    EXPECT_EQ(f.tree->libraryNode("lib")->childCount(), 3); // two folders and 继续观看
    // rfind at position 0 checks a prefix, because the elapsed time follows the added/found count.
    EXPECT_EQ(f.shell.title.rfind("添加2/2部影片,耗时：", 0), 0u) << f.shell.title;
}

// In Edit mode, saving under another library's name is refused. Both records, the current library
// and the mode stay as they were, even though a folder was picked into the editor. A free name
// then renames the record and the table, keeps the row, stores the picked folder too and rebuilds
// the tree.
TEST(LibraryEditor, SaveUnderAnExistingNameChangesNothingAndRenameMovesTheTable)
{
    LibraryFixture f;
    f.makeLibrary("A", {"/x/one"});
    f.makeLibrary("B", {"/x/two"});
    // Gives library A one title row, so the rename can be seen to carry it. A library's table is
    // "local_" followed by its name.
    f.db.run("insert into local_A (only_code) values (?)", {"/x/one/t/"});
    f.state.browse.library = "A";

    f.window->hooks().openLibraryEditor(); // 超级按钮_其他设置
    ASSERT_EQ(f.editor->mode(), LibraryEditor::Mode::Edit);
    EXPECT_EQ(f.c<QLineEdit>("编辑框_媒体库名")->text(), u("A"));
    // Column 1 holds the path, read here by index instead of PathColumn.
    EXPECT_EQ(column(f.c<QTableWidget>("超级列表框_目录路径"), 1), QStringList({"/x/one"}));
    EXPECT_TRUE(f.c<QWidget>("按钮_新建")->isHidden());

    f.c<QLineEdit>("编辑框_媒体库名")->setText(u("B"));
    f.picked = "/x/three";
    f.press("按钮_选择文件夹");
    f.press("按钮_保存");
    EXPECT_EQ(f.shell.count("失败", "已存在相同媒体库名,请更名重试"), 1);
    EXPECT_EQ(f.state.browse.library, "A");
    EXPECT_EQ(f.storedFolders("A"), "/x/one");
    EXPECT_EQ(f.storedFolders("B"), "/x/two");
    EXPECT_EQ(LibraryCatalogue(f.db).titleCount("A"), 1);
    EXPECT_EQ(f.editor->mode(), LibraryEditor::Mode::Edit);

    // an unused name renames the table with its rows and the row
    f.c<QLineEdit>("编辑框_媒体库名")->setText(u("C"));
    f.press("按钮_保存");
    EXPECT_EQ(f.shell.count("完成", "保存成功"), 1);
    EXPECT_EQ(f.state.browse.library, "C");
    EXPECT_FALSE(LibraryCatalogue(f.db).libraryTableExists("A"));
    EXPECT_EQ(LibraryCatalogue(f.db).titleCount("C"), 1);
    // The folder picked before the refused save is stored now, so the editor's rows lived through
    // the refusal.
    EXPECT_EQ(f.storedFolders("C"), "/x/one||/x/three");
    // storedFolders gives "<no row>" when readLibrary finds no record, so the old record is gone.
    EXPECT_EQ(f.storedFolders("A"), "<no row>");
    EXPECT_EQ(f.editor->mode(), LibraryEditor::Mode::Hidden);
    EXPECT_NE(f.tree->libraryNode("C"), nullptr);
    EXPECT_EQ(f.tree->libraryNode("A"), nullptr);
}

// Deleting the last library clears the current name and sets the label to 未创建媒体. It also empties
// the wall and the count label and drops the table and the record. Afterwards the editor refuses
// to open with 当前未选择媒体库.
TEST(LibraryEditor, DeletingTheOnlyLibraryLeavesNoneAndAnEmptyWall)
{
    LibraryFixture f;
    const auto root = f.home.scratch("v");
    test::writeTitle(root / "t1", "AB-001");
    f.makeLibrary("only", {root.string()});
    f.state.browse.library = "only";
    // A real AddNew refresh puts the one title on the wall before the delete.
    ASSERT_TRUE(f.refresh->startRefresh(RefreshMode::AddNew));
    ASSERT_TRUE(f.refreshDone());
    ASSERT_EQ(f.wall->libraryModel().rowCount(), 1);

    f.window->hooks().openLibraryEditor();
    f.press("按钮_删除媒体库");
    EXPECT_EQ(f.shell.count("完成", "删除媒体库成功"), 1);
    EXPECT_TRUE(f.state.browse.library.empty());
    EXPECT_EQ(f.c<QLabel>("标签_媒体库名")->text(), u("未创建媒体"));
    EXPECT_EQ(f.wall->libraryModel().rowCount(), 0);
    EXPECT_TRUE(f.c<QLabel>("标签_项目数量")->text().isEmpty());
    EXPECT_FALSE(LibraryCatalogue(f.db).libraryTableExists("only"));
    EXPECT_TRUE(LibraryCatalogue(f.db).libraryNames().empty());
    EXPECT_EQ(f.editor->mode(), LibraryEditor::Mode::Hidden);
    EXPECT_EQ(f.tree->tree()->topLevelItem(0)->childCount(), 0);

    // with no library the editor cannot open for editing
    f.window->hooks().openLibraryEditor();
    EXPECT_EQ(f.shell.count("失败", "当前未选择媒体库"), 1);
}

// A reset keeps the library and its table but empties the shown wall. A delete then makes the
// remaining library current and updates the name label.
TEST(LibraryEditor, DeleteAndResetSettleOnTheNextLibrary)
{
    LibraryFixture f;
    f.makeLibrary("first", {});
    f.makeLibrary("second", {});
    // A row inserted directly gives the wall one entry without running a refresh.
    f.db.run("insert into local_second (only_code) values (?)", {"/s/t/"});
    f.state.browse.library = "second";
    f.wall->showLibrary();
    ASSERT_EQ(f.wall->libraryModel().rowCount(), 1);

    // resetting the shown library empties its wall as well
    f.editor->resetLibrary("second");
    EXPECT_EQ(f.shell.count("完成", "重置媒体库成功"), 1);
    EXPECT_EQ(f.state.browse.library, "second");
    EXPECT_EQ(f.wall->libraryModel().rowCount(), 0);
    EXPECT_TRUE(LibraryCatalogue(f.db).libraryTableExists("second"));

    f.editor->deleteLibrary("second");
    EXPECT_EQ(f.state.browse.library, "first");
    EXPECT_EQ(f.c<QLabel>("标签_媒体库名")->text(), u("first"));
}

// While refreshRunning is set, each listed button pops kRefreshRefusal exactly once. So does
// opening the editor, and so does a refresh-column click. The library and the editor mode are left
// as they were.
TEST(LibraryEditor, EveryActionIsRefusedWhileARefreshRuns)
{
    LibraryFixture f;
    f.makeLibrary("lib", {"/x"});
    f.state.browse.library = "lib";
    f.state.refresh.refreshRunning = true; // as a running refresh leaves it
    const std::string refusal = kRefreshRefusal;
    int expected = 0;
    for (const char *button :
         {"按钮_新建媒体库", "按钮_新建", "按钮_保存", "按钮_删除媒体库", "按钮_重置媒体库",
          "按钮_选择文件夹", "按钮_选择子文件夹", "超级按钮_设置关闭"}) {
        SCOPED_TRACE(button);
        f.press(button);
        // Pre-incrementing makes each press add exactly one refusal.
        EXPECT_EQ(f.shell.count("失败", refusal), ++expected);
    }
    f.window->hooks().openLibraryEditor();
    f.editor->cellClicked(0, LibraryEditor::RefreshColumn);
    // There are two more refusals: one for opening the editor and one for the cell click.
    EXPECT_EQ(f.shell.count("失败", refusal), expected + 2);
    EXPECT_TRUE(LibraryCatalogue(f.db).libraryTableExists("lib"));
    EXPECT_EQ(f.editor->mode(), LibraryEditor::Mode::Hidden);
    // The flag was set by hand and no worker ran to clear it, so the test resets it itself.
    f.state.refresh.refreshRunning = false;
}
