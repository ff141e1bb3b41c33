// The refresh menu under 超级按钮_媒体库刷新 and the one-folder refresh of the
// editor's folder list, with real refreshes on the worker.

#include "library/ui/libraryfixture.h"
#include "scan/titlefolderscan.h"
#include "support/searchserver.h"

#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sys/vfs.h>

using namespace vesk;
using namespace vesk::ui;
using vesk::test::LibraryFixture;

namespace
{

// Chooses an entry of the menu on screen, as a click would.
bool chooseOnScreen(LibraryFixture &f, const char *entry)
{
    // The menu on screen, or null when none is open. The entry is matched by its text.
    PopupMenu *menu = f.menus->current();
    if (!menu)
        return false;
    for (std::size_t i = 0; i < menu->entries().size(); ++i) {
        if (menu->entries()[i].text == QString::fromUtf8(entry)) {
            // Choosing by index goes the same way a click on that entry would.
            menu->choose(static_cast<int>(i));
            return true;
        }
    }
    return false;
}

} // namespace

// The menu shows four entries. 删改刷新 sets pruneMissing and starts a refresh. While it runs, a
// second choice and the button itself are refused, with no menu and no change to the flag. 覆盖刷新
// asks first and, once confirmed, clears the marks. 新增刷新 clears pruneMissing. For a library that
// does not exist, each entry fails with 未选择媒体库.
TEST(RefreshMenu, MenuStartsOneRefreshAndRefusesASecond)
{
    LibraryFixture f;
    const auto root = f.home.scratch("v");
    test::writeTitle(root / "t1", "AA-001");
    test::writeTitle(root / "t2", "AA-002");
    f.makeLibrary("lib", {root.string()});
    f.state.browse.library = "lib";

    f.press("超级按钮_媒体库刷新");
    PopupMenu *menu = f.menus->current();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->name(), QStringLiteral("刷新菜单"));
    ASSERT_EQ(menu->entries().size(), 4u);
    EXPECT_EQ(menu->entries()[0].text, QStringLiteral("覆盖刷新"));
    EXPECT_EQ(menu->entries()[1].text, QStringLiteral("删改刷新"));
    EXPECT_EQ(menu->entries()[2].text, QStringLiteral("新增刷新"));
    EXPECT_EQ(menu->entries()[3].text, QStringLiteral("完整检查"));
    // The height is four entry rows plus 2.
    EXPECT_EQ(menu->height(), 4 * PopupMenu::kEntryHeight + 2);

    ASSERT_TRUE(chooseOnScreen(f, "删改刷新"));
    EXPECT_TRUE(f.state.refresh.pruneMissing);
    ASSERT_TRUE(f.state.refresh.refreshRunning);
    // a second request, from the menu or the button, is refused
    f.refresh->choose(QStringLiteral("新增刷新"));
    f.press("超级按钮_媒体库刷新");
    // No menu opens while a refresh runs.
    EXPECT_EQ(f.menus->current(), nullptr);
    EXPECT_EQ(f.shell.count("失败", kRefreshRefusal), 2);
    EXPECT_TRUE(f.state.refresh.pruneMissing); // the refused entry changed nothing
    ASSERT_TRUE(f.refreshDone());
    EXPECT_EQ(LibraryCatalogue(f.db).titleCount("lib"), 2);
    EXPECT_EQ(f.wall->libraryModel().rowCount(), 2);
    EXPECT_EQ(f.tree->libraryNode("lib")->data(0, NavigationTree::kCountRole).toString(),
              QStringLiteral("  2"));

    // the overwrite asks first; a "no" changes nothing
    f.db.run("update local_lib set state_收藏='真'", {});
    f.refresh->choose(QStringLiteral("覆盖刷新"));
    EXPECT_EQ(f.confirmations, 1);
    // confirmed starts false, so the first question is answered no and nothing starts.
    EXPECT_FALSE(f.state.refresh.refreshRunning);
    f.confirmed = true;
    f.refresh->choose(QStringLiteral("覆盖刷新"));
    ASSERT_TRUE(f.state.refresh.refreshRunning);
    ASSERT_TRUE(f.refreshDone());
    Statement st = f.db.prepare("select count(*) from local_lib where state_收藏='真'");
    ASSERT_TRUE(st.step());
    // The confirmed overwrite leaves no row with state_收藏='真'.
    EXPECT_EQ(st.columnInt(0), 0);

    // "新增刷新" clears the prune flag; without a library every entry says so
    f.refresh->choose(QStringLiteral("新增刷新"));
    EXPECT_FALSE(f.state.refresh.pruneMissing);
    ASSERT_TRUE(f.refreshDone());
    f.state.browse.library = "missing";
    // Each entry pops 未选择媒体库, and confirmations stays 2. So 覆盖刷新 does not ask when the library is
    // missing.
    for (const char *entry : {"覆盖刷新", "删改刷新", "新增刷新"})
        f.refresh->choose(QString::fromUtf8(entry));
    EXPECT_EQ(f.shell.count("失败", "未选择媒体库"), 3);
    EXPECT_EQ(f.confirmations, 2);
}

// A refresh-column click sets refreshTarget to that row's folder and imports only its title.
TEST(RefreshMenu, FolderRowRefreshImportsThatFolderOnly)
{
    LibraryFixture f;
    const auto one = f.home.scratch("one");
    const auto two = f.home.scratch("two");
    test::writeTitle(one / "t", "ON-001");
    test::writeTitle(two / "t", "TW-001");
    f.makeLibrary("lib", {one.string(), two.string()});
    f.state.browse.library = "lib";

    f.window->hooks().openLibraryEditor();
    auto *list = f.c<QTableWidget>("超级列表框_目录路径");
    ASSERT_EQ(list->rowCount(), 2);
    f.editor->cellClicked(1, LibraryEditor::RefreshColumn);
    EXPECT_EQ(f.state.refresh.refreshTarget, two.string());
    ASSERT_TRUE(f.refreshDone());
    Statement st = f.db.prepare("select only_code from local_lib");
    ASSERT_TRUE(st.step());
    // only_code holds the title folder with a closing slash.
    EXPECT_EQ(st.columnText(0), (two / "t").string() + "/");
    EXPECT_FALSE(st.step());
    // the end of the refresh hides the editor
    EXPECT_EQ(f.editor->mode(), LibraryEditor::Mode::Hidden);
}

// "完整检查" lists every folder, also those whose time says nothing changed.
TEST(RefreshMenu, FullCheckFindsWhatTheFolderTimesHide)
{
    LibraryFixture f;
    const auto root = f.home.scratch("v");
    test::writeTitle(root / "p" / "t1", "AA-001");
    // The scan's use of folder times depends on the file system type from statfs. The test is
    // skipped where trustsFolderTimes rejects it.
    struct statfs fsInfo {};
    ASSERT_EQ(statfs(root.c_str(), &fsInfo), 0);
    if (!trustsFolderTimes(static_cast<long>(fsInfo.f_type)))
        GTEST_SKIP() << "the temporary folder's file system keeps no folder times to trust";
    // Dates all three folders an hour back. Later, resetting the parent's time after adding a
    // title makes the parent look unchanged.
    const auto then = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    for (const auto &dir : {root, root / "p", root / "p" / "t1"})
        std::filesystem::last_write_time(dir, then);
    f.makeLibrary("lib", {root.string()});
    f.state.browse.library = "lib";
    f.refresh->choose(QStringLiteral("新增刷新"));
    ASSERT_TRUE(f.refreshDone());

    test::writeTitle(root / "p" / "t2", "AA-002");
    // p now looks untouched, so 新增刷新 does not list t2, and the count stays 1.
    std::filesystem::last_write_time(root / "p", then);
    f.refresh->choose(QStringLiteral("新增刷新"));
    ASSERT_TRUE(f.refreshDone());
    EXPECT_EQ(LibraryCatalogue(f.db).titleCount("lib"), 1);
    f.state.refresh.pruneMissing = true;
    f.refresh->choose(QStringLiteral("完整检查"));
    // 完整检查 clears pruneMissing and imports t2 despite the reset time.
    EXPECT_FALSE(f.state.refresh.pruneMissing);
    ASSERT_TRUE(f.refreshDone());
    EXPECT_EQ(LibraryCatalogue(f.db).titleCount("lib"), 2);
    EXPECT_EQ(f.wall->libraryModel().rowCount(), 2);
}

// "删改刷新" with a library whose disk is unplugged (its folder gone, then a
// bare mount point) and a title renamed, later one moved onto the disk: the
// unplugged titles and every mark survive, and the window says what it did.
TEST(RefreshMenu, PruneKeepsUnpluggedTitlesAndCarriesMarks)
{
    LibraryFixture f;
    const auto media = f.home.scratch("v");
    const auto disk = media / "disk", shelf = media / "shelf";
    test::writeTitle(disk / "on-disk", "DS-001");
    test::writeTitle(shelf / "SH-001", "SH-001");
    test::writeTitle(shelf / "SH-002", "SH-002");
    test::writeTitle(shelf / "SH-003", "SH-003");
    f.makeLibrary("lib", {disk.string(), shelf.string()});
    f.state.browse.library = "lib";
    // Clears the popups first, so each comparison sees only that run's popups.
    auto prune = [&] {
        f.shell.popups.clear();
        f.press("超级按钮_媒体库刷新");
        EXPECT_TRUE(chooseOnScreen(f, "删改刷新"));
        EXPECT_TRUE(f.refreshDone());
    };
    auto favourites = [&] {
        Statement st = f.db.prepare("select count(*) from local_lib where state_收藏='真'");
        return st.step() ? st.columnInt(0) : -1;
    };
    auto endsWith = [](const std::string &text, const std::string &tail) {
        return text.size() >= tail.size() &&
               text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
    };
    // The single popup expected while the disk folder is missing or empty: that folder is named as
    // skipped.
    const std::vector<std::pair<std::string, std::string>> skipped{
        {"失败", "目录不可用,已跳过:" + disk.string()}};
    prune();
    // Every title gets a favourite mark and progress 61, so their survival can be counted.
    f.db.run("update local_lib set state_收藏='真', state_进度='61'", {});

    // Moves the disk folder away, renames one shelf title and removes another.
    std::filesystem::rename(disk, media / "away");
    std::filesystem::rename(shelf / "SH-001", shelf / "SH-001 Title (2021)");
    std::filesystem::remove_all(shelf / "SH-003");
    prune();
    EXPECT_EQ(f.shell.popups, skipped);
    // the renamed folder is the one title added of the two found
    EXPECT_EQ(f.shell.title.rfind("添加1/2部影片,耗时：", 0), 0u) << f.shell.title;
    // The title ends by reporting one skipped folder and one title whose marks were kept. The wall
    // holds the unplugged title, the renamed one and SH-002.
    EXPECT_TRUE(endsWith(f.shell.title, "，跳过不可用目录1个，保留标记1部")) << f.shell.title;
    EXPECT_EQ(f.wall->libraryModel().rowCount(), 3);
    EXPECT_EQ(favourites(), 3);

    std::filesystem::create_directory(disk); // the bare mount point
    // An empty folder at the disk's path is skipped like a missing one, and no mark is lost.
    prune();
    EXPECT_EQ(f.shell.popups, skipped);
    EXPECT_TRUE(endsWith(f.shell.title, "，跳过不可用目录1个")) << f.shell.title;
    EXPECT_EQ(favourites(), 3);

    // The disk returns and SH-002 moves onto it. All three rows still hold both the favourite mark
    // and the progress.
    std::filesystem::remove(disk);
    std::filesystem::rename(media / "away", disk);
    std::filesystem::rename(shelf / "SH-002", disk / "SH-002");
    prune();
    // With every folder present, there is no popup.
    EXPECT_TRUE(f.shell.popups.empty());
    EXPECT_TRUE(endsWith(f.shell.title, "，保留标记1部")) << f.shell.title;
    EXPECT_EQ(f.wall->libraryModel().rowCount(), 3);
    Statement st = f.db.prepare(
        "select count(*) from local_lib where state_收藏='真' and state_进度='61'");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.columnInt(0), 3);
}

// With the Everything box ticked and pointed at the test server, 新增刷新 takes its files from the
// server. So only t1 is imported, and the server recorded at least one target.
TEST(RefreshMenu, WithTheSearchBoxTickedTitlesComeFromTheSearchServer)
{
    LibraryFixture f;
    const auto root = f.home.scratch("v");
    test::writeTitle(root / "t1", "AA-001");
    test::writeTitle(root / "t2", "AA-002");
    // The server knows only t1; a walk of the disk would find both.
    test::SearchServer server({(root / "t1" / "AA-001.mp4").string()});
    f.makeLibrary("lib", {root.string()});
    f.state.browse.library = "lib";
    // As the start-up restores them: no click, no change signals.
    {
        auto *box = f.c<QAbstractButton>("选择框_调用Everyting");
        auto *edit = f.c<QLineEdit>("编辑框_调用Everyting");
        const QSignalBlocker quietBox(box);
        const QSignalBlocker quietEdit(edit);
        box->setChecked(true);
        edit->setText(QString::fromStdString(server.base()));
    }
    f.refresh->choose(QStringLiteral("新增刷新"));
    ASSERT_TRUE(f.refreshDone());
    EXPECT_EQ(LibraryCatalogue(f.db).titleCount("lib"), 1);
    EXPECT_FALSE(server.targets().empty());
}
