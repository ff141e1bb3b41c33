// A process killed (SIGKILL) at any moment of the NFO editor's save (the
// file's rewrite, the columns and the re-import with its cache pictures)
// leaves the .nfo as it was or complete in one of the two versions, the cache
// pictures whole, and a sound catalogue.
#include "support/childprocess.h"
#include "support/diskchecks.h"
#include "support/saveloops.h"
#include "support/testhome.h"

#include "core/datafolder.h"
#include "core/filesave.h"
#include "detail/nfoeditor.h"
#include "detail/nforewrite.h"
#include "scan/folderwalker.h"
#include "scan/refreshengine.h"
#include "storage/cataloguedb.h"
#include "storage/catalogueschema.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace fs = std::filesystem;
using namespace vesk;

namespace {

// Every file under folder by its path, bytes as they are; names starting
// with ".vesk-" (a killed writer's temporaries) are counted apart.
std::map<std::string, std::string> filesUnder(const fs::path &folder, int *temporaries)
{
    std::map<std::string, std::string> files;
    for (const auto &e : fs::recursive_directory_iterator(folder)) {
        if (!e.is_regular_file())
            continue;
        if (isSaveTemporary(e.path().filename().string())) {
            ++*temporaries;
            continue;
        }
        files[e.path().string()] = test::readFile(e.path());
    }
    return files;
}

} // namespace

TEST(NfoSaveKill, KilledSavesLeaveOneCompleteVersion)
{
    test::TestHome home;
    prepareDataFolder();
    const std::string media = home.scratch("media").string();
    const fs::path dir = fs::path(media) / "T";
    const std::string key = media + "/T/";
    const fs::path nfo = dir / "movie.nfo";
    const std::string original = "<movie>\n  <title>原来</title>\n  <id>ABC-001</id>\n"
                                 "  <director>原导演</director>\n  <plot>短</plot>\n</movie>\n";
    test::writeFile(dir / "v.mp4", "");
    test::writeFile(nfo, original);
    test::writePicture(dir / "fanart.jpg", 1600, 900);
    test::writePicture(dir / "poster.jpg", 600, 900);
    {
        CatalogueDb db;
        ASSERT_TRUE(db.open(cataloguePath()));
        LibraryCatalogue libs(db);
        libs.ensureDataList();
        ASSERT_EQ(libs.createLibrary({"m", {media}, 0, 0, 0}), "");
        SilentRefreshHost quiet;
        RefreshOptions o;
        o.library = "m";
        ASSERT_EQ(RefreshEngine(db, cacheFolders()).run(RefreshMode::AddNew, o, quiet).imported, 1u);
    }
    // The two versions: the rewrite of either gives the same text again.
    const std::string a = rewriteNfoText(original, test::loopNfoBoxes(0));
    const std::string b = rewriteNfoText(a, test::loopNfoBoxes(1));
    ASSERT_EQ(rewriteNfoText(b, test::loopNfoBoxes(0)), a);
    ASSERT_EQ(rewriteNfoText(a, test::loopNfoBoxes(1)), b);
    int temporaries = 0;
    const auto caches = filesUnder(home.dataDir() / "fanart", &temporaries);
    ASSERT_EQ(caches.size(), 1u); // the fanart's cache picture (the poster needs none)

    test::VersionTally tally({original, a, b});
    int brokenCache = 0, leftInFolder = 0;
    const test::KillRounds rounds = test::killAtRandomMoments(
        {SAVE_LOOPER_PATH, "nfo", "m", key}, 100, 60, 1313, false, [&](int round) {
            const std::string now = test::readFile(nfo);
            if (!tally.see(now))
                ADD_FAILURE() << "round " << round << ": " << now.size() << " bytes, neither version";
            for (const auto &e : fs::directory_iterator(dir))
                leftInFolder += isSaveTemporary(e.path().filename().string());
            if (filesUnder(home.dataDir() / "fanart", &temporaries) != caches)
                ++brokenCache;
        });
    std::printf("nfo save: %d kills of %d rounds; original %d, A %d, B %d, %d left as they "
                "were; temporaries seen: %d beside the .nfo, %d in the cache\n",
                rounds.killed, rounds.rounds, tally.seen[0], tally.seen[1], tally.seen[2],
                tally.unchanged, leftInFolder, temporaries);
    EXPECT_EQ(rounds.rounds, 100);
    EXPECT_EQ(tally.other, 0);
    EXPECT_EQ(brokenCache, 0);
    EXPECT_GT(tally.seen[1] + tally.seen[2], 0);

    // The next start finds one .nfo (a temporary is never taken for one), a
    // sound catalogue holding one of the versions, and the next save clears
    // what killed saves left in the title folder.
    std::vector<std::string> nfos;
    walkFolder(key, "nfo", true, nfos);
    EXPECT_EQ(nfos, std::vector<std::string>{nfo.string()});
    EXPECT_EQ(test::integrityCheck(cataloguePath()), "ok");
    CatalogueDb db;
    ASSERT_TRUE(db.open(cataloguePath()));
    Statement title = db.prepare("select movie_片名 from local_m where only_code=?");
    title.bind(1, key);
    ASSERT_TRUE(title.step());
    const std::string stored = title.columnText(0);
    EXPECT_TRUE(stored == "原来" || stored == "标题甲" || stored == "标题乙") << stored;
    title.finalize();

    const CacheFolders folders = cacheFolders();
    ASSERT_TRUE(saveNfoEdits(db, "m", key, test::loopNfoBoxes(0), &folders).saved);
    EXPECT_EQ(test::readFile(nfo), a);
    for (const auto &e : fs::directory_iterator(dir))
        EXPECT_FALSE(isSaveTemporary(e.path().filename().string())) << e.path();
}
