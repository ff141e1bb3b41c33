/*
 * Checks the picture-folder lists in a temporary home. The tests cover which folder names the
 * keyword rule accepts and how each is labelled, how an added folder joins the per-type lists
 * after the built-in cache folder, and how a stored value is rebuilt with or without checking the
 * disk. They also cover how cover, preview-set and actor lookups search those lists, and how a
 * cover is chosen inside one title folder.
 */
#include "library/picturedirectories.h"
#include "support/testhome.h"

#include <gtest/gtest.h>

using namespace vesk;
namespace fs = std::filesystem;

TEST(PictureDirectories, KeywordRule)
{
    test::TestHome home;
    prepareDataFolder();
    // The name holds both the poster and the fanart keyword: typeLabel reports "fanart" for it,
    // yet the folder joins both the poster and the fanart lists below.
    const fs::path both = home.scratch("x/Poster_Fanart");
    home.scratch("x/nothing");
    PictureDirectories dirs(cacheFolders());
    EXPECT_EQ(PictureDirectories::typeLabel(both.string()), "fanart");
    EXPECT_EQ(PictureDirectories::typeLabel("/a/preview-actor"), "preview");
    // A keyword in a parent folder does not count, so "/poster/x" gets no label.
    EXPECT_EQ(PictureDirectories::typeLabel("/poster/x"), "");
    // Both adds are refused: the first folder has no keyword, and the second has one but does not
    // exist.
    EXPECT_FALSE(dirs.addFolder((home.root() / "x/nothing").string()));
    EXPECT_FALSE(dirs.addFolder((home.root() / "x/missing-poster").string()));
    const auto added = dirs.addFolder(both.string());
    ASSERT_TRUE(added);
    // The added entry ends with a slash, and that form is what the lists and storedValue hold.
    EXPECT_EQ(*added, both.string() + "/");
    EXPECT_EQ(dirs.list(PictureType::Poster),
              (std::vector<std::string>{cacheFolders().poster, both.string() + "/"}));
    EXPECT_EQ(dirs.list(PictureType::Fanart).size(), 2u);
    // The actor list keeps only the cache folder, since the name carries no actor keyword.
    EXPECT_EQ(dirs.list(PictureType::Actor).size(), 1u);

    EXPECT_EQ(PictureDirectories::storedValue({}), "");
    const std::string stored = PictureDirectories::storedValue({both.string() + "/", "/gone/poster/"});
    // start-up takes stored entries untested; the settings page drops the missing one
    dirs.rebuildFromStored(stored);
    // rebuildFromStored keeps both stored entries, so the poster list is the cache plus two, which
    // is 3. rebuildChecked returns only the entry that exists, which leaves the cache plus one,
    // which is 2.
    EXPECT_EQ(dirs.list(PictureType::Poster).size(), 3u);
    EXPECT_EQ(dirs.rebuildChecked(stored), std::vector<std::string>{both.string() + "/"});
    EXPECT_EQ(dirs.list(PictureType::Poster).size(), 2u);
}

TEST(PictureDirectories, LookupsMatchBucketsWithoutCase)
{
    test::TestHome home;
    prepareDataFolder();
    const CacheFolders cache = cacheFolders();
    test::writePicture(cache.poster + "A/abc-001.jpg", 10, 10);
    test::writePicture(cache.fanart + "OTHER/电影-1.jpg", 10, 10);
    const fs::path extra = home.scratch("more_poster");
    test::writePicture(extra / "other" / "ZZ-1.jpg", 10, 10);
    test::writePicture(cache.preview + "A/ABC-001/ABC-001[1].jpg", 10, 10);
    test::writePicture(cache.actor + "Anna_Lee.jpg", 10, 10);

    PictureDirectories dirs(cache);
    dirs.addFolder(extra.string());
    // "0" looks in the poster lists and "1" in the fanart lists, so the same code fails under "1".
    // The bucket folder ("A", "OTHER", "other") is found whatever its case.
    EXPECT_EQ(dirs.findCover("abc-001", "0"), cache.poster + "A/abc-001.jpg");
    EXPECT_FALSE(dirs.findCover("abc-001", "1"));
    EXPECT_EQ(dirs.findCover("电影-1", "1"), cache.fanart + "OTHER/电影-1.jpg");
    EXPECT_EQ(dirs.findCover("ZZ-1", "0"), extra.string() + "/other/ZZ-1.jpg");
    // A code holding path steps finds nothing, even when the joined path would reach a real file.
    EXPECT_FALSE(dirs.findCover("../A/abc-001", "0"));
    EXPECT_EQ(dirs.findPreviewSet("ABC-001"), cache.preview + "A/ABC-001/");
    EXPECT_FALSE(dirs.findPreviewSet("ABC-002"));
    // A hyphen in the actor name matches the underscore in the saved file name.
    EXPECT_EQ(dirs.findActorPicture("Anna-Lee"), cache.actor + "Anna_Lee.jpg");
    EXPECT_FALSE(dirs.findActorPicture("../actor/Anna_Lee"));
}

TEST(PictureDirectories, CoverFromTheTitleFolder)
{
    test::TestHome home;
    const fs::path t = home.scratch("t");
    test::writePicture(t / "a.jpg", 4, 4);
    test::writePicture(t / "b-fanart.jpg", 4, 4);
    test::writePicture(t / "c-poster.png", 4, 4);
    // "0" picks the file marked "-poster" and "1" the one marked "-fanart". In a folder with
    // neither mark "a.jpg" is chosen over "z.png", and an empty folder gives nothing.
    EXPECT_EQ(coverFromTitleFolder(t.string(), "0"), (t / "c-poster.png").string());
    EXPECT_EQ(coverFromTitleFolder(t.string(), "1"), (t / "b-fanart.jpg").string());
    const fs::path u = home.scratch("u");
    test::writePicture(u / "z.png", 4, 4);
    test::writePicture(u / "a.jpg", 4, 4);
    EXPECT_EQ(coverFromTitleFolder(u.string(), "0"), (u / "a.jpg").string());
    EXPECT_FALSE(coverFromTitleFolder(home.scratch("empty").string(), "0"));
}
