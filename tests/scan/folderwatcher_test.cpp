// The folder watcher on real temporary folders with real inotify: it runs on
// its own thread and its own catalogue connection, so the tests look at the
// catalogue through a second one, as the window does.

#include "core/datafolder.h"
#include "scan/folderwatcher.h"
#include "scan/refreshengine.h"
#include "scan/watchbudget.h"
#include "storage/cataloguedb.h"
#include "storage/catalogueschema.h"
#include "support/testhome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sys/mount.h>
#include <thread>

using namespace vesk;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{

// Collects every change report and note from the watcher, keeping only the change kind and the
// key, not the middle string argument. The watcher calls in from its own thread, so each list is
// touched only under the mutex, and tests that read the lists directly take the same lock.
struct Recorder : WatchHost {
    std::mutex mutex;
    std::vector<std::pair<WatchChange, std::string>> changes;
    std::vector<std::string> notes;
    void changed(WatchChange c, const std::string &, const std::string &key) override
    {
        std::lock_guard lock(mutex);
        changes.emplace_back(c, key);
    }
    void note(const std::string &text) override
    {
        std::lock_guard lock(mutex);
        notes.push_back(text);
    }
    // Counts exact (change, key) pairs, so a test can ask for exactly one import rather than at
    // least one and so catch a title reported twice.
    int count(WatchChange c, const std::string &key)
    {
        std::lock_guard lock(mutex);
        return static_cast<int>(std::count(changes.begin(), changes.end(), std::pair{c, key}));
    }
};

// Polls done every 20 ms and returns false once the limit has passed, so a waiting EXPECT fails
// instead of hanging; done is always tried at least once, even with a zero limit.
bool eventually(const std::function<bool()> &done, std::chrono::milliseconds limit = 10s)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// Members are built in declaration order, so the test home exists before the catalogue is opened
// and before the watcher is handed cataloguePath() and cacheFolders(). The destructor body stops
// the watcher's thread before any member is destroyed.
struct Fixture {
    test::TestHome home;
    CatalogueDb db;
    std::string media;
    Recorder host;
    FolderWatcher watcher{cataloguePath(), cacheFolders(), host};

    Fixture()
    {
        // The data folder is prepared before the catalogue at cataloguePath() is opened on this
        // second connection.
        prepareDataFolder();
        EXPECT_TRUE(db.open(cataloguePath()));
        LibraryCatalogue(db).ensureDataList();
        media = home.scratch("media").string();
    }
    ~Fixture() { watcher.stop(); }

    // Rows are keyed by folder path with a trailing slash, for example key("series/A2") gives
    // media + "/series/A2/".
    std::string key(const std::string &rel) const { return media + "/" + rel + "/"; }
    void title(const std::string &rel, const std::string &code)
    {
        test::writeFile(fs::path(media) / rel / "v.mp4", "video");
        test::writeFile(fs::path(media) / rel / "movie.nfo",
                        "<movie><id>" + code + "</id><title>" + code + "</title></movie>");
    }
    // createLibrary returns an empty string on success. The AddNew refresh fills the library's
    // rows before any watching starts, so the tests begin from a catalogue that matches the disk.
    void library(const std::string &name, std::vector<std::string> folders)
    {
        ASSERT_EQ(LibraryCatalogue(db).createLibrary({name, folders, 0, 0, 0}), "");
        RefreshOptions o;
        o.library = name;
        SilentRefreshHost quiet;
        RefreshEngine(db, cacheFolders()).run(RefreshMode::AddNew, o, quiet);
    }
    // 300 ms settle time in place of the default, which the first test relies on being 2 s.
    WatchOptions quick() const
    {
        WatchOptions o;
        o.settleMs = 300;
        return o;
    }
    void watch(WatchOptions o, std::vector<WatchedLibrary> libs = {})
    {
        if (libs.empty())
            libs = {{"m", {media}}};
        ASSERT_TRUE(watcher.start(libs, std::move(o)));
    }
    // Builds the SQL from the table name "local_" + lib and the column name, binding only the key.
    // It returns "<no row>" when nothing matches, and has() depends on that exact text.
    std::string column(const std::string &key, const char *col, const std::string &lib = "m")
    {
        Statement st = db.prepare(std::string("select ") + col + " from local_" + lib +
                                  " where only_code=?");
        st.bind(1, key);
        return st.step() ? st.columnText(0) : "<no row>";
    }
    bool has(const std::string &key, const std::string &lib = "m")
    {
        return column(key, "only_code", lib) != "<no row>";
    }
};

} // namespace

TEST(FolderWatcher, SlowCopyIsImportedOnlyOnceItsFilesKeepStill)
{
    Fixture f;
    f.title("old", "OLD-1");
    f.library("m", {f.media});
    f.watch(WatchOptions{}); // the real settle time: 2 s
    // A folder copied in over several seconds: a chunk every 0.5 s.
    const fs::path dir = fs::path(f.media) / "NEW-1";
    fs::create_directories(dir);
    test::writeFile(dir / "movie.nfo", "<movie><id>NEW-1</id></movie>");
    {
        // Eight 64 KiB chunks, each flushed and followed by 0.5 s, keep the file changing for
        // about 4 s. That is longer than the 2 s settle time, so any import before the stream
        // closes counts as half-way.
        std::ofstream video(dir / "NEW-1.mkv", std::ios::binary);
        for (int i = 0; i < 8; ++i) {
            video << std::string(64 * 1024, 'x') << std::flush;
            std::this_thread::sleep_for(500ms);
            ASSERT_FALSE(f.has(f.key("NEW-1"))) << "imported half-way, after chunk " << i;
        }
    }
    // After the last write the watcher needs the 2 s settle time plus the import itself, so 5 s
    // leaves some margin.
    EXPECT_TRUE(eventually([&] { return f.has(f.key("NEW-1")); }, 5s));
    EXPECT_EQ(f.column(f.key("NEW-1"), "movie_编码"), "NEW-1");
    EXPECT_TRUE(eventually([&] { return f.host.count(WatchChange::Imported, f.key("NEW-1")) == 1; }));
}

TEST(FolderWatcher, DeletionsAndMovesPruneWithMarksCarriedInside)
{
    Fixture f;
    for (const char *t : {"A", "B", "C", "D"})
        f.title(t, std::string("CODE-") + t);
    f.library("m", {f.media});
    // Marks are set directly in A's row before watching, so they can only survive the move if the
    // watcher carries them to the new key.
    f.db.run("update local_m set state_收藏='真', state_进度='42' where only_code=?", {f.key("A")});
    f.watch(f.quick());

    // A renamed into a new series folder: same title, marks kept.
    fs::create_directories(fs::path(f.media) / "series");
    // A is moved inside the library, B is deleted, and C is moved outside the watched tree. The
    // last two must both end as removals, while A must become series/A2.
    fs::rename(fs::path(f.media) / "A", fs::path(f.media) / "series" / "A2");
    fs::remove_all(fs::path(f.media) / "B");
    fs::rename(fs::path(f.media) / "C", f.home.scratch("elsewhere") / "C");

    EXPECT_TRUE(eventually([&] {
        return f.has(f.key("series/A2")) && !f.has(f.key("A")) && !f.has(f.key("B")) &&
               !f.has(f.key("C"));
    }));
    EXPECT_EQ(f.column(f.key("series/A2"), "state_收藏"), "真");
    EXPECT_EQ(f.column(f.key("series/A2"), "state_进度"), "42");
    EXPECT_TRUE(f.has(f.key("D")));
    // The reports follow the commit: wait for them as for the rows.
    EXPECT_TRUE(eventually([&] {
        return f.host.count(WatchChange::Removed, f.key("B")) == 1 &&
               f.host.count(WatchChange::Removed, f.key("C")) == 1 &&
               f.host.count(WatchChange::Imported, f.key("series/A2")) == 1;
    }));
}

TEST(FolderWatcher, NfoRewrittenElsewhereIsReReadWithMarksKept)
{
    Fixture f;
    f.title("T", "T-1");
    // The refresh caches a copy of this poster. Its size is recorded so a later re-cache of the
    // larger picture shows up as a changed file size.
    test::writePicture(fs::path(f.media) / "T" / "poster.jpg", 200, 300);
    f.library("m", {f.media});
    f.db.run("update local_m set state_已看='真' where only_code=?", {f.key("T")});
    const fs::path cached = fs::path(cacheFolders().poster) / "T" / "T-1.jpg";
    ASSERT_TRUE(fs::exists(cached));
    const auto cachedSize = fs::file_size(cached);
    f.watch(f.quick());

    // Another program rewrites the .nfo and the poster.
    const std::string nfo = (fs::path(f.media) / "T" / "movie.nfo").string();
    // The shell writes the .nfo, so the change comes from another process rather than from this
    // one.
    const std::string script = "printf '%s' '<movie><id>T-1</id><title>New name</title></movie>' > '" +
                               nfo + "'";
    ASSERT_EQ(std::system(script.c_str()), 0);
    test::writePicture(fs::path(f.media) / "T" / "poster.jpg", 380, 600);

    EXPECT_TRUE(eventually([&] { return f.column(f.key("T"), "movie_片名") == "New name"; }));
    EXPECT_EQ(f.column(f.key("T"), "state_已看"), "真");
    EXPECT_TRUE(eventually([&] { return fs::file_size(cached) != cachedSize; }));
    EXPECT_TRUE(eventually([&] { return f.host.count(WatchChange::Reread, f.key("T")) >= 1; }));
}

TEST(FolderWatcher, VanishedDisksAndEmptiedFoldersKeepTheirRows)
{
    Fixture f;
    // A disk mounted inside the library, when the machine lets us mount.
    const fs::path point = fs::path(f.media) / "disk";
    fs::create_directories(point);
    // Mounting tmpfs works only with privilege. Without it, mounted stays false and every disk
    // step is skipped. The destructor detaches the mount if the test leaves early.
    struct Mount {
        fs::path point;
        bool mounted = false;
        ~Mount()
        {
            if (mounted)
                umount2(point.c_str(), MNT_DETACH);
        }
    } disk{point, mount("vesk-test", point.c_str(), "tmpfs", 0, nullptr) == 0};
    if (disk.mounted)
        f.title("disk/X", "X-1");
    f.title("keep", "K-1");
    // An emptied library folder (what a disk's bare mount point looks like).
    const std::string second = f.home.scratch("second").string();
    test::writeFile(fs::path(second) / "S" / "v.mp4", "v");
    f.library("m", {f.media});
    f.library("n", {second});
    // Recorded before unmounting, because disk.mounted is cleared once the unmount succeeds.
    const bool hadDisk = disk.mounted;
    ASSERT_EQ(f.has(f.key("disk/X")), hadDisk);

    f.watch(f.quick(), {{"m", {f.media}}, {"n", {second}}});
    if (disk.mounted) {
        ASSERT_EQ(umount2(point.c_str(), MNT_DETACH), 0);
        disk.mounted = false;
    }
    fs::rename(fs::path(second) / "S", f.home.scratch("away") / "S");
    // The library folder itself goes too.
    fs::rename(f.media, f.home.root() / "media-moved");

    // The test checks that something does not happen, so it sleeps a fixed 1.5 s, well past the
    // 300 ms settle time, instead of polling.
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(f.has(second + "/S/", "n")) << "an emptied library folder keeps its rows";
    EXPECT_TRUE(f.has(f.key("keep"))) << "a vanished library folder keeps its rows";
    EXPECT_EQ(f.has(f.key("disk/X")), hadDisk) << "an unmounted disk keeps its rows";
    // The lock is held while iterating because the watcher's thread may still append changes.
    std::lock_guard lock(f.host.mutex);
    for (const auto &[change, key] : f.host.changes)
        EXPECT_NE(change, WatchChange::Removed) << key;
}

TEST(FolderWatcher, ASmallBudgetWatchesHoldersAndChecksTitlesByTheirTimes)
{
    Fixture f;
    for (int s = 0; s < 2; ++s)
        for (int t = 0; t < 5; ++t)
            f.title("s" + std::to_string(s) + "/t" + std::to_string(t),
                    "C" + std::to_string(s) + std::to_string(t));
    f.library("m", {f.media});
    WatchOptions o = f.quick();
    o.freeWatches = 6; // half of it: the library folder and the two series folders
    o.localCheckMs = 300;
    f.watch(o);

    const WatchStatus status = f.watcher.status();
    EXPECT_TRUE(status.reduced);
    // 13 directories: the library folder, 2 series folders and 10 title folders.
    EXPECT_EQ(status.directories, 13u);
    EXPECT_EQ(status.budget, 3);
    EXPECT_EQ(status.watches, 3u);
    // The 3 watches cover the library and series folders, which leaves 13 - 3 = 10 title folders
    // to be checked by their times every 300 ms.
    EXPECT_EQ(status.timeChecked, 10u);
    ASSERT_EQ(f.host.notes.size(), 1u);
    EXPECT_NE(f.host.notes[0].find("13"), std::string::npos);
    EXPECT_NE(f.host.notes[0].find("sysctl fs.inotify.max_user_watches="), std::string::npos);

    // A new title in a watched series folder shows up; an .nfo replaced in a
    // title folder checked by its times is read again.
    f.title("s1/new", "NEW");
    const std::string nfo = (fs::path(f.media) / "s0/t0/movie.nfo").string();
    // The .nfo is written beside the original and renamed over it. Its title folder has no watch,
    // so only the time check can notice the change.
    test::writeFile(nfo + ".tmp", "<movie><id>C00</id><title>renamed</title></movie>");
    fs::rename(nfo + ".tmp", nfo);
    EXPECT_TRUE(eventually([&] {
        return f.has(f.key("s1/new")) && f.column(f.key("s0/t0"), "movie_片名") == "renamed";
    }));
}

TEST(FolderWatcher, NetworkFoldersAreCheckedByTheirTimes)
{
    Fixture f;
    // The file-system type is asked of each library folder and wherever the
    // device changes; here the second folder answers as a network share.
    const std::string nas = f.home.scratch("nas").string() + "/";
    f.library("m", {f.media, nas});
    WatchOptions o = f.quick();
    // rfind(nas, 0) == 0 is a prefix test, so every directory under nas counts as remote. Only
    // media gets a watch, and nas is checked every 400 ms.
    o.isRemote = [nas](const std::string &d) { return d.rfind(nas, 0) == 0; };
    o.remoteCheckMs = 400;
    f.watch(o, {{"m", {f.media, nas}}});
    const WatchStatus status = f.watcher.status();
    EXPECT_EQ(status.watches, 1u);
    EXPECT_EQ(status.timeChecked, 1u);
    ASSERT_EQ(f.host.notes.size(), 1u);
    EXPECT_NE(f.host.notes[0].find(nas), std::string::npos);
    test::writeFile(fs::path(nas) / "R" / "v.mp4", "v");
    // nas already ends in "/", so the new title's key is nas + "R/".
    EXPECT_TRUE(eventually([&] { return f.has(nas + "R/"); }));
}

TEST(FolderWatcher, AnOverflowChecksTheWholeLibraryAgain)
{
    Fixture f;
    f.title("A", "A-1");
    f.title("B", "B-1");
    f.library("m", {f.media});
    f.watch(f.quick());
    // What lost events leave behind: a title the catalogue misses and a row
    // whose folder is gone.
    f.db.run("delete from local_m where only_code=?", {f.key("A")});
    f.db.run("insert into local_m (only_code) values (?)", {f.key("ghost")});
    f.watcher.simulateOverflow();
    EXPECT_TRUE(eventually([&] { return f.has(f.key("A")) && !f.has(f.key("ghost")); }));
    EXPECT_TRUE(f.has(f.key("B")));
}

TEST(FolderWatcher, WaitsOutAnotherWriterWithoutLosingAMarkOrDoublingARow)
{
    Fixture f;
    f.title("A", "A-1");
    f.library("m", {f.media});
    f.watch(f.quick());
    // Another program holds the write lock past the busy time-out and marks
    // a title meanwhile.
    ASSERT_TRUE(f.db.execute("begin immediate"));
    f.db.run("update local_m set state_收藏='真' where only_code=?", {f.key("A")});
    f.title("N", "N-1");
    std::this_thread::sleep_for(std::chrono::milliseconds(kBusyTimeoutMs + 1500));
    ASSERT_TRUE(f.db.execute("commit"));
    EXPECT_TRUE(eventually([&] { return f.has(f.key("N")); }));
    // The mark made under the lock must survive, so the watcher's later write must not overwrite
    // A's row with what it read earlier. N must also be counted once both in the rows and in the
    // reports.
    EXPECT_EQ(f.column(f.key("A"), "state_收藏"), "真");
    Statement st = f.db.prepare("select count(*) from local_m where only_code=?");
    st.bind(1, f.key("N"));
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.columnInt(0), 1);
    EXPECT_TRUE(eventually([&] { return f.host.count(WatchChange::Imported, f.key("N")) == 1; }));
}

TEST(WatchBudget, SuggestsALimitThatFitsTwiceTheDirectories)
{
    const InotifyWatches now{8192, 1000};
    // The second value plus twice 100000 directories is 201000. The smallest multiple of 8192 at
    // or above that is 25 × 8192 = 204800, so any answer passing both checks is at least that.
    EXPECT_EQ(suggestedWatchLimit(now, 100000) % 8192, 0);
    EXPECT_GE(suggestedWatchLimit(now, 100000), 1000 + 200000);
    EXPECT_EQ(suggestedWatchLimit({500000, 0}, 10), 500000) << "never suggests lowering it";
}
