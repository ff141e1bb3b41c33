// The file search through a real search server on 127.0.0.1.
#include "core/datafolder.h"
#include "scan/refreshengine.h"
#include "storage/cataloguedb.h"
#include "storage/catalogueschema.h"
#include "scan/folderwalker.h"
#include "support/searchserver.h"
#include "support/testhome.h"
#include "tools/everythingsearch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

using namespace vesk;
using test::HttpAnswer;
using test::HttpExchange;
using test::HttpServer;
using test::SearchServer;
namespace fs = std::filesystem;

namespace
{

// Puts every file in its own folder, so n paths give n distinct title folders; numbered("/lib", 2)
// gives /lib/T0/t.nfo and /lib/T1/t.nfo.
std::vector<std::string> numbered(const std::string &folder, int n)
{
    std::vector<std::string> files;
    for (int i = 0; i < n; ++i)
        files.push_back(folder + "/T" + std::to_string(i) + "/t.nfo");
    return files;
}

} // namespace

// A base address with or without a trailing slash must give the same stored base and the same
// request target. Each hit comes back as its file's folder, ending in a slash.
TEST(EverythingSearch, RequestAddressIsExactWithOrWithoutTrailingSlash)
{
    SearchServer server({"/影视/A/a.nfo"});
    const std::string expected =
        "/?s=%2F%E5%BD%B1%E8%A7%86+%2E%6E%66%6F&o=0&c=32&j=0&i=0&w=0&p=0&r=0&m=0&path_column=0"
        "&size_column=0&date_modified_column=0&date_created_column=0&attributes_column=0"
        "&sort=name&ascending=1";
    for (const std::string &base : {server.base(), server.base() + "/"}) {
        const EverythingSearch search(base);
        EXPECT_EQ(search.baseAddress(), server.base());
        std::vector<std::string> hits;
        // page returns the total the server reports and fills hits with the folders of the rows.
        EXPECT_EQ(search.page("/影视 .nfo", hits), 1);
        EXPECT_EQ(hits, std::vector<std::string>{"/影视/A/"});
        EXPECT_EQ(server.targets().back(), expected);
    }
    // With these arguments the target differs from the one above only in s, o, c, r and sort.
    EXPECT_EQ(EverythingSearch(server.base()).pageAddress("x", 400, 200, "size", true),
              server.base() +
                  "/?s=%78&o=400&c=200&j=0&i=0&w=0&p=0&r=1&m=0&path_column=0&size_column=0"
                  "&date_modified_column=0&date_created_column=0&attributes_column=0"
                  "&sort=size&ascending=1");
}

// search first sends a counting request at offset 0 with c=32, then asks for pages of 200. For 450
// files that is offsets 0, 200 and 400, giving 200 + 200 + 50 rows.
TEST(EverythingSearch, TotalsGiveThePageOffsets)
{
    struct Case {
        int total;
        std::vector<int64_t> offsets; // the counting request first
    };
    const Case cases[] = {
        {0, {0, 0}},
        {100, {0, 0}}, // a short page is the last, whatever the count says
        {450, {0, 0, 200, 400}},
    };
    for (const Case &c : cases) {
        SearchServer server(numbered("/lib", c.total));
        const std::vector<std::string> hits = EverythingSearch(server.base()).search("/lib .nfo");
        EXPECT_EQ(hits.size(), static_cast<std::size_t>(c.total)) << c.total;
        EXPECT_EQ(server.offsetsFor("/lib .nfo"), c.offsets) << c.total;
        const auto targets = server.targets();
        // The counting request is the first one sent and always asks for 32 rows; the page
        // requests ask for 200.
        EXPECT_NE(targets.front().find("&c=32&"), std::string::npos);
        EXPECT_NE(targets.back().find("&c=200&"), std::string::npos);
        if (c.total == 450) {
            EXPECT_EQ(hits.front(), "/lib/T0/");
            EXPECT_EQ(hits.back(), "/lib/T449/");
        }
    }
}

// Hits are kept one per matching file, so two files in /lib/A give /lib/A/ twice. A server that
// cannot be reached gives an empty list rather than an error, and an empty address is reported as
// not reachable.
TEST(EverythingSearch, TwoHitsInOneFolderStayTwoAndADownServerGivesNone)
{
    SearchServer server({"/lib/A/a.nfo", "/lib/A/b.nfo", "/lib/B/c.nfo"});
    EXPECT_EQ(EverythingSearch(server.base()).search("/lib .nfo"),
              (std::vector<std::string>{"/lib/A/", "/lib/A/", "/lib/B/"}));
    EXPECT_TRUE(EverythingSearch::reachable(server.base()));
    EXPECT_TRUE(EverythingSearch::reachable(server.base() + "/"));

    const std::string down = "http://127.0.0.1:" + std::to_string(test::unusedPort());
    EXPECT_TRUE(EverythingSearch(down).search("/lib .nfo").empty());
    EXPECT_FALSE(EverythingSearch::reachable(down));
    EXPECT_FALSE(EverythingSearch::reachable(""));
}

// totalOfPage reads the number that follows the last "在 " marker inside the numresults paragraph
// and drops its thousands commas. A missing marker, a non-number, a negative value, an overflowing
// value or text outside that paragraph all give 0.
TEST(EverythingSearch, TotalIsReadAfterTheLastMarker)
{
    const auto page = [](const std::string &mid) {
        return "<td><p class=\"numresults\">" + mid + "结果</p></td>";
    };
    struct Case {
        std::string body;
        int64_t total;
    };
    const Case cases[] = {
        {page("在 12,345 "), 12345},
        {page("在 3 个文件夹中, 在 7 "), 7},
        {page(" 12 "), 0},     // no marker
        {page("在 many "), 0}, // not a number
        {page("在 -5 "), 0},
        {page("在 99999999999999999999 "), 0},
        {"在 10 结果", 0}, // outside the count paragraph
        {"", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(EverythingSearch::totalOfPage(c.body), c.total) << c.body;
}

// titleFolders keeps a hit only if its folder exists on disk and really lies below the library
// folder. libX merely starts with the same text, ".." climbs out of the library, and Gone does not
// exist.
TEST(EverythingSearch, TitleFoldersKeepOnlyRealFoldersUnderTheLibraryFolder)
{
    test::TestHome home;
    const std::string lib = home.scratch("lib").string();
    for (const char *dir : {"lib/A", "lib/A/sub", "libX/C", "other/D"})
        fs::create_directories(home.root() / dir);
    const std::string root = home.root().string();
    SearchServer server({
        lib + "/A/a.nfo",
        lib + "/A/b.nfo", // a second hit in the same folder
        lib + "/A/sub/s.nfo",
        root + "/libX/C/c.nfo",    // shares the folder's text, not the folder
        lib + "/../other/D/e.nfo", // climbs out
        lib + "/Gone/g.nfo",       // no such folder any more
        lib + "/A/v.MKV",
    });
    EverythingSearch search(server.base());
    EXPECT_EQ(search.titleFolders(lib, true),
              (std::vector<std::string>{lib + "/A/", lib + "/A/", lib + "/A/sub/"}));
    // A trailing slash on the library folder gives the same three hits.
    EXPECT_EQ(search.titleFolders(lib + "/", true).size(), 3u);

    // Without the .nfo rule: one search per video extension, in list order.
    EXPECT_EQ(search.titleFolders(lib, false), std::vector<std::string>{lib + "/A/"});
    // Only counting requests carry c=32, so each search adds exactly one entry here. The first two
    // entries come from the two .nfo searches above, so the extension searches start at index 2.
    std::vector<std::string> searched;
    for (const std::string &target : server.targets())
        if (SearchServer::parameter(target, "c") == "32")
            searched.push_back(SearchServer::parameter(target, "s"));
    ASSERT_EQ(searched.size(), 2u + videoExtensions().size());
    EXPECT_EQ(searched[2], lib + " .MP4");
    EXPECT_EQ(searched.back(), lib + " .MPEG");
}

// With fileSearch set, every refresh mode takes its titles from the server's hits instead of
// walking the disk. So Hidden, which exists on disk, is never catalogued. OneFolder and OneTitle
// are limited to their target folder.
TEST(EverythingSearch, EveryRefreshKindFindsItsTitlesThroughTheServer)
{
    test::TestHome home;
    prepareDataFolder();
    CatalogueDb db;
    ASSERT_TRUE(db.open(cataloguePath()));
    LibraryCatalogue libs(db);
    libs.ensureDataList();
    const fs::path media = home.scratch("media");
    for (const char *title : {"A", "B", "Hidden"}) {
        test::writeFile(media / title / "v.mp4", "");
        test::writeFile(media / title / "v.nfo", std::string("<id>") + title + "-1</id>");
    }
    ASSERT_EQ(libs.createLibrary({"m", {media.string()}, 0, 0, 0}), "");
    // The server does not know "Hidden": a walk of the disk would find it.
    const std::string m = media.string();
    SearchServer server({m + "/A/v.mp4", m + "/A/v.nfo", m + "/B/v.mp4", m + "/B/v.nfo"});

    struct Host : RefreshHost {
        void progress(const std::string &) override {}
    } host;
    auto keys = [&] {
        std::vector<std::string> out;
        Statement st = db.prepare("select only_code from local_m order by only_code");
        while (st.step())
            out.push_back(st.columnBytes(0));
        return out;
    };
    struct Case {
        RefreshMode mode;
        std::string target;
        bool nfoOnly;
        std::vector<std::string> keys;
    };
    const Case cases[] = {
        {RefreshMode::AddNew, "", true, {m + "/A/", m + "/B/"}},
        {RefreshMode::Overwrite, "", false, {m + "/A/", m + "/B/"}},
        {RefreshMode::OneFolder, m + "/B", true, {m + "/B/"}},
        {RefreshMode::OneTitle, m + "/A", false, {m + "/A/"}},
    };
    for (const Case &c : cases) {
        // The table is emptied for each case, so the keys reflect only the run in that case.
        db.execute("delete from local_m");
        RefreshOptions options;
        options.library = "m";
        options.target = c.target;
        options.skipWithoutNfo = c.nfoOnly;
        options.fileSearch = fileSearchThrough(server.base());
        const RefreshOutcome out = RefreshEngine(db, cacheFolders()).run(c.mode, options, host);
        EXPECT_EQ(out.titleFolders, c.keys.size()) << static_cast<int>(c.mode);
        EXPECT_EQ(keys(), c.keys) << static_cast<int>(c.mode);
    }
}

namespace
{

// A result page over rows of full file paths with the count the server claims.
std::string pageClaiming(const std::string &total, const std::vector<std::string> &files)
{
    // pageClaiming builds a genuine page and then puts the claimed text in place of the count
    // between "搜索在 " and " 结果". For example, three rows can be made to claim "1,000,000,000,000".
    std::string page = SearchServer::resultPage(files, 0, static_cast<int64_t>(files.size()));
    const std::size_t from = page.find("搜索在 ") + std::string("搜索在 ").size();
    return page.replace(from, page.find(" 结果", from) - from, total);
}

int64_t offsetOf(const std::string &target)
{
    // A target without an o parameter gives "", which atoll reads as 0.
    return std::atoll(SearchServer::parameter(target, "o").c_str());
}

} // namespace

// Paging must stop whatever total the page claims. It ends on a short page, on a page that repeats
// the rows already fetched, and at the maximum hit count. In case two the page at offset 200
// repeats offset 0, so paging stops there with 200 hits. In case three, five pages of 200 reach
// the limit of 1000.
TEST(EverythingSearch, PagingEndsWhateverTheCountSays)
{
    struct Case {
        const char *what;
        std::string total;
        std::function<std::vector<std::string>(int64_t offset)> rows;
        int64_t maxHits;
        std::size_t hits;
        std::vector<int64_t> offsets; // the counting request first
    };
    auto numberedFrom = [](int64_t first, int n) {
        std::vector<std::string> files;
        for (int i = 0; i < n; ++i)
            files.push_back("/lib/T" + std::to_string(first + i) + "/t.nfo");
        return files;
    };
    const Case cases[] = {
        {"the same short page for every offset", "1,000,000,000,000",
         [&](int64_t) { return numberedFrom(0, 3); }, EverythingSearch::kMaxHits, 3, {0, 0}},
        {"the same full page for every offset", "1,000,000,000,000",
         [&](int64_t) { return numberedFrom(0, 200); }, EverythingSearch::kMaxHits, 200,
         {0, 0, 200}},
        {"new full pages without end", "9,223,372,036,854,775,807",
         [&](int64_t offset) { return numberedFrom(offset, 200); }, 1000, 1000,
         {0, 0, 200, 400, 600, 800}},
    };
    for (const Case &c : cases) {
        HttpServer server([&](const HttpExchange &request) {
            HttpAnswer answer;
            answer.body = pageClaiming(c.total, c.rows(offsetOf(request.target)));
            return answer;
        });
        // The third argument caps the number of hits, which is what ends the third case.
        EverythingSearch search(server.base(), {}, c.maxHits);
        const std::vector<std::string> hits = search.search("/lib .nfo");
        EXPECT_EQ(hits.size(), c.hits) << c.what;
        std::vector<int64_t> offsets;
        for (const std::string &target : server.targets())
            offsets.push_back(offsetOf(target));
        EXPECT_EQ(offsets, c.offsets) << c.what;
        // Endless or lying pages still count as an answering server, so serverDown stays false.
        EXPECT_FALSE(search.serverDown()) << c.what;
    }
}

TEST(EverythingSearch, AServerThatDoesNotAnswerIsAskedOncePerRefresh)
{
    test::TestHome home;
    prepareDataFolder();
    CatalogueDb db;
    ASSERT_TRUE(db.open(cataloguePath()));
    LibraryCatalogue libs(db);
    libs.ensureDataList();
    const fs::path one = home.scratch("one");
    const fs::path two = home.scratch("two");
    test::writeFile(one / "A" / "v.mp4", "");
    test::writeFile(two / "B" / "v.mp4", "");
    ASSERT_EQ(libs.createLibrary({"m", {one.string(), two.string()}, 0, 0, 0}), "");
    const std::string kept = withTrailingSlash((one / "Kept").string());
    // The row for one/Kept has no matching folder on disk, so only the refresh's keep-on-failure
    // rule can explain it surviving.
    db.execute("insert into local_m (only_code) values ('" + kept + "')");

    // The 4096-byte body is larger than the 1024-byte reply limit set below, so the reply is
    // dropped.
    const std::string big(4096, 'x');
    struct Case {
        const char *what;
        HttpAnswer answer;
    };
    HttpAnswer silent;
    silent.silent = true;
    HttpAnswer huge;
    huge.body = big;
    const Case cases[] = {{"accepts and never answers", silent}, {"answers too much", huge}};
    for (const Case &c : cases) {
        HttpServer server([&](const HttpExchange &) { return c.answer; });
        HttpLimits limits;
        limits.overallMs = 300;
        limits.maxReplyBytes = 1024;
        for (const RefreshMode mode : {RefreshMode::AddNew, RefreshMode::Overwrite}) {
            RefreshOptions options;
            options.library = "m";
            options.fileSearch = fileSearchThrough(server.base(), limits);
            struct Host : RefreshHost {
                std::vector<std::string> lines;
                void progress(const std::string &text) override { lines.push_back(text); }
            } host;
            // Requests are counted before each run, so each mode is checked for adding exactly one
            // request.
            const std::size_t asked = server.targets().size();
            const RefreshOutcome out = RefreshEngine(db, cacheFolders()).run(mode, options, host);
            // One request for two library folders and fifteen extensions.
            EXPECT_EQ(server.targets().size(), asked + 1) << c.what;
            EXPECT_EQ(out.failure, kSearchServerDownText) << c.what;
            ASSERT_FALSE(host.lines.empty());
            EXPECT_EQ(host.lines.back(), out.lastText);
            EXPECT_NE(out.lastText.find("搜索失败"), std::string::npos) << out.lastText;
            // Nothing found is not nothing there: the overwrite keeps the rows.
            Statement st = db.prepare("select only_code from local_m");
            std::vector<std::string> keys;
            while (st.step())
                keys.push_back(st.columnBytes(0));
            EXPECT_EQ(keys, std::vector<std::string>{kept}) << c.what;
        }
    }
}

// A hit whose path holds a NUL byte is rejected already while the page is parsed. A catalogue row
// of that shape names no real folder, so a prune removes it.
TEST(EverythingSearch, AHitHoldingANulIsDroppedBeforeAnyTest)
{
    test::TestHome home;
    prepareDataFolder();
    CatalogueDb db;
    ASSERT_TRUE(db.open(cataloguePath()));
    LibraryCatalogue libs(db);
    libs.ensureDataList();
    const std::string lib = home.scratch("lib").string();
    test::writeFile(fs::path(lib) / "T1" / "t.nfo", "<id>T-1</id>");
    // The explicit length of 8 keeps the NUL and "junk" in the string; built from a plain char
    // pointer, the text would stop at the NUL.
    const std::string nul = lib + std::string("/T1\0junk", 8);
    SearchServer server({lib + "/T1/t.nfo", nul + "/t.nfo", nul + "/more/t.nfo"});
    EXPECT_EQ(EverythingSearch::hitsOfPage(SearchServer::resultPage({nul + "/t.nfo"}, 0, 1)),
              std::vector<std::string>{});
    EXPECT_EQ(EverythingSearch(server.base()).titleFolders(lib, true),
              std::vector<std::string>{lib + "/T1/"});

    // A row imported that way by an earlier version names no folder: a prune drops it.
    ASSERT_EQ(libs.createLibrary({"m", {lib}, 0, 0, 0}), "");
    Statement insert = db.prepare("insert into local_m (only_code) values (?)");
    insert.bind(1, nul + "/");
    ASSERT_TRUE(insert.exec());
    RefreshOptions options;
    options.library = "m";
    options.pruneMissing = true;
    options.skipWithoutNfo = true;
    options.fileSearch = fileSearchThrough(server.base());
    SilentRefreshHost host;
    // pruneMissing makes the AddNew run remove rows whose folder was not found; out.removed counts
    // the one NUL row.
    const RefreshOutcome out = RefreshEngine(db, cacheFolders()).run(RefreshMode::AddNew, options, host);
    EXPECT_EQ(out.failure, "");
    EXPECT_EQ(out.removed, 1u);
    Statement st = db.prepare("select only_code from local_m");
    std::vector<std::string> keys;
    while (st.step())
        keys.push_back(st.columnBytes(0));
    EXPECT_EQ(keys, std::vector<std::string>{lib + "/T1/"});
}
