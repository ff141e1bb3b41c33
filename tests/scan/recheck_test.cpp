// The add refresh's re-check: folders unchanged since the last refresh are
// not listed again, yet the titles found are exactly those of a full walk.
#include "core/datafolder.h"
#include "scan/refreshengine.h"
#include "scan/titlefolderscan.h"
#include "storage/cataloguedb.h"
#include "storage/catalogueschema.h"
#include "storage/foldertimes.h"
#include "support/testhome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>

using namespace vesk;
namespace fs = std::filesystem;

namespace
{

// The file-system type the fixture reports unless a case chooses another; a plain add refresh on
// it can rely on stored folder times.
constexpr long kExt4 = 0xEF53;

// Opens a catalogue in a fresh test home, creates library "m" over one media folder with four
// title folders and one folder holding no video, and ages every folder.
struct Fixture {
    test::TestHome home;
    CatalogueDb db;
    std::string media;

    Fixture()
    {
        prepareDataFolder();
        EXPECT_TRUE(db.open(cataloguePath()));
        LibraryCatalogue libs(db);
        libs.ensureDataList();
        media = home.scratch("media").string();
        // A and B sit under p1, C lies three levels under p2, D also holds an .nfo, and empty/none
        // holds only a text file, so it is no title. b.MKV counts as a video despite its
        // upper-case extension, which gives four titles.
        for (const char *rel : {"p1/A", "p1/B", "p2/deep/er/C", "p2/D", "empty/none"})
            fs::create_directories(path(rel));
        for (const char *rel : {"p1/A/a.mp4", "p1/B/b.MKV", "p2/deep/er/C/c.avi", "p2/D/d.mp4"})
            test::writeFile(path(rel), "");
        test::writeFile(path("p2/D/d.nfo"), "<movie/>");
        test::writeFile(path("empty/none/readme.txt"), "");
        // createLibrary returns an empty string on success.
        EXPECT_EQ(libs.createLibrary({"m", {media}, 0, 0, 0}), "");
        age();
    }

    fs::path path(const std::string &rel) const { return fs::path(media) / rel; }
    // A title row's key is the folder's absolute path with a trailing slash.
    std::string key(const std::string &rel) const { return media + "/" + rel + "/"; }

    // Every folder an hour old: a time that recent changes cannot share.
    void age()
    {
        // The recursive iterator does not descend into symlinked folders, and links are skipped,
        // so a link's target keeps its own time.
        const auto then = fs::file_time_type::clock::now() - std::chrono::hours(1);
        fs::last_write_time(media, then);
        for (const auto &e : fs::recursive_directory_iterator(media))
            if (e.is_directory() && !e.is_symlink())
                fs::last_write_time(e.path(), then);
    }

    RefreshOutcome refresh(RefreshOptions o, RefreshMode mode = RefreshMode::AddNew)
    {
        o.library = "m";
        // Cases that pass no file-system type get ext4.
        if (!o.fileSystemType)
            o.fileSystemType = [](const std::string &) { return kExt4; };
        // The second stat thread of large trees takes part in every case.
        o.preStatFrom = 1;
        SilentRefreshHost host;
        // A new engine for each run: all that carries over between refreshes is what the catalogue
        // stores.
        return RefreshEngine(db, cacheFolders()).run(mode, o, host);
    }

    RefreshOutcome prune()
    {
        RefreshOptions o;
        o.pruneMissing = true;
        return refresh(o);
    }

    // The only_code values of library m's table, as a set so order does not matter.
    std::set<std::string> keys()
    {
        std::set<std::string> out;
        Statement st = db.prepare("select only_code from local_m");
        while (st.step())
            out.insert(st.columnBytes(0));
        return out;
    }

    // What a full walk of the library folder finds.
    std::set<std::string> walked(bool nfoOnly = false)
    {
        RefreshOptions o;
        o.skipWithoutNfo = nfoOnly;
        // A walk that neither uses nor changes the catalogue, used as the reference result.
        const auto titles = RefreshEngine::collectTitleFolders({media}, o);
        return {titles.begin(), titles.end()};
    }

    // What a prune with a full walk leaves: the titles walked, and the rows
    // before whose folder is still there.
    std::set<std::string> expected(const std::set<std::string> &before)
    {
        std::set<std::string> out = walked();
        // A row whose folder still exists survives a prune even when the walk no longer sees it as
        // a title.
        for (const std::string &k : before)
            if (fs::is_directory(k))
                out.insert(k);
        return out;
    }

    bool remembered(const std::string &dir)
    {
        // find gives a negative value when the folder has no stored time.
        return readFolderTimes(db, "m").find(dir) >= 0;
    }
};

} // namespace

TEST(Recheck, UnchangedTreeListsNothingYetImportsWhatTheTableLacks)
{
    Fixture f;
    // The first refresh has no stored times, so every folder seen is listed.
    const RefreshOutcome first = f.refresh({});
    EXPECT_EQ(first.imported, 4u);
    EXPECT_EQ(first.foldersListed, first.foldersSeen);
    EXPECT_EQ(f.keys(), f.walked());

    // Nothing changed, so no folder is listed, yet all four title folders are still counted from
    // the stored records.
    const RefreshOutcome again = f.refresh({});
    EXPECT_EQ(again.foldersSeen, first.foldersSeen);
    EXPECT_EQ(again.foldersListed, 0u);
    EXPECT_EQ(again.titleFolders, 4u);
    EXPECT_EQ(again.imported, 0u);

    // The times describe the disk, not the table: a row taken away (a reset
    // library, a removed title) comes back without any folder listed.
    f.db.run("delete from local_m where only_code=?", {f.key("p2/deep/er/C")});
    const RefreshOutcome back = f.refresh({});
    EXPECT_EQ(back.foldersListed, 0u);
    EXPECT_EQ(back.imported, 1u);
    EXPECT_EQ(f.keys(), f.walked());

    // Only .nfo folders count when so asked; the same records serve.
    RefreshOptions nfo;
    nfo.skipWithoutNfo = true;
    // The stored records yield the .nfo-only set too, which here is just D, without listing
    // anything.
    const RefreshOutcome nfoOnly = f.refresh(nfo);
    EXPECT_EQ(nfoOnly.titleFolders, f.walked(true).size());
    EXPECT_EQ(nfoOnly.foldersListed, 0u);
}

TEST(Recheck, ChangesAnywhereAreFoundAsAFullWalkFindsThem)
{
    struct Case {
        const char *what;
        std::function<void(Fixture &)> change;
        std::size_t listedAtMost; // the changed folders, not the whole tree
    };
    const std::vector<Case> cases = {
        {"a new title deep under unchanged folders",
         [](Fixture &f) { test::writeFile(f.path("p2/deep/er/new/x/n.mp4"), ""); }, 3},
        {"a video added to a folder that was no title",
         [](Fixture &f) { test::writeFile(f.path("empty/none/late.mkv"), ""); }, 1},
        {"a renamed title folder",
         [](Fixture &f) { fs::rename(f.path("p1/A"), f.path("p1/A2")); }, 2},
        {"a deleted folder",
         [](Fixture &f) { fs::remove_all(f.path("p2/deep")); }, 1},
        {"a folder replaced by another with the same time",
         [](Fixture &f) {
             // Moving B to "elsewhere" changes the library root. The new p1/B and p1 then get
             // their old times back, so p1/B/other can only be found by more than a comparison of
             // times.
             const auto parentTime = fs::last_write_time(f.path("p1"));
             const auto time = fs::last_write_time(f.path("p1/B"));
             fs::rename(f.path("p1/B"), f.path("elsewhere"));
             test::writeFile(f.path("p1/B/other/o.mp4"), "");
             fs::remove(f.path("p1/B/other/o.mp4"));
             test::writeFile(f.path("p1/B/other/o.mp4"), "");
             fs::last_write_time(f.path("p1/B"), time);
             fs::last_write_time(f.path("p1"), parentTime);
         },
         4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.refresh({});
        const std::set<std::string> before = f.keys();
        c.change(f);
        // A prune, so the result can be compared with expected, which drops rows whose folders are
        // gone.
        const RefreshOutcome out = f.prune();
        EXPECT_EQ(f.keys(), f.expected(before));
        EXPECT_GT(out.foldersListed, 0u);
        // Bounds the listing to the changed part: a full listing would exceed these counts.
        EXPECT_LE(out.foldersListed, c.listedAtMost);
    }
}

TEST(Recheck, DeletedFoldersAreForgottenAndLinksAlwaysLookedAt)
{
    Fixture f;
    // A link that leads nowhere yet: what it leads to may appear later
    // without the time of the folder holding it changing.
    const fs::path outside = f.home.scratch("outside");
    fs::create_directory_symlink(outside / "later", f.path("p1/link"));
    f.age();
    f.refresh({});
    // Folder times are stored under the same trailing-slash keys as titles.
    EXPECT_TRUE(f.remembered(f.key("p2/deep/er")));

    fs::remove_all(f.path("p2/deep"));
    // The link's target fills in while p1's time stays as it was, since the link already existed.
    test::writeFile(outside / "later/t.mp4", "");

    const std::set<std::string> before = f.keys();
    f.prune();
    // A deleted folder's stored time is dropped, and so are the times of the folders under it.
    EXPECT_FALSE(f.remembered(f.key("p2/deep/er")));
    EXPECT_FALSE(f.remembered(f.key("p2/deep")));
    EXPECT_EQ(f.keys(), f.expected(before));
    // The title reached through the link is found although its parent is unchanged, so links are
    // looked at on every refresh.
    EXPECT_TRUE(f.keys().count(f.key("p1/link")));
}

// In each case the second refresh must list every folder: a requested full walk, an overwrite, any
// file-system type other than ext4, or folders whose times were set just before the first refresh.
TEST(Recheck, EveryFolderIsListedWhenTheTimesCannotServe)
{
    struct Case {
        const char *what;
        long fileSystemType;
        bool full;
        RefreshMode mode;
        bool touchedJustNow;
    };
    const std::vector<Case> cases = {
        {"a full check", kExt4, true, RefreshMode::AddNew, false},
        {"an overwrite", kExt4, false, RefreshMode::Overwrite, false},
        {"vfat", 0x4d44, false, RefreshMode::AddNew, false},
        {"exFAT", 0x2011BAB0, false, RefreshMode::AddNew, false},
        {"FUSE (ntfs-3g, sshfs)", 0x65735546, false, RefreshMode::AddNew, false},
        {"NFS", 0x6969, false, RefreshMode::AddNew, false},
        {"SMB", static_cast<long>(0xFE534D42), false, RefreshMode::AddNew, false},
        {"an unknown type", 0x12345678, false, RefreshMode::AddNew, false},
        {"folders changed a moment before the last refresh", kExt4, false,
         RefreshMode::AddNew, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        if (c.touchedJustNow) {
            // Setting every folder's time to now right before the first refresh gives times a
            // later change could share, so they cannot be relied on.
            fs::last_write_time(f.media, fs::file_time_type::clock::now());
            for (const auto &e : fs::recursive_directory_iterator(f.media))
                if (e.is_directory())
                    fs::last_write_time(e.path(), fs::file_time_type::clock::now());
        }
        RefreshOptions o;
        // Captures c by reference so both refreshes of a case report its type.
        o.fileSystemType = [&](const std::string &) { return c.fileSystemType; };
        f.refresh(o);
        // Only the second run asks for a full walk; the first one just stores the times.
        o.fullWalk = c.full;
        const RefreshOutcome out = f.refresh(o, c.mode);
        // The tree has more than five folders, so this rules out a listing that merely happens to
        // be short.
        EXPECT_GT(out.foldersSeen, 5u);
        EXPECT_EQ(out.foldersListed, out.foldersSeen);
        EXPECT_EQ(out.titleFolders, 4u);
    }
}
