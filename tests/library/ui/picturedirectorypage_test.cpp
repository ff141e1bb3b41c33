// The settings page's picture folders: the keyword rule, the stored value,
// the three rebuilds, and the lookups through the lists the page keeps.

#include "library/ui/libraryfixture.h"

#include <QTableWidget>

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::ui;
using vesk::test::LibraryFixture;

namespace
{

bool contains(const std::vector<std::string> &list, const std::string &s)
{
    return std::find(list.begin(), list.end(), s) != list.end();
}

} // namespace

TEST(PictureDirectoryPage, KeywordRuleRowsStoredValueAndRemoval)
{
    LibraryFixture f;
    auto *list = f.c<QTableWidget>("超级列表框_图片目录");
    const auto both = f.home.scratch("Poster_Fanart");
    const auto actors = f.home.scratch("myACTORS");
    const auto plain = f.home.scratch("pictures");

    f.picked = QString::fromStdString(both.string());
    f.press("按钮_图片目录添加");
    f.picked = QString::fromStdString(plain.string()); // no keyword: refused silently
    f.press("按钮_图片目录添加");
    f.picked = QString::fromStdString((f.home.root() / "gone_poster").string()); // missing
    f.press("按钮_图片目录添加");
    f.picked = QString::fromStdString(actors.string());
    f.press("按钮_图片目录添加");

    const std::string b = both.string() + "/";
    const std::string a = actors.string() + "/";
    ASSERT_EQ(list->rowCount(), 2);
    EXPECT_EQ(list->item(0, PictureDirectoryPage::PathColumn)->text().toStdString(), b);
    EXPECT_EQ(list->item(0, PictureDirectoryPage::TypeColumn)->text(), QStringLiteral("fanart"));
    EXPECT_EQ(list->item(1, PictureDirectoryPage::TypeColumn)->text(), QStringLiteral("actor"));
    EXPECT_TRUE(f.shell.popups.empty());
    EXPECT_EQ(f.settings->read("图片路径", "目录"), b + "|" + a);

    // the built-in cache stays first; the folder joins both of its lists
    const CacheFolders cache = cacheFolders();
    EXPECT_EQ(f.pictures->list(PictureType::Poster), (std::vector<std::string>{cache.poster, b}));
    EXPECT_EQ(f.pictures->list(PictureType::Fanart), (std::vector<std::string>{cache.fanart, b}));
    EXPECT_EQ(f.pictures->list(PictureType::Preview), std::vector<std::string>{cache.preview});
    EXPECT_EQ(f.pictures->list(PictureType::Actor), (std::vector<std::string>{cache.actor, a}));
    EXPECT_TRUE(contains(f.state.pictureDirs.fanartDirs, b));

    // a stored folder that went away survives the start-up rebuild but not the page's
    std::filesystem::remove_all(actors);
    f.page->loadAtStart();
    EXPECT_TRUE(contains(f.pictures->list(PictureType::Actor), a));
    f.tree->buildTree();
    f.tree->onNodeClick(f.tree->serviceNode()); // 设置: the settings page with its list
    EXPECT_EQ(f.window->currentPage(), MainPage::Settings);
    EXPECT_EQ(list->rowCount(), 1);
    EXPECT_FALSE(contains(f.pictures->list(PictureType::Actor), a));
    EXPECT_EQ(f.settings->read("图片路径", "目录"), b + "|" + a); // only a save drops it

    // removing the last row stores an empty value
    f.page->removeRow(0);
    EXPECT_EQ(list->rowCount(), 0);
    EXPECT_EQ(f.settings->read("图片路径", "目录"), "");
    EXPECT_EQ(f.pictures->list(PictureType::Poster), std::vector<std::string>{cache.poster});
}

TEST(PictureDirectoryPage, LookupsUseTheOtherBucketAndIgnoreBucketCase)
{
    LibraryFixture f;
    const auto extra = f.home.scratch("extra_poster");
    test::writePicture(extra / "other" / "9Z-1.jpg", 8, 8);
    test::writePicture(std::filesystem::path(cacheFolders().poster) / "A" / "abc-002.jpg", 8, 8);
    f.page->addChosen(extra.string());

    EXPECT_EQ(f.pictures->findCover("9Z-1", "0"), extra.string() + "/other/9Z-1.jpg");
    // a lower-case code finds what the cache filed under the upper-case bucket
    const auto cover = f.pictures->findCover("abc-002", "0");
    ASSERT_TRUE(cover);
    EXPECT_NE(cover->find("/A/abc-002.jpg"), std::string::npos);
    // the landscape view looks in the fanart lists only
    EXPECT_FALSE(f.pictures->findCover("9Z-1", "1"));
}

TEST(PictureDirectoryPage, AddIsRefusedWhileARefreshRuns)
{
    LibraryFixture f;
    f.state.refresh.refreshRunning = true;
    f.picked = QString::fromStdString(f.home.scratch("x_poster").string());
    f.press("按钮_图片目录添加");
    EXPECT_EQ(f.shell.count("失败", kRefreshRefusal), 1);
    EXPECT_EQ(f.c<QTableWidget>("超级列表框_图片目录")->rowCount(), 0);
    f.state.refresh.refreshRunning = false;
}
