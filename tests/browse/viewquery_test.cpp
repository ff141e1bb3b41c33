/*
 * Drives the query layer against a real catalogue file in a test home. It covers loadView and
 * loadMarkedView ordering and folder filtering, the search language of runSearch and
 * buildSearchQuery, sort switching, favourite and watched toggles, tile geometry, cropping and
 * text helpers, folder removal, and mark writes that fail. The Library fixture creates library m
 * on folder /v with four titles. Their dates, 2000 to 2003, give a fixed ascending order. Each
 * test builds its own Library, so writes never carry over between tests.
 */
#include "core/datafolder.h"
#include "browse/tilelayout.h"
#include "browse/viewquery.h"
#include "storage/catalogueschema.h"
#include "support/testhome.h"
#include "library/titlerow.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace {

// A small library: key, title, code, date, actors, genres, series, favourite, watched.
struct Library {
    // Declared before db, so the home is built first and destroyed after the connection has
    // closed.
    test::TestHome home;
    CatalogueDb db;
    Library()
    {
        // The data folder is prepared before the catalogue path is opened.
        prepareDataFolder();
        EXPECT_TRUE(db.open(cataloguePath()));
        LibraryCatalogue libs(db);
        libs.ensureDataList();
        // createLibrary returns an empty string on success.
        EXPECT_EQ(libs.createLibrary({"m", {"/v"}, 0, 0, 0}), "");
        // Ascending by date gives /v/b/4/ (2000), /v/a/1/ (2001), /v/b/3/ (2002) and /v/a/2/
        // (2003), the order most cases expect.
        add("/v/a/1/", "Rain", "ABC-001", "2001-01-01", "Anna/Beth/", "Drama/", "S1", "真", "假");
        add("/v/a/2/", "Sun", "abc-002", "2003-01-01", "Beth/", "Crime/", "", "假", "真");
        // The title holds a quote and a percent sign, so searches for them must treat both
        // literally.
        add("/v/b/3/", "It's 100%", "XYZ-003", "2002-01-01", "Carl/", "Drama/Crime/", "", "", "");
        // A null actors value leaves movie_演员 NULL, and the favourite is "真 " with a trailing
        // space, unlike the others.
        add("/v/b/4/", "Plain", "Q-4", "2000-01-01", nullptr, "", "", "真 ", "真");
    }
    void add(const char *key, const char *title, const char *code, const char *date,
             const char *actors, const char *genres, const char *series, const char *fav,
             const char *watched)
    {
        db.run("insert into local_m (only_code) values (?)", {key});
        db.run("update local_m set movie_片名=?, movie_编码=?, movie_日期=?, movie_类别=?, "
               "movie_系列=?, state_收藏=?, state_已看=? where only_code=?",
               {title, code, date, genres, series, fav, watched, key});
        // Actors are written only when given, so a NULL column stays distinct from an empty text.
        if (actors)
            db.run("update local_m set movie_演员=? where only_code=?", {actors, key});
    }
};

const SortState byDateAsc{"movie_日期", "ASC"};

} // namespace

TEST(ViewQuery, LoadViewOrdersAndFilters)
{
    Library l;
    // An empty folder means the whole library.
    EXPECT_EQ(loadView(l.db, "m", "", byDateAsc).keys,
              (std::vector<std::string>{"/v/b/4/", "/v/a/1/", "/v/b/3/", "/v/a/2/"}));
    // Folder /v/a keeps only the keys below it, /v/a/1/ and /v/a/2/, here in descending date
    // order.
    EXPECT_EQ(loadView(l.db, "m", "/v/a", {"movie_日期", "DESC"}).keys,
              (std::vector<std::string>{"/v/a/2/", "/v/a/1/"}));
    // empty sort falls back to movie_日期 DESC
    EXPECT_EQ(loadView(l.db, "m", "", {"", ""}).keys.front(), "/v/a/2/");
    // a stored sort column that is no column fails the view
    EXPECT_FALSE(loadView(l.db, "m", "", {"movie_日期; drop table local_m", "ASC"}).ok);
    // An unknown library also fails.
    EXPECT_FALSE(loadView(l.db, "nope", "", byDateAsc).ok);
    // Marked views need an exact 真: /v/b/4/ counts as watched, but its favourite "真 " does not,
    // which leaves /v/a/1/ as the only favourite.
    EXPECT_EQ(loadMarkedView(l.db, "m", MarkView::Watched, byDateAsc).keys,
              (std::vector<std::string>{"/v/b/4/", "/v/a/2/"}));
    EXPECT_EQ(loadMarkedView(l.db, "m", MarkView::Favourites, byDateAsc).keys,
              std::vector<std::string>{"/v/a/1/"});
}

TEST(ViewQuery, SearchLanguage)
{
    Library l;
    struct Case {
        const char *text;
        const char *folder;
        std::vector<std::string> keys;
    };
    // Some rules, judged from the expected keys: 收藏 and 已看 match any value containing 真 and ignore
    // the folder. Prefixes are case sensitive, and "#yy" with nothing after it matches every
    // non-NULL movie_演员. "#yyBeth !lbDrama" keeps /v/a/2/, since Beth is in 1 and 2 and Drama
    // drops 1. "*" combines terms as either-or: Anna or Carl.
    const std::vector<Case> cases{
        {"收藏", "", {"/v/b/4/", "/v/a/1/"}},      // contains 真, folder ignored
        {"收藏", "/v/a", {"/v/b/4/", "/v/a/1/"}},
        {"收藏 ", "", {}},                          // plain text instead
        {"已看", "", {"/v/b/4/", "/v/a/2/"}},
        {"#yyanna", "", {"/v/a/1/"}},
        {"#YYAnna", "", {}},
        {"#", "", {}},
        {"#Anna", "", {}},
        {"#yy", "", {"/v/a/1/", "/v/b/3/", "/v/a/2/"}}, // movie_演员 not NULL
        {"#yyBeth !lbDrama", "", {"/v/a/2/"}},
        {"*yyAnna yyCarl", "", {"/v/a/1/", "/v/b/3/"}},
        {"*yyAnna yyCarl", "/v/b", {"/v/b/3/"}},
        {"#bmabc", "", {"/v/a/1/", "/v/a/2/"}},
        {"It's", "", {"/v/b/3/"}},                  // a quote is searched for
        {"100%", "", {"/v/b/3/"}},
        {"%", "", {"/v/b/4/", "/v/a/1/", "/v/b/3/", "/v/a/2/"}}, // a wildcard, as typed
        {"", "", {"/v/b/4/", "/v/a/1/", "/v/b/3/", "/v/a/2/"}},  // Enter on an empty box
        {"S1", "", {"/v/a/1/"}},                    // series: only without a folder
        {"S1", "/v/a", {}},
        {"/v/b", "", {"/v/b/4/", "/v/b/3/"}},       // the folder path is searched too
        {"crime", "/v/a", {"/v/a/2/"}},
    };
    // Every case runs over m with ascending dates; the message names the text and folder of a
    // failing case.
    for (const Case &c : cases)
        EXPECT_EQ(runSearch(l.db, c.text, "m", c.folder, byDateAsc).keys, c.keys)
            << "text [" << c.text << "] folder [" << c.folder << "]";
}

TEST(ViewQuery, PrefixedTermsReadInReverseTokenOrder)
{
    // The two prefixed terms come out reversed: pmRain binds before yyAnna. The trailing "%%" is
    // the like pattern for the empty folder.
    const SearchQuery q = buildSearchQuery("#yyAnna pmRain", "", "m", "", byDateAsc);
    EXPECT_EQ(q.sql, "select only_code from local_m where (movie_片名 like ? and movie_演员 like ?) "
                     "and only_code like ? ORDER BY movie_日期 ASC");
    EXPECT_EQ(q.values, (std::vector<std::string>{"%Rain%", "%Anna%", "%%"}));
}

TEST(ViewQuery, SortTransitions)
{
    // The default is state_创建 DESC. The first choice of 加入日期 gives ASC, and a second one flips it
    // to DESC. An unknown entry keeps the current column.
    SortState s; // state_创建 DESC
    s = chooseSort(s, "加入日期");
    EXPECT_EQ(s.column, "state_创建");
    EXPECT_EQ(s.direction, "ASC");
    s = chooseSort(s, "加入日期");
    EXPECT_EQ(s.direction, "DESC");
    s = chooseSort({"movie_日期", "ASC"}, "视频编码");
    EXPECT_EQ(s.column, "movie_编码");
    EXPECT_EQ(s.direction, "ASC");
    s = chooseSort({"movie_日期", "ASC"}, "nonsense");
    EXPECT_EQ(s.column, "movie_日期");
    EXPECT_EQ(sortCaption("state_已看"), "按最近观看排序");
    // Columns without their own caption fall back to 按加入日期排序, and markedSortEntry falls back to
    // 加入日期.
    EXPECT_EQ(sortCaption("movie_片名"), "按加入日期排序");
    EXPECT_EQ(markedSortEntry("movie_片名"), "加入日期");
}

TEST(ViewQuery, TogglesTreatEmptyAsOff)
{
    Library l;
    // An empty favourite counts as off, so the first toggle sets 真 and the favourites grow from 1
    // to 2.
    EXPECT_TRUE(toggleFavourite(l.db, "m", "/v/b/3/").on); // empty → 真
    EXPECT_EQ(loadMarkedView(l.db, "m", MarkView::Favourites, byDateAsc).keys.size(), 2u);
    EXPECT_FALSE(toggleFavourite(l.db, "m", "/v/b/3/").on);
    EXPECT_TRUE(toggleWatched(l.db, "m", "/v/b/3/").on);
    Statement st = l.db.prepare("select state_已看, state_观看 from local_m where only_code=?");
    st.bind(1, "/v/b/3/");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.columnText(0), "真");
    // Marking as watched fills state_观看 with a 19-character text; unmarking sets state_已看 to 假 and
    // empties state_观看.
    EXPECT_EQ(st.columnText(1).size(), 19u);
    EXPECT_FALSE(toggleWatched(l.db, "m", "/v/b/3/").on);
    st = l.db.prepare("select state_已看, state_观看 from local_m where only_code=?");
    st.bind(1, "/v/b/3/");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.columnText(0), "假");
    EXPECT_EQ(st.columnText(1), "");
}

TEST(TileLayout, GeometryAtScale25)
{
    // At scale 25, view "0" and the unknown view "" share the 187x315 tile, while view "1" is
    // 320x261 with a 216 picture height.
    const TileGeometry portrait = tileGeometry("0", 25);
    EXPECT_EQ(portrait.tileSize(), QSize(187, 315));
    EXPECT_EQ(portrait.pictureHeight, 270);
    const TileGeometry other = tileGeometry("", 25);
    EXPECT_EQ(other.tileSize(), QSize(187, 315));
    const TileGeometry landscape = tileGeometry("1", 25);
    EXPECT_EQ(landscape.tileSize(), QSize(320, 261));
    EXPECT_EQ(landscape.pictureHeight, 216);
    EXPECT_EQ(landscape.play, 64);
    EXPECT_EQ(landscape.small, 21);
    // layer(7) is a small square of side 21 near the bottom right, and layer(9) a 31-pixel square
    // at the top right.
    EXPECT_EQ(landscape.layer(7), QRect(257, 185, 21, 21));
    EXPECT_EQ(landscape.layer(9), QRect(278, 10, 31, 31));
}

TEST(TileLayout, CropTable)
{
    struct Case {
        const char *view;
        int w, h;
        QRect kept;
    };
    // Inside its kept range an image stays whole. Otherwise it is cropped to the middle. For "0",
    // 1000x1000 keeps width 710 at x = (1000 − 710) / 2 = 145. For "1", 3000x1000 keeps width 1480
    // at x = 760. A zero width gives an empty rectangle.
    const std::vector<Case> cases{
        {"0", 1000, 1000, {145, 0, 710, 1000}},
        {"0", 1000, 2000, {0, 296, 1000, 1408}},
        {"0", 700, 1000, {0, 0, 700, 1000}},
        {"0", 730, 1000, {0, 0, 730, 1000}},  // r = 0.73 exactly: kept whole
        {"0", 680, 1000, {0, 0, 680, 1000}},  // r = 0.68 exactly
        {"1", 3000, 1000, {760, 0, 1480, 1000}},
        {"1", 1000, 1000, {0, 162, 1000, 675}},
        {"1", 1600, 1000, {0, 0, 1600, 1000}},
        {"1", 1900, 1000, {0, 0, 1900, 1000}},
        {"", 1450, 1000, {0, 0, 1450, 1000}},
        {"0", 0, 100, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cropRect(c.view, c.w, c.h), c.kept) << c.view << " " << c.w << "x" << c.h;
}

TEST(TileLayout, TextsAndCounts)
{
    const TileRow row{"Rain", "ABC-1", "2001-05-06", "Drama/", "Anna/Beth/", "真"};
    EXPECT_EQ(titleLine("0", row), "Rain");
    EXPECT_EQ(titleLine("1", row), "ABC-1");
    EXPECT_EQ(titleLine("2", row), "");
    // Subtitle "0" is the year alone, while subtitle "2" is the first actor before a slash, and is
    // empty when there is no slash.
    EXPECT_EQ(subtitleLine("0", row), "2001");
    EXPECT_EQ(subtitleLine("1", row), "2001-05-06");
    EXPECT_EQ(subtitleLine("2", row), "Anna");
    TileRow noSlash;
    noSlash.actors = "Anna";
    EXPECT_EQ(subtitleLine("2", noSlash), "");
    EXPECT_EQ(subtitleLine("3", row), "Drama/");
    EXPECT_EQ(subtitleLine("9", row), "");
    EXPECT_EQ(countLabel(12), "12个项目");
    EXPECT_EQ(libraryCountText(999), "  999");
    EXPECT_EQ(libraryCountText(1234), "  1,234");
    // Only the last three digits are grouped: 1234567 becomes "  1234,567".
    EXPECT_EQ(libraryCountText(1234567), "  1234,567");
    const std::string node = folderNodeText("/media/Films");
    // Uses the same 32-space padding as the tree's folder nodes; folderOfNodeText returns the path
    // after the bar.
    EXPECT_EQ(node, "Films" + std::string(32, ' ') + "|/media/Films");
    EXPECT_EQ(folderOfNodeText(node), "/media/Films");
}

TEST(Library, RemoveFolderKeepsTheOthersInOrder)
{
    Library l;
    // Folders are stored in one text joined by "||".
    ASSERT_TRUE(l.db.run("update data_list set movie_目录=? where only_code='m'", {"/a||/b||/c"}));
    ASSERT_TRUE(removeFolderFromLibrary(l.db, "m", "/b"));
    EXPECT_EQ(LibraryCatalogue(l.db).readLibrary("m")->folders,
              (std::vector<std::string>{"/a", "/c"}));
    removeFolderFromLibrary(l.db, "m", "/a");
    removeFolderFromLibrary(l.db, "m", "/c");
    EXPECT_TRUE(LibraryCatalogue(l.db).readLibrary("m")->folders.empty());
    // Removing folders leaves all four title rows in place.
    EXPECT_EQ(LibraryCatalogue(l.db).titleCount("m"), 4); // rows stay
}

// A mark the catalogue did not take is never reported as set: another
// connection holding the write lock past the busy time-out, and a title
// whose row is gone, each come back unwritten with the popup text.
TEST(ViewQuery, MarksThatCannotBeWrittenSaySo)
{
    Library l;
    // A key with no row comes back unwritten, flagged rowMissing, with kMarkTitleMissing as its
    // text.
    const MarkResult gone = toggleFavourite(l.db, "m", "/v/none/");
    EXPECT_FALSE(gone.written);
    EXPECT_TRUE(gone.rowMissing);
    EXPECT_EQ(gone.failure, kMarkTitleMissing);

    // A second connection with an open savepoint and an uncommitted update holds the catalogue's
    // write lock.
    CatalogueDb other; // another program's connection, in the middle of its write
    ASSERT_TRUE(other.open(cataloguePath()));
    Savepoint holding(other, "事务");
    ASSERT_TRUE(holding.isOpen());
    ASSERT_TRUE(other.run("update local_m set movie_片名='x' where only_code=?", {"/v/a/2/"}));

    // The toggle fails once the busy time-out runs out; it is not reported as a missing row, and
    // its text names the other writer.
    const MarkResult busy = toggleFavourite(l.db, "m", "/v/b/3/"); // waits kBusyTimeoutMs
    EXPECT_FALSE(busy.written);
    EXPECT_FALSE(busy.rowMissing);
    EXPECT_NE(busy.failure.find("数据库正被其他程序写入"), std::string::npos) << busy.failure;
    // Readers go on meanwhile: the view still loads.
    EXPECT_EQ(loadView(l.db, "m", "", byDateAsc).keys.size(), 4u);

    // Once the savepoint is released, both marks of /v/b/3/ are still empty, which shows the
    // failed toggle wrote nothing.
    ASSERT_EQ(holding.release(), 0);
    Statement st = l.db.prepare("select state_收藏, state_已看 from local_m where only_code=?");
    st.bind(1, "/v/b/3/");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.columnText(0), "");
    EXPECT_EQ(st.columnText(1), "");
    st.finalize();
    // With the lock gone, the same toggle is written.
    EXPECT_TRUE(toggleFavourite(l.db, "m", "/v/b/3/").written);
}
