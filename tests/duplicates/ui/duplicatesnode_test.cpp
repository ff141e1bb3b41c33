// The "重复" node of the navigation tree: one for all libraries, with the
// groups' count, opening the duplicates page.

#include "library/ui/libraryfixture.h"

#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::ui;
using vesk::test::LibraryFixture;
using vesk::test::u;

// Builds a navigation tree over two libraries whose hooks count openings and report three groups.
// It then checks where the node sits, that it appears once, that a click opens the page, and how
// the count text follows later counts.
TEST(DuplicatesNode, SitsUnderTheViewsWithTheGroupsCount)
{
    LibraryFixture f;
    f.makeLibrary("a", {"/m/a"});
    f.makeLibrary("b", {"/m/b"});
    int opened = 0;
    NavigationTreeHooks hooks;
    hooks.showDuplicates = [&] { ++opened; };
    hooks.duplicateCount = [] { return 3; };
    hooks.showPage = [&](MainPage p) { f.window->showPage(p); };
    // The tree is built here with the test's own hooks instead of the fixture's, so buildTree
    // reads 3 from duplicateCount.
    f.tree = std::make_unique<NavigationTree>(*f.window, f.state.browse, f.state.appearance,
                                              f.state.refresh, f.state.statistics, f.state.window,
                                              f.db, f.shell, *f.menus, hooks);
    f.tree->buildTree();
    QTreeWidgetItem *node = f.tree->viewNode(u("重复"));
    ASSERT_TRUE(node);
    EXPECT_EQ(node->parent()->text(0), u("信息统计"));
    EXPECT_EQ(node->data(0, NavigationTree::kCountRole).toString(), QStringLiteral("3"));
    int found = 0;
    // Walks every item of the tree, so a separate node for each of the two libraries would leave
    // found at 2 and fail the check.
    for (QTreeWidgetItemIterator it(f.tree->tree()); *it; ++it)
        found += (*it)->text(0) == u("重复");
    EXPECT_EQ(found, 1);

    f.tree->onNodeClick(node);
    EXPECT_EQ(opened, 1);
    f.tree->setDuplicateCount(0);
    EXPECT_EQ(node->data(0, NavigationTree::kCountRole).toString(), QStringLiteral("0"));
    // A negative count clears the count text to empty, while zero still shows "0".
    f.tree->setDuplicateCount(-1);
    EXPECT_TRUE(node->data(0, NavigationTree::kCountRole).toString().isEmpty());
}
