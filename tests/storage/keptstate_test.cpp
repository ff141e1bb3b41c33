// What the catalogue keeps beside the library tables: the positions per file
// and the saved searches, over a real catalogue file.
#include "core/datafolder.h"
#include "storage/catalogueschema.h"
#include "storage/savedsearchstore.h"
#include "storage/titlepositions.h"
#include "support/testhome.h"

#include <gtest/gtest.h>

#include <limits>
#include <tuple>

using namespace vesk;

namespace {

struct Catalogue {
    test::TestHome home;
    CatalogueDb db;
    Catalogue()
    {
        prepareDataFolder();
        EXPECT_TRUE(db.open(cataloguePath()));
        LibraryCatalogue libs(db);
        libs.ensureDataList();
        EXPECT_EQ(libs.createLibrary({"m", {"/v"}, 0, 0, 0}), "");
    }
    void reopen()
    {
        db.close();
        ASSERT_TRUE(db.open(cataloguePath()));
    }
};

std::vector<std::string> files(const std::vector<FilePosition> &positions)
{
    std::vector<std::string> out;
    for (const FilePosition &p : positions)
        out.push_back(p.file);
    return out;
}

} // namespace

TEST(TitlePositions, ResumeRuleAtItsEdges)
{
    // position, duration, resumable, finished
    for (auto [position, duration, resumable, finished] :
         {std::tuple{29.9, 1000.0, false, false}, std::tuple{30.0, 1000.0, true, false},
          std::tuple{950.0, 1000.0, true, false}, std::tuple{950.5, 1000.0, false, true},
          std::tuple{40.0, 0.0, false, false}, std::tuple{40.0, 40.0, false, true}}) {
        SCOPED_TRACE(std::to_string(position) + " of " + std::to_string(duration));
        EXPECT_EQ(isResumable(position, duration), resumable);
        EXPECT_EQ(isFinished(position, duration), finished);
    }
    EXPECT_EQ(resumeStart(600), 595);
    EXPECT_EQ(resumeStart(3), 0);
}

TEST(TitlePositions, StoredPerFileClearedWhenFinishedAndOrderedByLastWrite)
{
    Catalogue c;
    // nothing stored yet: no table, and every read is empty
    EXPECT_TRUE(titlePositions(c.db, "m", "/v/t/").empty());
    EXPECT_FALSE(c.db.tableExists("play_positions"));

    EXPECT_EQ(storeFilePosition(c.db, "m", "/v/t/", "/v/t/b.mp4", 125.8000001, 3600),
              PositionWrite::Stored);
    EXPECT_EQ(storeFilePosition(c.db, "m", "/v/t/", "/v/t/a.mp4", 10, 3600), PositionWrite::Stored);
    EXPECT_EQ(storeFilePosition(c.db, "m", "/v/u/", "/v/u/c.mp4", 700, 3600), PositionWrite::Stored);
    // the same file again replaces its row and becomes the last written
    EXPECT_EQ(storeFilePosition(c.db, "m", "/v/t/", "/v/t/b.mp4", 130, 3600), PositionWrite::Stored);
    // another library's title of the same key is another row
    EXPECT_EQ(storeFilePosition(c.db, "n", "/v/t/", "/v/t/b.mp4", 50, 60), PositionWrite::Stored);
    // no duration: nothing to measure a position by
    EXPECT_EQ(storeFilePosition(c.db, "m", "/v/t/", "/v/t/z.mp4", 10, 0), PositionWrite::Failed);

    EXPECT_EQ(files(titlePositions(c.db, "m", "/v/t/")),
              (std::vector<std::string>{"/v/t/a.mp4", "/v/t/b.mp4"}));
    EXPECT_EQ(files(libraryPositions(c.db, "m")),
              (std::vector<std::string>{"/v/t/b.mp4", "/v/u/c.mp4", "/v/t/a.mp4"}));
    const auto b = filePosition(c.db, "m", "/v/t/", "/v/t/b.mp4");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->position, 130);
    EXPECT_EQ(b->duration, 3600);

    // played into the last 5 %: finished, the row goes
    EXPECT_EQ(storeFilePosition(c.db, "m", "/v/t/", "/v/t/b.mp4", 3500, 3600),
              PositionWrite::Cleared);
    EXPECT_FALSE(filePosition(c.db, "m", "/v/t/", "/v/t/b.mp4"));

    // survives a restart; clearing a title takes all its files and nothing else
    c.reopen();
    EXPECT_TRUE(clearTitlePositions(c.db, "m", "/v/t/"));
    EXPECT_TRUE(titlePositions(c.db, "m", "/v/t/").empty());
    EXPECT_EQ(files(libraryPositions(c.db, "m")), std::vector<std::string>{"/v/u/c.mp4"});
    EXPECT_EQ(libraryPositions(c.db, "n").size(), 1u);
}

// Readings no video has are refused by the store itself, whoever writes:
// veskctl and the player alike.
TEST(TitlePositions, RefuseValuesOutOfRange)
{
    Catalogue c;
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::pair<double, double> refused[] = {
        {10, 1e306}, {0, 0.0004}, {1e300, 3600}, {10, inf}, {inf, 3600}, {nan, 3600},
        {10, nan},   {-1, 3600},  {10, -3600},   {10, 0.5}, {10, 8 * 24 * 3600.0}, {3700, 3600}};
    for (const auto &[position, duration] : refused) {
        std::string error;
        EXPECT_EQ(storeFilePosition(c.db, "m", "/v/t/", "/v/t/a.mp4", position, duration, &error),
                  PositionWrite::Failed)
            << position << " of " << duration;
        EXPECT_EQ(error, kPositionOutOfRange);
    }
    EXPECT_TRUE(titlePositions(c.db, "m", "/v/t/").empty());

    // the edges of the range are kept
    EXPECT_EQ(storeFilePosition(c.db, "m", "/v/t/", "/v/t/a.mp4", 0, 1), PositionWrite::Stored);
    EXPECT_EQ(storeFilePosition(c.db, "m", "/v/t/", "/v/t/b.mp4", 100, 7 * 24 * 3600.0),
              PositionWrite::Stored);
    // a decoder's overshoot at the very end is the end
    EXPECT_EQ(storeFilePosition(c.db, "m", "/v/t/", "/v/t/b.mp4", 3600.5, 3600),
              PositionWrite::Cleared);
    EXPECT_EQ(files(titlePositions(c.db, "m", "/v/t/")), std::vector<std::string>{"/v/t/a.mp4"});
}

TEST(TitlePositions, FollowTheirLibraryThroughRenameAndRemoval)
{
    Catalogue c;
    LibraryCatalogue libs(c.db);
    storeFilePosition(c.db, "m", "/v/t/", "/v/t/a.mp4", 100, 1000);
    ASSERT_EQ(addSavedSearch(c.db, "m", "drama", "#lbDrama"), "");
    ASSERT_EQ(libs.saveLibrary("m", {"m2", {"/v"}, 0, 0, 0}), "");
    EXPECT_TRUE(libraryPositions(c.db, "m").empty());
    EXPECT_EQ(libraryPositions(c.db, "m2").size(), 1u);
    EXPECT_EQ(savedSearchText(c.db, "m2", "drama"), "#lbDrama");
    ASSERT_TRUE(libs.removeLibrary("m2"));
    EXPECT_TRUE(libraryPositions(c.db, "m2").empty());
    EXPECT_TRUE(savedSearches(c.db, "m2").empty());
}

TEST(SavedSearchStore, AddRenameRemoveAndRefusals)
{
    Catalogue c;
    EXPECT_TRUE(savedSearches(c.db, "m").empty());
    ASSERT_EQ(addSavedSearch(c.db, "m", "剧情", "#lbDrama"), "");
    ASSERT_EQ(addSavedSearch(c.db, "m", "anna", "*yyAnna yyBeth"), "");
    ASSERT_EQ(addSavedSearch(c.db, "n", "剧情", "other"), ""); // names are per library

    // refusals: a used name, empty parts, line breaks and TABs
    EXPECT_EQ(addSavedSearch(c.db, "m", "剧情", "x"), kSavedSearchNameTaken);
    EXPECT_EQ(addSavedSearch(c.db, "m", "", "x"), kSavedSearchNameMissing);
    EXPECT_EQ(addSavedSearch(c.db, "m", "x", ""), kSavedSearchTextMissing);
    EXPECT_EQ(addSavedSearch(c.db, "m", "a\tb", "x"), kSavedSearchControlCharacter);
    EXPECT_EQ(addSavedSearch(c.db, "m", "ab", "x\ny"), kSavedSearchControlCharacter);
    EXPECT_EQ(renameSavedSearch(c.db, "m", "anna", "剧情"), kSavedSearchNameTaken);
    EXPECT_EQ(renameSavedSearch(c.db, "m", "nope", "x"), std::string(kSavedSearchMissing) + "nope");
    EXPECT_EQ(removeSavedSearch(c.db, "m", "nope"), std::string(kSavedSearchMissing) + "nope");

    // a rename keeps the place in the list; all of it survives a restart
    ASSERT_EQ(renameSavedSearch(c.db, "m", "剧情", "drama"), "");
    c.reopen();
    const auto saved = savedSearches(c.db, "m");
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0].name, "drama");
    EXPECT_EQ(saved[0].text, "#lbDrama");
    EXPECT_EQ(saved[1].name, "anna");
    ASSERT_EQ(removeSavedSearch(c.db, "m", "drama"), "");
    EXPECT_FALSE(savedSearchText(c.db, "m", "drama"));
    EXPECT_EQ(savedSearches(c.db, "m").size(), 1u);
}
