// A save of many files in steps: the new file written beside the old one,
// put in place in one step, the old one kept aside until it is let go.
#include "support/testhome.h"

#include "core/filesave.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace vesk;

namespace
{

std::set<std::string> namesIn(const fs::path &dir)
{
    std::set<std::string> names;
    for (const auto &e : fs::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

} // namespace

TEST(StagedFile, PutsTheNewFileInPlaceAndLetsTheOldOneGoLater)
{
    test::TestHome home;
    const fs::path dir = home.scratch("staged");
    const fs::path target = dir / "movie.nfo";
    test::writeFile(target, "old");
    chmod(target.c_str(), 0640);
    {
        StagedFile staged;
        ASSERT_EQ(staged.stage(target.string(), "new", 0640), 0);
        EXPECT_EQ(test::readFile(target), "old"); // nothing replaced before the commit
        EXPECT_EQ(namesIn(dir).size(), 2u);
        ASSERT_EQ(staged.commit(), 0);
        EXPECT_TRUE(staged.placed());
        EXPECT_EQ(test::readFile(target), "new");
        struct stat st {};
        ASSERT_EQ(stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0640u);
        // The old file stays under a temporary's name until the save goes.
        for (const std::string &name : namesIn(dir))
            if (name != "movie.nfo") {
                EXPECT_TRUE(isSaveTemporary(name));
                EXPECT_EQ(test::readFile(dir / name), "old");
            }
    }
    EXPECT_EQ(namesIn(dir), std::set<std::string>{"movie.nfo"});

    // A check that fails at the commit leaves the target as it was, and no
    // temporary; so does a save let go before its commit.
    {
        StagedFile refused;
        ASSERT_EQ(refused.stage(target.string(), "theirs"), 0);
        EXPECT_EQ(refused.commit([] { return false; }), ESTALE);
        EXPECT_FALSE(refused.placed());
        StagedFile dropped;
        ASSERT_EQ(dropped.stage(target.string(), "dropped"), 0);
    }
    EXPECT_EQ(test::readFile(target), "new");
    EXPECT_EQ(namesIn(dir), std::set<std::string>{"movie.nfo"});

    // No file to swap with: the new one is simply renamed into place.
    {
        StagedFile fresh;
        ASSERT_EQ(fresh.stage((dir / "fresh.nfo").string(), "fresh"), 0);
        ASSERT_EQ(fresh.commit(), 0);
    }
    EXPECT_EQ(test::readFile(dir / "fresh.nfo"), "fresh");
    EXPECT_EQ(namesIn(dir), (std::set<std::string>{"fresh.nfo", "movie.nfo"}));

    // A folder that is not there refuses at once.
    StagedFile nowhere;
    EXPECT_EQ(nowhere.stage((dir / "missing" / "x.nfo").string(), "x"), ENOENT);
}

// A commit that can be taken back: over a file (a swap) and where there was
// none; either way undoCommit leaves the folder as it was before the stage.
TEST(StagedFile, AnUndoableCommitIsTakenBackWholly)
{
    test::TestHome home;
    for (const bool hadFile : {true, false}) {
        SCOPED_TRACE(hadFile ? "over a file" : "where there was none");
        const fs::path dir = home.scratch(hadFile ? "over" : "none");
        const fs::path target = dir / "last.journal";
        if (hadFile)
            test::writeFile(target, "previous");
        const std::set<std::string> before = namesIn(dir);
        {
            StagedFile staged;
            ASSERT_EQ(staged.stage(target.string(), "next"), 0);
            ASSERT_EQ(staged.commit({}, true), 0);
            EXPECT_TRUE(staged.placed());
            EXPECT_EQ(test::readFile(target), "next");
            ASSERT_EQ(staged.undoCommit(), 0);
            EXPECT_FALSE(staged.placed());
            if (hadFile)
                EXPECT_EQ(test::readFile(target), "previous");
            else
                EXPECT_FALSE(fs::exists(target));
        }
        EXPECT_EQ(namesIn(dir), before); // the new file went with the StagedFile
    }
}
