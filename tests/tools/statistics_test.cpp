/*
 * Tests the statistics tool against a real catalogue in a scratch home. The Library fixture
 * creates library "m", inserts rows into its local_m table and, through stats(), runs
 * computeStatistics and flattens each entry to a value and count pair, so expectations can be
 * written as plain lists. Around it, single functions are checked directly: cutting by GBK byte
 * width, the skip rules, parent folder values and the mapping of type numbers.
 */
#include "core/datafolder.h"
#include "scan/folderwalker.h"
#include "storage/catalogueschema.h"
#include "support/testhome.h"
#include "tools/statistics.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace vesk;

namespace {

// Keeps titles only; popups are dropped, since no test here checks them.
struct TitleRecorder : Shell {
    std::vector<std::string> titles;
    void setTitle(const std::string &text) override { titles.push_back(text); }
    void popup(const std::string &, const std::string &) override {}
};

// Each instance owns its own test home, so every test starts from an empty catalogue; the data
// folder must be prepared before the catalogue path is opened.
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
    }
    // One row; empty column texts stay NULL.
    void add(const std::string &key, const std::string &series = {}, const std::string &genres = {},
             const std::string &actors = {})
    {
        // Only the key is inserted, so any column not updated below stays NULL, which is how rows
        // with missing values are made.
        db.run("insert into local_m (only_code) values (?)", {key});
        if (!series.empty())
            db.run("update local_m set movie_系列=? where only_code=?", {series, key});
        if (!genres.empty())
            db.run("update local_m set movie_类别=? where only_code=?", {genres, key});
        if (!actors.empty())
            db.run("update local_m set movie_演员=? where only_code=?", {actors, key});
    }
    // A fresh recorder per call, so titles from these calls never mix with a test's own recorder.
    std::vector<std::pair<std::string, int>> stats(StatisticsType type)
    {
        TitleRecorder shell;
        std::vector<std::pair<std::string, int>> out;
        for (const StatEntry &e : computeStatistics(db, "m", type, shell))
            out.emplace_back(e.value, e.count);
        return out;
    }
};

using Counts = std::vector<std::pair<std::string, int>>;

} // namespace

TEST(Statistics, CutByGbkBytesNeverSplitsACharacter)
{
    const std::string fifty(50, 'a');
    std::string chinese25;
    for (int i = 0; i < 25; ++i)
        chinese25 += "演";
    // A Chinese character takes 3 bytes in UTF-8 but counts as 2 here: "a" plus 19 characters is
    // 39 bytes, and a 20th would make 41, over the 40 the first case shows.
    const struct {
        std::string in, out;
    } cases[] = {
        {fifty, std::string(40, 'a')},
        {"short", "short"},
        {chinese25, chinese25.substr(0, 20 * 3)},                 // 20 characters = 40 bytes
        {"a" + chinese25, "a" + chinese25.substr(0, 19 * 3)},     // 39 bytes: the 20th would be 41
        {std::string(39, 'a') + "演", std::string(39, 'a')},
        {std::string(38, 'a') + "演x", std::string(38, 'a') + "演"},
        {std::string(39, 'a') + "\xe9\xe9", std::string(39, 'a')}, // stray bytes of a non-UTF-8 name
    };
    for (const auto &c : cases)
        EXPECT_EQ(cutToGbkBytes(c.in, kStatValueBytes), c.out) << c.in;
}

TEST(Statistics, SkipRules)
{
    // Read off the expected results only: "1" and "9" are skipped but "0" is kept, and "BV1xy" is
    // skipped while "bv1" is kept, so case matters.
    const struct {
        const char *value;
        bool skipped;
    } cases[] = {
        {"", true},      {"https:", true}, {" ", true},     {"video", true},  {"1", true},
        {"9", true},     {"0", false},     {"90", false},   {"10", true},     {"2019", true},
        {"20x", true},   {"21abc", false}, {"09", false},   {"38abc", true},  {"BV1xy", true},
        {"aid=3", true}, {"cid", true},    {"bv1", false},  {"Video", false}, {"甲", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isSkippedStatValue(c.value), c.skipped) << '"' << c.value << '"';
}

TEST(Statistics, FoldersCountParentFoldersInTableOrder)
{
    Library l;
    // Rows inserted out of key order: ties keep the table's row order, not the key index's.
    l.add("/Z/q/");
    l.add("/A/X/");
    l.add("/B/Z/");
    l.add("/A/Y/");
    l.add("/top/");                 // parent is the root: an empty value, skipped
    l.add("/media/2019/t/");        // the whole path is one value, not cut into names
    // Highest count first, then ties at 1 in insertion order: /Z, /B, /media/2019.
    EXPECT_EQ(l.stats(StatisticsType::Folder),
              (Counts{{"/A", 2}, {"/Z", 1}, {"/B", 1}, {"/media/2019", 1}}));
    EXPECT_EQ(displayNameOf("/A"), "A");
    EXPECT_EQ(parentFolderValue("/A/X"), "/A");
    // Only the trailing slashes and the last name are removed; doubled inner slashes stay.
    EXPECT_EQ(parentFolderValue("/A//X//"), "/A//X");
}

TEST(Statistics, ListColumnsSplitCutSkipAndSortStably)
{
    Library l;
    const std::string longName(50, 'n');
    l.add("/v/1/", "2019", "Drama/Crime/", "甲/乙/");
    l.add("/v/2/", "9", "Crime/", "乙/");
    l.add("/v/3/", "90", "Drama", longName + "/");
    l.add("/v/4/", "https://example.com/x", "Horror/", longName.substr(0, 45) + "/");
    l.add("/v/5/");

    // Both long names are cut to the same 40 "n"s and merge into one count of 2; at equal counts,
    // 乙 comes first because it appears in an earlier row.
    EXPECT_EQ(l.stats(StatisticsType::Actor),
              (Counts{{"乙", 2}, {std::string(40, 'n'), 2}, {"甲", 1}}));
    // a value without the closing "/" is not glued to the next row's first name
    EXPECT_EQ(l.stats(StatisticsType::Genre), (Counts{{"Drama", 2}, {"Crime", 2}, {"Horror", 1}}));
    // "https:" and the empty piece after it are dropped; the host and path count
    EXPECT_EQ(l.stats(StatisticsType::Series), (Counts{{"90", 1}, {"example.com", 1}, {"x", 1}}));
}

TEST(Statistics, TitleTextsAndEmptyOrMissingLibraries)
{
    Library l;
    l.add("/v/a/1/", "", "", "甲/");
    TitleRecorder shell;
    EXPECT_EQ(computeStatistics(l.db, "m", StatisticsType::Actor, shell).size(), 1u);
    ASSERT_EQ(shell.titles.size(), 2u);
    EXPECT_EQ(shell.titles[0], "开始统计信息，请稍等...");
    EXPECT_EQ(shell.titles[1].rfind("信息统计完成，共1条数据，耗时：", 0), 0u) << shell.titles[1];

    // Both a name with no table and one with a space give an empty result, yet still end with the
    // completion title.
    for (const std::string library : {"nope", "bad name"}) {
        TitleRecorder missing;
        EXPECT_TRUE(computeStatistics(l.db, library, StatisticsType::Folder, missing).empty());
        EXPECT_EQ(missing.titles.back().rfind("信息统计完成，共0条数据，", 0), 0u);
    }
    // 3 maps to no type, while 11 maps to Actor.
    EXPECT_FALSE(statisticsTypeOf(3));
    EXPECT_EQ(statisticsTypeOf(11), StatisticsType::Actor);
}
