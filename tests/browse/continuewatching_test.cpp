// The continue-watching view and the saved searches' counts over a real
// catalogue.
#include "browse/continuewatching.h"
#include "browse/savedsearchquery.h"
#include "core/datafolder.h"
#include "storage/catalogueschema.h"
#include "storage/titlepositions.h"
#include "support/testhome.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace {

struct Library {
    test::TestHome home;
    CatalogueDb db;
    Library()
    {
        prepareDataFolder();
        EXPECT_TRUE(db.open(cataloguePath()));
        LibraryCatalogue libs(db);
        libs.ensureDataList();
        EXPECT_EQ(libs.createLibrary({"m", {"/v"}, 0, 0, 0}), "");
        for (const char *key : {"/v/a/", "/v/b/", "/v/c/", "/v/d/"})
            add(key, "Drama/");
    }
    void add(const std::string &key, const std::string &genres)
    {
        db.run("insert into local_m (only_code, movie_类别) values (?, ?)", {key, genres});
    }
    void at(const std::string &key, const std::string &file, double position, double duration)
    {
        ASSERT_NE(storeFilePosition(db, "m", key, key + file, position, duration),
                  PositionWrite::Failed);
    }
};

} // namespace

TEST(ContinueWatching, LastWatchedFirstWithThePartWatchedLast)
{
    Library l;
    EXPECT_TRUE(l.db.tableExists("local_m"));
    EXPECT_TRUE(loadInProgressView(l.db, "m").ok); // nothing stored yet: empty, not failed
    l.at("/v/a/", "1.mp4", 600, 3600);
    l.at("/v/b/", "1.mp4", 20, 3600);    // too early to count
    l.at("/v/c/", "cd1.mp4", 900, 3600);
    l.at("/v/c/", "cd2.mp4", 100, 3600); // the part watched last
    l.at("/v/x/", "1.mp4", 600, 3600);   // no such title in the library
    l.at("/v/d/", "1.mp4", 60, 3600);
    l.at("/v/c/", "cd3.mp4", 10, 3600);  // watched even later, but too early to count

    EXPECT_EQ(loadInProgressView(l.db, "m").keys,
              (std::vector<std::string>{"/v/d/", "/v/c/", "/v/a/"}));
    const std::vector<InProgressTitle> titles = inProgressTitles(l.db, "m");
    ASSERT_EQ(titles.size(), 3u);
    EXPECT_EQ(titles[1].file, "/v/c/cd2.mp4");
    EXPECT_EQ(progressCaption(titles[1], true), "cd2 · 00:01:40");
    EXPECT_EQ(progressCaption(titles[2], false), "00:10:00 / 01:00:00");
    EXPECT_DOUBLE_EQ(titles[2].fraction(), 600.0 / 3600);
    EXPECT_EQ(loadInProgressView(l.db, "m", "/v/a").keys, std::vector<std::string>{"/v/a/"});

    // watching a again brings it to the front; removing c takes only c
    l.at("/v/a/", "1.mp4", 700, 3600);
    ASSERT_TRUE(clearTitlePositions(l.db, "m", "/v/c/"));
    EXPECT_EQ(loadInProgressView(l.db, "m").keys, (std::vector<std::string>{"/v/a/", "/v/d/"}));
    EXPECT_FALSE(loadInProgressView(l.db, "nope").ok);
}

TEST(ContinueWatching, ALaterPartThatHasBegunCountsBeforeItsThirtySeconds)
{
    Library l;
    // real title folders: which file is a later part is read from the disk
    auto title = [&](const std::string &name, std::vector<std::string> files) {
        const std::string key = l.home.scratch("v/" + name).string() + "/";
        for (const std::string &f : files)
            test::writeFile(key + f, "");
        l.add(key, "");
        return key;
    };
    const std::string parts = title("parts", {"cd1.mp4", "cd2.mp4"});
    const std::string firstOnly = title("first", {"cd1.mp4", "cd2.mp4"});
    const std::string single = title("single", {"1.mp4"});
    l.at(parts, "cd2.mp4", 0, 1800); // went on to it as cd1 ended
    l.at(firstOnly, "cd1.mp4", 10, 1800);
    l.at(single, "1.mp4", 10, 1800);
    const std::vector<InProgressTitle> titles = inProgressTitles(l.db, "m");
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(titles[0].key, parts);
    EXPECT_EQ(titles[0].file, parts + "cd2.mp4");
    EXPECT_EQ(progressCaption(titles[0], true), "cd2 · 00:00:00");
    // a resumable part watched earlier still gives way to the one begun last
    l.at(parts, "cd1.mp4", 600, 1800);
    l.at(parts, "cd2.mp4", 5, 1800);
    EXPECT_EQ(inProgressTitles(l.db, "m").at(0).file, parts + "cd2.mp4");
}

TEST(SavedSearchQuery, CountIsWhatTheSearchFindsAndFollowsNewTitles)
{
    Library l;
    const SortState sort;
    for (const std::string text : {"Drama", "#lbDrama", "#lbCrime", "#", "#nothing", "'"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(countSearch(l.db, text, "m", {}, sort),
                  static_cast<int64_t>(runSearch(l.db, text, "m", {}, sort).keys.size()));
    }
    ASSERT_EQ(addSavedSearch(l.db, "m", "drama", "#lbDrama"), "");
    ASSERT_EQ(addSavedSearch(l.db, "m", "broken", "#nothing"), "");
    auto counts = savedSearchCounts(l.db, "m", sort);
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_EQ(counts[0].count, 4);
    EXPECT_EQ(counts[1].count, 0); // a text with no usable term finds nothing, as typed
    l.add("/v/e/", "Drama/Crime/"); // what a refresh adding a title leaves
    EXPECT_EQ(savedSearchCounts(l.db, "m", sort)[0].count, 5);
}
