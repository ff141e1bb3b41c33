// The statistics page over a real catalogue and real actor pictures.
#include "core/datafolder.h"
#include "library/picturedirectories.h"
#include "storage/catalogueschema.h"
#include "support/testhome.h"
#include "support/waitfor.h"
#include "tools/ui/actorpictures.h"
#include "tools/ui/statisticsmodel.h"
#include "tools/ui/statisticsview.h"
#include "widgets/wallview.h"

#include <QEvent>
#include <QImage>
#include <QMouseEvent>

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::ui;

namespace {

// Shell that records every title and popup in order, so tests read the latest title with back().
struct Recorder : Shell {
    std::vector<std::string> titles;
    std::vector<std::pair<std::string, std::string>> popups;
    void setTitle(const std::string &text) override { titles.push_back(text); }
    void popup(const std::string &message, const std::string &title) override
    {
        popups.emplace_back(title, message);
    }
};

struct Page {
    test::TestHome home;
    CatalogueDb db;
    BrowseState browse;
    AppearanceState appearance;
    RefreshState refresh;
    StatisticsState statistics;
    Recorder shell;
    std::unique_ptr<PictureDirectories> pictures;
    QWidget window;
    WallView *wall = nullptr;
    // view is declared after window, so it is destroyed before window deletes its child wall.
    std::unique_ptr<StatisticsView> view;
    std::vector<std::string> searched;

    Page()
    {
        prepareDataFolder();
        EXPECT_TRUE(db.open(cataloguePath()));
        LibraryCatalogue libs(db);
        libs.ensureDataList();
        // The test expects an empty string back when the library is created.
        EXPECT_EQ(libs.createLibrary({"m", {"/v"}, 0, 0, 0}), "");
        browse.library = "m";
        // Actor lists are separated by "/": 甲 appears in two rows, 乙-丙 and 丁 in one each; by
        // folder, A holds two rows and B one.
        add("/v/A/1/", "甲/乙-丙/");
        add("/v/A/2/", "甲/");
        add("/v/B/3/", "丁/");
        // a wide picture for 乙-丙 (looked up as 乙_丙.jpg): the crop keeps its middle
        test::writePicture(cacheFolders().actor + "乙_丙.jpg", 400, 300);
        pictures = std::make_unique<PictureDirectories>(cacheFolders());
        window.resize(800, 600);
        // wall takes window as parent, so window owns and later deletes it.
        wall = new WallView(&window, "图标列表框_文件库");
        wall->setGeometry(0, 0, 800, 600);
        StatisticsViewHooks hooks;
        // The hook only records the text, so a card click can be checked without running a real
        // search.
        hooks.search = [this](const std::string &text) { searched.push_back(text); };
        view = std::make_unique<StatisticsView>(wall, browse, appearance, refresh, statistics, db,
                                                *pictures, shell, hooks);
        window.show();
    }
    void add(const std::string &key, const std::string &actors)
    {
        // The row goes into local_m, the table for library "m", keyed by only_code.
        db.run("insert into local_m (only_code, movie_演员) values (?, ?)", {key, actors});
    }
    QRect itemRect(int row) { return wall->visualRect(wall->model()->index(row, 0)); }
    void click(int row)
    {
        const QPointF at = itemRect(row).center();
        // Press and release go straight to the viewport with sendEvent, so the click is handled
        // before click returns.
        const QPointF global = wall->viewport()->mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(wall->viewport(), &press);
        QCoreApplication::sendEvent(wall->viewport(), &release);
    }
};

} // namespace

TEST(StatisticsView, ActorItemsPicturesAndPlaceholders)
{
    Page page;
    // With type 11 the rows group by actor with their counts: 甲 is in two rows, giving 甲(2), and
    // each actor item is 106 by 180.
    page.view->show(11);
    StatisticsModel &model = page.view->model();
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.data(model.index(0), Qt::DisplayRole).toString(), QStringLiteral("甲(2)"));
    EXPECT_EQ(model.data(model.index(1), Qt::DisplayRole).toString(), QStringLiteral("乙-丙(1)"));
    EXPECT_EQ(page.itemRect(0).size(), QSize(106, 180));
    EXPECT_EQ(page.statistics.statisticsType, 11);
    EXPECT_EQ(page.shell.titles.back().rfind("信息统计完成，共3条数据，", 0), 0u);

    // the first paint answers at once and queues the pictures; they follow
    ActorPictures pictures(*page.pictures);
    EXPECT_TRUE(pictures.picture("乙-丙", 0, 1.0).pixmap.isNull());
    ASSERT_TRUE(test::waitFor([&] { return !pictures.picture("乙-丙", 0, 1.0).pixmap.isNull(); }));
    const ActorPictures::Answer found = pictures.picture("乙-丙", 0, 1.0);
    EXPECT_FALSE(found.placeholder);
    // The 400 by 300 file comes back as a 106 by 150 pixmap, matching the item's width.
    EXPECT_EQ(found.pixmap.size(), QSize(106, 150));
    // 甲 has no picture file, so once its lookup finishes the answer turns into a placeholder.
    ASSERT_TRUE(test::waitFor([&] { return pictures.picture("甲", 0, 1.0).placeholder; }));
    // an actor name that cannot be a file name looks nothing up
    ASSERT_TRUE(test::waitFor([&] { return pictures.picture("..", 0, 1.0).placeholder; }));
    // the page draws while its own pictures are still in work, then again
    EXPECT_FALSE(page.wall->grab().isNull());
}

TEST(StatisticsView, CardsClicksRefusalAndTitles)
{
    Page page;
    // Type 0 groups rows by folder under the library root: /v/A/1 and /v/A/2 both count towards
    // A(2), shown as 210 by 70 cards.
    page.view->show(0);
    StatisticsModel &model = page.view->model();
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.data(model.index(0), Qt::DisplayRole).toString(), QStringLiteral("A(2)"));
    EXPECT_EQ(page.itemRect(0).size(), QSize(210, 70));

    page.click(1);
    // Clicking B passes its folder path without a trailing slash to the search hook.
    EXPECT_EQ(page.searched, std::vector<std::string>{"/v/B"});

    // While a refresh runs, a click is refused: no search is recorded and one failure popup
    // appears.
    page.refresh.refreshRunning = true;
    page.click(0);
    EXPECT_EQ(page.searched.size(), 1u);
    ASSERT_EQ(page.shell.popups.size(), 1u);
    EXPECT_EQ(page.shell.popups[0].first, "失败");
    page.refresh.refreshRunning = false;

    // leaving the list gives the window its plain title back
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(page.wall, &leave);
    EXPECT_EQ(page.shell.titles.back(), "");

    // another library with no rows: an empty page
    LibraryCatalogue(page.db).createLibrary({"empty", {"/w"}, 0, 0, 0});
    page.browse.library = "empty";
    // The same model object is reused for the new library and now holds no rows, yet the title
    // still reports completion with a count of 0.
    page.view->show(9);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(page.shell.titles.back().rfind("信息统计完成，共0条数据，", 0), 0u);
}
