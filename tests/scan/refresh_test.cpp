/*
 * Drives RefreshEngine end to end on real folders in a test home. Each test writes title folders
 * (an empty video and an optional movie.nfo), creates a library over them and runs one or more
 * refreshes. It then checks the rows of that library's local_ table, the outcome counters and the
 * progress texts a RecordingHost collects. Covered are add-new and overwrite refreshes, the
 * one-folder and one-title modes, pruning with unavailable folders and carried-over marks,
 * malformed input, and progress during large scans.
 */
#include "core/datafolder.h"
#include "scan/refreshengine.h"
#include "scan/titlereader.h"
#include "storage/cataloguedb.h"
#include "storage/catalogueschema.h"
#include "support/testhome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace vesk;
namespace fs = std::filesystem;

namespace
{

// Keeps every progress text in order so tests can check the first and last messages and the order
// between them.
struct RecordingHost : RefreshHost {
    std::vector<std::string> texts;
    void progress(const std::string &text) override { texts.push_back(text); }
};

// libs is declared after db, so it is built on db. The database itself is opened in the
// constructor body, before any library call.
struct Fixture {
    test::TestHome home;
    CatalogueDb db;
    LibraryCatalogue libs{db};
    std::string media;

    Fixture()
    {
        prepareDataFolder();
        EXPECT_TRUE(db.open(cataloguePath()));
        libs.ensureDataList();
        media = home.scratch("media").string();
    }

    // Writes an empty video named by video into media/rel and, only when nfo text is given, a
    // movie.nfo next to it.
    void title(const std::string &rel, const std::string &nfo = {},
               const std::string &video = "v.mp4")
    {
        const fs::path dir = fs::path(media) / rel;
        test::writeFile(dir / video, "");
        if (!nfo.empty())
            test::writeFile(dir / "movie.nfo", nfo);
    }

    std::string key(const std::string &rel) const { return media + "/" + rel + "/"; }

    void makeLibrary(const std::string &name, std::vector<std::string> folders)
    {
        ASSERT_EQ(libs.createLibrary({name, std::move(folders), 0, 0, 0}), "");
    }

    RefreshOutcome refresh(RefreshMode mode, RefreshOptions options, RecordingHost *host = nullptr)
    {
        RecordingHost local;
        RefreshEngine engine(db, cacheFolders());
        // Without a host from the caller, a local one takes the progress texts.
        return engine.run(mode, options, host ? *host : local);
    }

    std::vector<std::string> keys(const std::string &library)
    {
        std::vector<std::string> out;
        // Ordering by rowid gives insertion order, which the vector comparisons rely on.
        Statement st = db.prepare("select only_code from local_" + library + " order by rowid");
        while (st.step())
            out.push_back(st.columnBytes(0));
        return out;
    }

    std::string column(const std::string &library, const std::string &key, const char *column)
    {
        // The column name is spliced into the SQL while the key is bound. A missing row gives "<no
        // row>", which failure output cannot mistake for an empty value.
        Statement st = db.prepare(std::string("select ") + column + " from local_" + library +
                                  " where only_code=?");
        st.bind(1, key);
        return st.step() ? st.columnText(0) : "<no row>";
    }
};

RefreshOptions lib(const std::string &name)
{
    RefreshOptions o;
    o.library = name;
    return o;
}

} // namespace

TEST(ElapsedText, SwitchesToWholeSecondsAt5000)
{
    // Below 5000 ms the time is shown in milliseconds; from 5000 on it is shown in whole seconds,
    // truncated, so 12345 gives 12.
    EXPECT_EQ(elapsedText(4999), "耗时：4999毫秒");
    EXPECT_EQ(elapsedText(5000), "耗时：5秒");
    EXPECT_EQ(elapsedText(12345), "耗时：12秒");
    EXPECT_EQ(elapsedText(0), "耗时：0毫秒");
}

TEST(Refresh, AddNewImportsEachTitleFolderOnceAndReportsProgress)
{
    Fixture f;
    // A holds two videos and is still one title, A/sub is a title of its own, and B has an .nfo.
    // Listing the media folder twice must not import anything twice, which gives three titles.
    f.title("A");
    test::writeFile(fs::path(f.media) / "A" / "second.mkv", "");
    f.title("A/sub");
    f.title("B", "<id>B-1</id>");
    f.makeLibrary("m", {f.media, f.media});

    RecordingHost host;
    const RefreshOutcome out = f.refresh(RefreshMode::AddNew, lib("m"), &host);
    EXPECT_EQ(out.titleFolders, 3u);
    EXPECT_EQ(out.imported, 3u);
    EXPECT_EQ(f.keys("m").size(), 3u);
    ASSERT_EQ(host.texts.size(), 4u);
    EXPECT_EQ(host.texts.front(), "正在新增刷新当前媒体库,请等待...");
    // The start message comes first and the summary "added 3/3" comes last.
    EXPECT_EQ(host.texts.back().rfind("添加3/3部影片,耗时：", 0), 0u);

    // Present titles are left alone: none added of the three found.
    f.db.run("update local_m set state_收藏='真'", {});
    const RefreshOutcome again = f.refresh(RefreshMode::AddNew, lib("m"), &host);
    EXPECT_EQ(again.imported, 0u);
    // The summary reads imported over found: 0 of 3.
    EXPECT_EQ(again.lastText.rfind("添加0/3部影片,", 0), 0u) << again.lastText;
    EXPECT_EQ(f.column("m", f.key("B"), "state_收藏"), "真");
}

TEST(Refresh, PruneDropsVanishedFoldersOnlyAndOverwriteResetsMarks)
{
    Fixture f;
    f.title("keep", "<title>Keep</title>");
    f.title("gone");
    f.makeLibrary("m", {f.media});
    f.refresh(RefreshMode::AddNew, lib("m"));
    f.db.run("update local_m set state_已看='真', movie_片名='edited'", {});
    fs::remove_all(fs::path(f.media) / "gone");
    f.title("new");

    RefreshOptions plain = lib("m");
    // Without pruneMissing, the row of the deleted "gone" folder stays, next to keep and new.
    f.refresh(RefreshMode::AddNew, plain);
    EXPECT_EQ(f.keys("m").size(), 3u) << "add-new without prune keeps vanished rows";

    RefreshOptions prune = lib("m");
    prune.pruneMissing = true;
    const RefreshOutcome out = f.refresh(RefreshMode::AddNew, prune);
    EXPECT_EQ(out.removed, 1u);
    // gone is dropped; keep and new stay in insertion order.
    EXPECT_EQ(f.keys("m"), (std::vector<std::string>{f.key("keep"), f.key("new")}));
    EXPECT_EQ(f.column("m", f.key("keep"), "movie_片名"), "edited")
        << "present rows are not re-read";

    RecordingHost host;
    // An overwrite empties the table and re-reads every title, so the edited name returns to the
    // .nfo's title and the watched mark returns to "假".
    f.refresh(RefreshMode::Overwrite, lib("m"), &host);
    EXPECT_EQ(host.texts.front(), "正在覆盖刷新当前媒体库,请等待...");
    EXPECT_EQ(f.column("m", f.key("keep"), "movie_片名"), "Keep");
    EXPECT_EQ(f.column("m", f.key("keep"), "state_已看"), "假");
}

TEST(Refresh, OneFolderAndOneTitle)
{
    Fixture f;
    f.title("x/A", "<title>A</title>");
    f.title("y/B");
    f.makeLibrary("m", {f.media});

    RefreshOptions one = lib("m");
    // A folder target without a trailing slash adds only the titles under it, so x/A is left out.
    one.target = f.media + "/y";
    f.refresh(RefreshMode::OneFolder, one);
    EXPECT_EQ(f.keys("m"), std::vector<std::string>{f.key("y/B")});

    f.db.run("update local_m set state_收藏='真'", {});
    test::writeFile(fs::path(f.media) / "y/B/movie.nfo", "<title>Now named</title>");
    // The one-title target is a title key with its trailing slash; that row is read again in
    // place.
    one.target = f.key("y/B");
    const RefreshOutcome reread = f.refresh(RefreshMode::OneTitle, one);
    EXPECT_EQ(reread.lastText.rfind("更新1部影片,", 0), 0u) << "read again, not added";
    EXPECT_EQ(f.column("m", f.key("y/B"), "movie_片名"), "Now named");
    EXPECT_EQ(f.column("m", f.key("y/B"), "state_收藏"), "真")
        << "a re-read of one title keeps the marks";
}

TEST(Refresh, SkipWithoutNfoCountsNfoFoldersOnly)
{
    Fixture f;
    f.title("video-only");
    // A folder with an .nfo and no video counts under skipWithoutNfo, while the video-only folder
    // is skipped.
    test::writeFile(fs::path(f.media) / "nfo-only" / "a.nfo", "<title>N</title>");
    f.makeLibrary("m", {f.media});
    RefreshOptions o = lib("m");
    o.skipWithoutNfo = true;
    f.refresh(RefreshMode::AddNew, o);
    EXPECT_EQ(f.keys("m"), std::vector<std::string>{f.key("nfo-only")});
}

TEST(Refresh, LibraryWithoutFoldersReportsIt)
{
    Fixture f;
    f.makeLibrary("m", {});
    // A row inserted by hand shows what each mode does to existing rows when there is nothing to
    // scan.
    f.db.run("insert into local_m (only_code) values (?)", {"/old/"});
    EXPECT_TRUE(f.refresh(RefreshMode::AddNew, lib("m")).noFolders);
    EXPECT_EQ(f.keys("m").size(), 1u);
    // the overwrite still empties the table first
    EXPECT_TRUE(f.refresh(RefreshMode::Overwrite, lib("m")).noFolders);
    EXPECT_TRUE(f.keys("m").empty());
}

TEST(Refresh, BadInputNeverStopsTheRefresh)
{
    Fixture f;
    const fs::path m = f.media;
    // Every title below stresses the reader: quotes and percent signs in the name, a newline in
    // the name, GBK bytes that are not valid UTF-8, an .nfo with NULs and invalid bytes (hence the
    // explicit length of 21), unclosed tags, and ids holding "../" and "/".
    f.title("quote\"s and 'apos' 100%_x");
    f.title("new\nline");
    f.title(std::string("gbk-\xb5\xe7\xd3\xb0", 8));
    f.title("binary", std::string("\0\x01<id>\xff\xfe</id>\0<title>", 21));
    f.title("unterminated", "<id>U-1</id><title>never closed<genre>x");
    f.title("dotdot", "<id>../../x</id>");
    f.title("slash", "<id>a/b</id>");
    f.title("pictures");
    test::writeFile(m / "pictures" / "fanart.jpg", "");
    test::writeFile(m / "pictures" / "poster.jpg", "not a picture at all");
    // A real picture cut down to 200 bytes, so it cannot be decoded.
    test::writePicture(m / "trunc" / "fanart.jpg", 900, 600);
    f.title("trunc");
    fs::resize_file(m / "trunc" / "fanart.jpg", 200);
    f.title("big");
    {
        // Only the first 4 MiB of an .nfo this large are read.
        std::string nfo = "<id>BIG-1</id><title>Big</title>";
        // Appends 50u << 20 = 52,428,800 bytes, so the plot after them lies far past the 4 MiB
        // that is read.
        nfo.append(50u << 20, 'x');
        nfo += "<plot>past the limit</plot>";
        test::writeFile(m / "big" / "movie.nfo", nfo);
    }
    fs::create_directories(m / "loop");
    // A link from inside the library back to its own root, which must not make the walk loop.
    fs::create_directory_symlink(m, m / "loop" / "back");
    f.title("locked/inner");
    ::chmod((m / "locked").c_str(), 0);
    f.makeLibrary("m", {f.media});

    const RefreshOutcome out = f.refresh(RefreshMode::AddNew, lib("m"));
    ::chmod((m / "locked").c_str(), 0755);

    const auto keys = f.keys("m");
    // Ten titles: the names, binary, unterminated, dotdot, slash, pictures, trunc and big. The
    // loop adds none, and locked/inner counts only for root.
    const std::size_t expected = geteuid() == 0 ? 11 : 10; // root reads the locked folder
    EXPECT_EQ(keys.size(), expected);
    EXPECT_EQ(out.imported, expected);
    // The GBK-named folder still gets a non-empty title.
    EXPECT_EQ(f.column("m", f.key(std::string("gbk-\xb5\xe7\xd3\xb0", 8)), "movie_片名").size() > 0,
              true);
    EXPECT_EQ(f.column("m", f.key("big"), "movie_编码"), "BIG-1");
    EXPECT_EQ(f.column("m", f.key("big"), "movie_片名"), "Big");
    EXPECT_EQ(f.column("m", f.key("big"), "movie_源简"), "");
    // The cut .nfo is reported through nfoCutText with its full path.
    EXPECT_EQ(out.oversized, std::vector<std::string>{nfoCutText(f.key("big") + "movie.nfo")});
    // The id is kept as text in the row, while no picture named after it appears outside the data
    // folder.
    EXPECT_EQ(f.column("m", f.key("dotdot"), "movie_编码"), "../../x");
    EXPECT_EQ(f.column("m", f.key("new\nline"), "movie_片名"), "new\nline");

    // nothing escaped the cache, and no broken cache file was left
    const fs::path data = f.home.dataDir();
    EXPECT_FALSE(fs::exists(f.home.root() / "x.jpg"));
    EXPECT_FALSE(fs::exists(data / "x.jpg"));
    // Each cached picture has content: broken or empty sources leave no zero-byte file behind.
    for (auto &e : fs::recursive_directory_iterator(data)) {
        if (e.is_regular_file() && e.path().extension() == ".jpg") {
            EXPECT_GT(e.file_size(), 0u) << e.path();
        }
    }
    // The empty fanart of the pictures title leaves no cached file at this path.
    EXPECT_FALSE(fs::exists(data / "fanart" / "P" / "pictures.jpg"));
}

namespace
{

// The five columns only the user's own actions write.
const char *const kMarks[] = {"state_收藏", "state_已看", "state_观看", "state_时长", "state_进度"};
// Values for the five marks, in kMarks order; the compared lists depend on that order.
const std::vector<std::string> kSetMarks = {"真", "真", "2024-05-06 07:08:09", "5400", "1234.5"};

void setMarks(Fixture &f, const std::string &key)
{
    f.db.run("update local_m set state_收藏=?, state_已看=?, state_观看=?, state_时长=?, "
             "state_进度=? where only_code=?",
             {kSetMarks[0], kSetMarks[1], kSetMarks[2], kSetMarks[3], kSetMarks[4], key});
}

// Reads the five marks of one row in kMarks order, giving "<no row>" for each when the row is
// missing.
std::vector<std::string> marksOf(Fixture &f, const std::string &key)
{
    std::vector<std::string> out;
    for (const char *column : kMarks)
        out.push_back(f.column("m", key, column));
    return out;
}

RefreshOptions pruneOptions()
{
    RefreshOptions o = lib("m");
    o.pruneMissing = true;
    return o;
}

} // namespace

// An unplugged disk: its library folder is gone, cannot be listed, or is the
// bare mount point. The prune keeps every row under it and says so; the rest
// of the library is pruned as usual.
TEST(RefreshPrune, UnavailableLibraryFolderKeepsItsRows)
{
    struct Case {
        const char *name;
        void (*unplug)(const fs::path &disk);
    };
    const Case cases[] = {
        {"missing", [](const fs::path &disk) { fs::remove_all(disk); }},
        {"empty mount point",
         [](const fs::path &disk) {
             fs::remove_all(disk);
             fs::create_directory(disk);
         }},
        {"unlistable", [](const fs::path &disk) { ::chmod(disk.c_str(), 0); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Root can list a folder with mode 0, so this case would not make the folder unavailable.
        if (std::string(c.name) == "unlistable" && geteuid() == 0)
            continue; // root lists any folder
        Fixture f;
        f.title("disk/A", "<id>A-1</id>");
        f.title("disk/sub/B");
        f.title("home/C");
        f.title("home/D");
        const fs::path disk = fs::path(f.media) / "disk";
        f.makeLibrary("m", {disk.string(), f.media + "/home"});
        f.refresh(RefreshMode::AddNew, lib("m"));
        setMarks(f, f.key("disk/A"));

        c.unplug(disk);
        // D vanishes from the available folder, so the prune has one row to remove there.
        fs::remove_all(fs::path(f.media) / "home" / "D");
        RecordingHost host;
        const RefreshOutcome out = f.refresh(RefreshMode::AddNew, pruneOptions(), &host);
        ::chmod(disk.c_str(), 0755);

        EXPECT_EQ(out.unavailableFolders, std::vector<std::string>{disk.string()});
        EXPECT_EQ(out.removed, 1u) << "the available folder is still pruned";
        // Both rows under the disk survive, and only D is removed.
        EXPECT_EQ(f.keys("m"),
                  (std::vector<std::string>{f.key("disk/A"), f.key("disk/sub/B"), f.key("home/C")}));
        // The kept row keeps its marks untouched.
        EXPECT_EQ(marksOf(f, f.key("disk/A")), kSetMarks);
        EXPECT_NE(out.lastText.find("部影片,耗时："), std::string::npos) << out.lastText;
        // The summary ends with the number of folders skipped.
        EXPECT_EQ(out.lastText.substr(out.lastText.size() - strlen("，跳过不可用目录1个")),
                  "，跳过不可用目录1个");
        EXPECT_EQ(host.texts.back(), out.lastText);
        EXPECT_EQ(unavailableFolderText(disk.string()), "目录不可用,已跳过:" + disk.string());

        // The one-folder refresh of that folder skips it the same way.
        RefreshOptions one = lib("m");
        one.target = disk.string();
        // Targeting the unavailable folder reports it, adds 0 of 0, and leaves all three rows.
        const RefreshOutcome single = f.refresh(RefreshMode::OneFolder, one);
        ::chmod(disk.c_str(), 0755);
        EXPECT_EQ(single.unavailableFolders, std::vector<std::string>{disk.string()});
        EXPECT_EQ(single.lastText.rfind("添加0/0部影片,耗时：", 0), 0u) << single.lastText;
        EXPECT_EQ(f.keys("m").size(), 3u);
    }
}

TEST(RefreshPrune, EmptyFolderWithoutTitlesIsAvailable)
{
    Fixture f;
    f.title("home/C");
    const fs::path fresh = fs::path(f.media) / "fresh";
    // fresh is empty from the start and never had rows, unlike the empty mount point, which still
    // had titles under it.
    fs::create_directories(fresh);
    f.makeLibrary("m", {fresh.string(), f.media + "/home"});
    f.refresh(RefreshMode::AddNew, lib("m"));
    // "hom" only shares the start of its name with a folder that holds titles
    const fs::path namePrefix = fs::path(f.media) / "hom";
    fs::create_directories(namePrefix);
    // writeLibraryFields returns true on success; the library now has three folders.
    ASSERT_TRUE(f.libs.writeLibraryFields(
        {"m", {fresh.string(), namePrefix.string(), f.media + "/home"}, 0, 0, 0}));
    const RefreshOutcome out = f.refresh(RefreshMode::AddNew, pruneOptions());
    EXPECT_TRUE(out.unavailableFolders.empty());
    EXPECT_EQ(out.lastText.find("跳过"), std::string::npos);
    EXPECT_EQ(f.keys("m"), std::vector<std::string>{f.key("home/C")});
}

// A title renamed or moved within the library keeps its marks when it is
// unambiguously the same title: one pruned row and one new title with the
// same non-empty code. Anything else copies nothing.
TEST(RefreshPrune, RenamedOrMovedTitleKeepsItsMarks)
{
    Fixture f;
    const fs::path m = f.media;
    f.title("one/ABC-001", "<id>ABC-001</id>");     // renamed
    f.title("one/MOV-002", "<id>MOV-002</id>");     // moved to the other folder
    f.title("one/dup-a", "<id>DUP-1</id>");         // two pruned rows, one code
    f.title("one/dup-b", "<id>DUP-1</id>");
    f.title("one/twin", "<id>TWIN-1</id>");         // one pruned row, two new titles
    f.title("one/CHG", "<id>CHG-1</id>");           // the code changed with the rename
    f.title("one/no-nfo");                          // code is the folder name
    f.title("one/STAY", "<id>STAY-1</id>");         // untouched
    f.makeLibrary("m", {(m / "one").string(), (m / "two").string()});
    fs::create_directories(m / "two");
    f.refresh(RefreshMode::AddNew, lib("m"));
    for (const std::string &key : f.keys("m"))
        setMarks(f, key);

    fs::rename(m / "one/ABC-001", m / "one/ABC-001 Title (2021)");
    fs::rename(m / "one/MOV-002", m / "two/MOV-002");
    fs::remove_all(m / "one/dup-a");
    fs::remove_all(m / "one/dup-b");
    // DUP-1 now has two pruned rows and one new title, so the match is ambiguous and nothing is
    // copied.
    f.title("one/dup-new", "<id>DUP-1</id>");
    fs::remove_all(m / "one/twin");
    f.title("one/twin-1", "<id>TWIN-1</id>");
    f.title("two/twin-2", "<id>TWIN-1</id>");
    fs::rename(m / "one/CHG", m / "one/CHG renamed");
    test::writeFile(m / "one/CHG renamed/movie.nfo", "<id>CHG-2</id>");
    fs::rename(m / "one/no-nfo", m / "one/no-nfo renamed");

    const RefreshOutcome out = f.refresh(RefreshMode::AddNew, pruneOptions());
    // Seven rows are pruned: ABC-001, MOV-002, dup-a, dup-b, twin, CHG and no-nfo. Only ABC-001
    // and MOV-002 match exactly one new title by a non-empty code.
    EXPECT_EQ(out.removed, 7u);
    EXPECT_EQ(out.marksKept, 2u);
    EXPECT_EQ(out.lastText.substr(out.lastText.size() - strlen("，保留标记2部")), "，保留标记2部");
    EXPECT_EQ(marksOf(f, f.key("one/ABC-001 Title (2021)")), kSetMarks);
    EXPECT_EQ(marksOf(f, f.key("two/MOV-002")), kSetMarks);
    EXPECT_EQ(marksOf(f, f.key("one/STAY")), kSetMarks);
    // A row that got no carried-over marks serves as the reference for the unmarked state; its two
    // flags read "假".
    const std::vector<std::string> fresh = marksOf(f, f.key("one/dup-new"));
    EXPECT_EQ(fresh[0], "假");
    EXPECT_EQ(fresh[1], "假");
    for (const char *rel : {"one/twin-1", "two/twin-2", "one/CHG renamed", "one/no-nfo renamed"})
        EXPECT_EQ(marksOf(f, f.key(rel)), fresh) << rel;
    // Eight rows: the two that kept their marks, dup-new, twin-1, twin-2, the two renamed folders,
    // and STAY.
    EXPECT_EQ(f.keys("m").size(), 8u);
}

// A large tree says how far its scan has come before the first title, and
// links lead through it once: into the library's other folder, never out of
// it to "/".
TEST(Refresh, ScanReportsItsProgressAndFollowsLinksOnce)
{
    Fixture f;
    // 420 titles, so the scan reaches 400 folders and reports progress before any title is added.
    for (int i = 0; i < 420; ++i)
        f.title("many/" + std::to_string(i));
    const std::string second = f.home.scratch("second").string();
    test::writeFile(fs::path(second) / "S" / "s.mp4", "");
    fs::create_directory_symlink(second, fs::path(f.media) / "to-second");
    fs::create_directory_symlink(f.media, fs::path(f.media) / "many" / "0" / "loop");
    fs::create_directory_symlink("/", fs::path(f.media) / "root");
    f.makeLibrary("m", {f.media});

    RecordingHost host;
    const RefreshOutcome out = f.refresh(RefreshMode::AddNew, lib("m"), &host);
    // 420 titles plus S reached through to-second. The loop back into the media folder and the
    // link to "/" add none.
    EXPECT_EQ(out.titleFolders, 421u);
    const auto scanning = std::find_if(host.texts.begin(), host.texts.end(), [](const auto &t) {
        return t.rfind("正在扫描目录,已扫描400个文件夹,耗时：", 0) == 0;
    });
    ASSERT_NE(scanning, host.texts.end());
    const auto firstTitle = std::find_if(host.texts.begin(), host.texts.end(), [](const auto &t) {
        return t.rfind("添加", 0) == 0;
    });
    // Iterators into the same vector compare by position, so the scan message came before any "添加"
    // text.
    EXPECT_LT(scanning, firstTitle);
    const auto keys = f.keys("m");
    EXPECT_NE(std::find(keys.begin(), keys.end(), f.key("to-second/S")), keys.end());
}
