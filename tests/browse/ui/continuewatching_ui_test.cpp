// The continue-watching node and view, the tiles' progress bars and the
// saved-search nodes on the real main window over a real catalogue.

#include "browse/continuewatching.h"
#include "browse/savedsearchquery.h"
#include "browse/ui/covermodel.h"
#include "browse/ui/searchboxmenu.h"
#include "library/titlerow.h"
#include "library/ui/libraryfixture.h"
#include "storage/savedsearchstore.h"
#include "storage/titlepositions.h"

#include <QAction>
#include <QMenu>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::ui;
using vesk::test::LibraryFixture;
using vesk::test::u;

namespace
{

// A library "m" of four titles (b has two parts on disk) and the tree's
// hooks as the program sets them.
struct Fixture : LibraryFixture {
    std::string root = home.scratch("m").string();
    std::vector<std::string> keys;
    std::optional<std::string> nextName; // what the name box answers
    bool confirmAnswer = true;            // what the confirmation box answers
    QStringList questions;

    Fixture()
    {
        makeLibrary("m", {root});
        for (const char *t : {"a", "b", "c", "d"}) {
            keys.push_back(root + "/" + t + "/");
            test::writeFile(keys.back() + "1.mp4", "x");
            db.run("insert into local_m (only_code, movie_片名, movie_类别) values (?, ?, ?)",
                   {keys.back(), t, std::string(t) == "d" ? "Crime/" : "Drama/"});
        }
        test::writeFile(keys[1] + "2.mp4", "x");
        state.browse.library = "m";
        NavigationTreeHooks &h = tree->hooks();
        h.showContinueWatching = [this] {
            wall->loadKeys(loadInProgressView(db, state.browse.library).keys);
            wall->buildWall();
            wall->libraryModel().useProgressCaptions();
        };
        h.runSavedSearch = [this](const std::string &text) {
            c<QLineEdit>("编辑框_搜索")->setText(QString::fromStdString(text));
            wall->runSearch(text);
        };
        h.askName = [this](const QString &, const QString &) { return nextName; };
        h.confirm = [this](const QString &question) {
            questions.push_back(question);
            return confirmAnswer;
        };
    }
    void at(int title, const std::string &file, double position)
    {
        ASSERT_EQ(storeFilePosition(db, "m", keys[title], keys[title] + file, position, 3600),
                  PositionWrite::Stored);
    }
    QTreeWidgetItem *child(const char *library, NodeKind kind, const char *text = nullptr)
    {
        QTreeWidgetItem *node = tree->libraryNode(library);
        for (int i = 0; node && i < node->childCount(); ++i)
            if (NavigationTree::kindOf(node->child(i)) == kind &&
                (!text || node->child(i)->text(0) == u(text)))
                return node->child(i);
        return nullptr;
    }
    // The counts are made off the UI thread; this waits for them to arrive.
    QString count(QTreeWidgetItem *node)
    {
        EXPECT_TRUE(test::waitFor([&] { return !tree->countsPending(); }));
        return node ? node->data(0, NavigationTree::kCountRole).toString() : QStringLiteral("(none)");
    }
    double progress(CoverModel &model, int row)
    {
        return model.data(model.index(row), CoverModel::ProgressRole).toDouble();
    }
};

} // namespace

TEST(ContinueWatchingUi, NodeShowsTheTitlesInProgressLastWatchedFirstWithBars)
{
    Fixture f;
    f.at(0, "1.mp4", 1800);
    f.at(1, "1.mp4", 900);
    f.at(1, "2.mp4", 360); // b's part watched last
    f.at(2, "1.mp4", 10);  // too early to count
    f.tree->buildTree();
    QTreeWidgetItem *node = f.child("m", NodeKind::ContinueWatching);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->text(0), u("继续观看"));
    EXPECT_EQ(f.count(node), u("  2"));

    // the normal wall: bars on the titles in progress only
    f.wall->showLibrary();
    CoverModel &model = f.wall->libraryModel();
    for (int row = 0; row < model.rowCount(); ++row) {
        const std::string key = model.key(row);
        const double expected = key == f.keys[0] ? 0.5 : key == f.keys[1] ? 0.1 : -1;
        EXPECT_DOUBLE_EQ(f.progress(model, row), expected) << key;
    }

    f.tree->onNodeClick(node);
    EXPECT_EQ(f.state.browse.viewList, (std::vector<std::string>{f.keys[1], f.keys[0]}));
    EXPECT_TRUE(model.showsProgressCaptions());
    EXPECT_EQ(f.c<QLabel>("标签_媒体库名")->text(), u("m - 继续观看"));
    EXPECT_EQ(f.c<QLabel>("标签_项目数量")->text(), u("2个项目"));
    // the part and where it stands for the title of two parts; the position alone else
    EXPECT_EQ(model.data(model.index(0), CoverModel::SubtitleRole).toString(),
              u("2 · 00:06:00"));
    EXPECT_EQ(model.data(model.index(1), CoverModel::SubtitleRole).toString(),
              u("00:30:00 / 01:00:00"));

    // a library view afterwards has no captions
    f.wall->showLibrary();
    EXPECT_FALSE(model.showsProgressCaptions());
}

TEST(ContinueWatchingUi, SavedSearchNodesCountClickRenameAndDelete)
{
    Fixture f;
    ASSERT_EQ(addSavedSearch(f.db, "m", "剧情", "#lbDrama"), "");
    ASSERT_EQ(addSavedSearch(f.db, "m", "broken", "#nothing"), "");
    f.tree->buildTree();
    QTreeWidgetItem *drama = f.child("m", NodeKind::SavedSearch, "剧情");
    ASSERT_NE(drama, nullptr);
    EXPECT_EQ(f.count(drama), u("  3"));
    EXPECT_EQ(f.count(f.child("m", NodeKind::SavedSearch, "broken")), u("  0"));

    // a click shows what typing the text shows
    f.tree->onNodeClick(drama);
    EXPECT_TRUE(f.state.browse.searchMode);
    EXPECT_EQ(f.c<QLineEdit>("编辑框_搜索")->text(), u("#lbDrama"));
    EXPECT_EQ(f.state.browse.searchList,
              runSearch(f.db, "#lbDrama", "m", {}, {f.state.browse.sortField,
                                                     f.state.browse.sortDirection})
                  .keys);
    EXPECT_EQ(f.state.browse.searchList.size(), 3u);
    // a text that finds nothing leaves the library wall, as typing it does
    f.tree->onNodeClick(f.child("m", NodeKind::SavedSearch, "broken"));
    EXPECT_FALSE(f.state.browse.searchMode);
    EXPECT_EQ(f.c<QLabel>("标签_项目数量")->text(), u("4个项目"));

    // a refresh that adds a title: the count follows at the next build
    f.db.run("insert into local_m (only_code, movie_类别) values (?, 'Drama/')", {f.root + "/e/"});
    f.tree->buildTree();
    EXPECT_EQ(f.count(f.child("m", NodeKind::SavedSearch, "剧情")), u("  4"));

    // rename: a used name is refused with its message, a new one kept
    f.tree->onNodeMenu(f.child("m", NodeKind::SavedSearch, "剧情"), QPoint(10, 10));
    ASSERT_NE(f.menus->current(), nullptr);
    EXPECT_EQ(f.menus->current()->name(), u("保存的搜索"));
    f.nextName = "broken";
    f.tree->dispatchMenu(u("保存的搜索"), u("重命名"));
    EXPECT_EQ(f.shell.count("失败", kSavedSearchNameTaken), 1);
    f.tree->onNodeMenu(f.child("m", NodeKind::SavedSearch, "剧情"), QPoint(10, 10));
    f.nextName = "drama";
    f.tree->dispatchMenu(u("保存的搜索"), u("重命名"));
    EXPECT_EQ(f.child("m", NodeKind::SavedSearch, "剧情"), nullptr);
    ASSERT_NE(f.child("m", NodeKind::SavedSearch, "drama"), nullptr);
    // deleting asks first; "取消" keeps the search
    f.tree->onNodeMenu(f.child("m", NodeKind::SavedSearch, "drama"), QPoint(10, 10));
    f.confirmAnswer = false;
    f.tree->dispatchMenu(u("保存的搜索"), u("删除"));
    ASSERT_EQ(f.questions.size(), 1);
    EXPECT_TRUE(f.questions[0].contains(u("drama"))) << f.questions[0].toStdString();
    ASSERT_NE(f.child("m", NodeKind::SavedSearch, "drama"), nullptr);
    f.tree->onNodeMenu(f.child("m", NodeKind::SavedSearch, "drama"), QPoint(10, 10));
    f.confirmAnswer = true;
    f.tree->dispatchMenu(u("保存的搜索"), u("删除"));
    EXPECT_EQ(f.child("m", NodeKind::SavedSearch, "drama"), nullptr);
    EXPECT_EQ(savedSearches(f.db, "m").size(), 1u);
}

TEST(ContinueWatchingUi, SearchBoxMenuSavesTheTextUnderANewName)
{
    Fixture f;
    auto *box = f.c<QLineEdit>("编辑框_搜索");
    std::optional<std::string> name = "crime";
    int saved = 0;
    SearchBoxMenuHooks hooks;
    hooks.askName = [&](const QString &, const QString &) { return name; };
    hooks.saved = [&] { ++saved; };
    SearchBoxMenu menu(box, f.state.browse, f.state.refresh, f.db, f.shell, hooks);

    box->setText(u("#lbCrime"));
    std::unique_ptr<QMenu> shown(menu.buildMenu());
    ASSERT_FALSE(shown->actions().isEmpty());
    EXPECT_EQ(shown->actions().front()->text(), u("保存搜索"));
    EXPECT_TRUE(shown->actions().front()->isEnabled());

    menu.saveCurrentSearch();
    EXPECT_EQ(savedSearchText(f.db, "m", "crime"), "#lbCrime");
    EXPECT_EQ(saved, 1);
    menu.saveCurrentSearch(); // the same name again
    EXPECT_EQ(f.shell.count("失败", kSavedSearchNameTaken), 1);
    name.reset(); // cancelled
    menu.saveCurrentSearch();
    EXPECT_EQ(saved, 1);
    box->clear();
    menu.saveCurrentSearch();
    EXPECT_EQ(f.shell.count("失败", kSavedSearchTextMissing), 1);
}

// The counts follow what changes them without a rebuild of the tree: a
// favourite removed (a saved search of the favourites), a position stored or
// cleared; a failed search shows no count; and a rebuild (saving a search,
// the node menu's 刷新) keeps the nodes opened and the one selected.
TEST(ContinueWatchingUi, CountsFollowMarksAndPositionsAndTheTreeKeepsItsShape)
{
    Fixture f;
    ASSERT_EQ(addSavedSearch(f.db, "m", "我的收藏", "收藏"), "");
    std::string many = "#";
    for (int i = 0; i < 999; ++i)
        many += " lbDrama";
    ASSERT_EQ(addSavedSearch(f.db, "m", "many", many), "");
    for (int title : {0, 1})
        ASSERT_TRUE(setFavourite(f.db, "m", f.keys[title], true).written);
    f.tree->buildTree();
    QTreeWidgetItem *favourites = f.child("m", NodeKind::SavedSearch, "我的收藏");
    QTreeWidgetItem *watching = f.child("m", NodeKind::ContinueWatching);
    EXPECT_EQ(f.count(favourites), u("  2"));
    EXPECT_EQ(f.count(watching), u("  0"));
    EXPECT_EQ(f.count(f.child("m", NodeKind::SavedSearch, "many")), u("  -"));

    ASSERT_TRUE(setFavourite(f.db, "m", f.keys[0], false).written);
    f.tree->refreshCounts();
    EXPECT_EQ(f.count(favourites), u("  1"));
    f.at(2, "1.mp4", 600);
    f.tree->refreshCounts();
    EXPECT_EQ(f.count(watching), u("  1"));
    ASSERT_TRUE(clearTitlePositions(f.db, "m", f.keys[2]));
    f.tree->refreshCounts();
    EXPECT_EQ(f.count(watching), u("  0"));

    // open the library, choose a saved search, then rebuild as saving one does
    QTreeWidget *tree = f.tree->tree();
    f.tree->libraryNode("m")->setExpanded(true);
    tree->setCurrentItem(favourites);
    ASSERT_EQ(addSavedSearch(f.db, "m", "crime", "#lbCrime"), "");
    f.tree->buildTree();
    EXPECT_TRUE(f.tree->libraryNode("m")->isExpanded());
    ASSERT_NE(tree->currentItem(), nullptr);
    EXPECT_EQ(tree->currentItem()->text(0), u("我的收藏"));
    EXPECT_EQ(f.count(f.child("m", NodeKind::SavedSearch, "crime")), u("  1"));
    // the last counts stand in at once after a rebuild, before the new ones come
    f.tree->buildTree();
    EXPECT_EQ(f.child("m", NodeKind::SavedSearch, "我的收藏")->data(0, NavigationTree::kCountRole),
              u("  1"));
    f.tree->onNodeMenu(f.child("m", NodeKind::SavedSearch, "crime"), QPoint(10, 10));
    f.tree->dispatchMenu(u("保存的搜索"), u("刷新"));
    EXPECT_TRUE(f.tree->libraryNode("m")->isExpanded());
    EXPECT_EQ(tree->currentItem()->text(0), u("我的收藏"));
    // a group closed by the person stays closed
    tree->topLevelItem(1)->setExpanded(false);
    f.tree->buildTree();
    EXPECT_FALSE(tree->topLevelItem(1)->isExpanded());
    EXPECT_TRUE(tree->topLevelItem(0)->isExpanded());
}
