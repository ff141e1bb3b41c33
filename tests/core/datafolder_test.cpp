/*
 * Checks the data folder a first start sets up under a TestHome: how many folders it makes, which
 * letter folders it has, and that an existing catalogue keeps its bytes. It also checks the fixed
 * program-wide lists of cache letters, ignored path words and video extensions.
 */
#include "core/datafolder.h"
#include "support/testhome.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace vesk;
namespace fs = std::filesystem;

TEST(DataFolder, FirstStartMakesAll120FoldersAndAnEmptyCatalogue)
{
    test::TestHome home;
    ASSERT_TRUE(prepareDataFolder());
    const fs::path data = home.dataDir();
    EXPECT_EQ(dataFolder(), data.string());
    int folders = 0;
    for (auto &e : fs::recursive_directory_iterator(data))
        folders += e.is_directory();
    // The expected count 4 + 3 * 38 + 2 comes to 120, the number in the test name; 38 is also the
    // size of cacheLetters() checked below.
    EXPECT_EQ(folders, 4 + 3 * 38 + 2);
    EXPECT_TRUE(fs::is_directory(data / "fanart" / "OTHER"));
    EXPECT_TRUE(fs::is_directory(data / "preview" / "Z"));
    EXPECT_FALSE(fs::exists(data / "preview" / "OTHER"));
    EXPECT_EQ(fs::file_size(data / "VESK.db"), 0u);
    EXPECT_FALSE(fs::exists(data / "VESK配置.ini"));
}

TEST(DataFolder, ExistingCatalogueIsNeverOverwritten)
{
    test::TestHome home;
    test::writeFile(home.dataDir() / "VESK.db", "keep me");
    ASSERT_TRUE(prepareDataFolder());
    EXPECT_EQ(test::readFile(home.dataDir() / "VESK.db"), "keep me");
}

TEST(DataFolder, ProgramWideLists)
{
    EXPECT_EQ(cacheLetters().size(), 38u);
    EXPECT_EQ(cacheLetters().front(), "-");
    EXPECT_EQ(cacheLetters()[2], "0");
    EXPECT_EQ(cacheLetters().back(), "Z");
    EXPECT_EQ(ignoredPathWords().size(), 4u);
    EXPECT_EQ(ignoredPathWords()[1], " ");
    ASSERT_EQ(videoExtensions().size(), 15u);
    EXPECT_EQ(videoExtensions().front(), "MP4");
    EXPECT_EQ(videoExtensions().back(), "MPEG");
}
