#include "scan/folderwalker.h"
#include "support/testhome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <filesystem>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using vesk::test::TestHome;
using vesk::test::writeFile;

namespace
{

std::string slashed(const fs::path &p)
{
    return p.string() + "/";
}

// The names of a folder in the order the file system lists them.
std::vector<std::string> listed(const fs::path &dir)
{
    std::vector<std::string> names;
    DIR *d = opendir(dir.c_str());
    while (const dirent *de = readdir(d)) {
        const std::string name = de->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(d);
    return names;
}

std::vector<std::string> walk(const fs::path &dir, std::string_view exts, bool recursive)
{
    std::vector<std::string> out;
    const std::size_t n = vesk::walkFolder(dir.string(), exts, recursive, out);
    EXPECT_EQ(n, out.size());
    return out;
}

} // namespace

TEST(FolderWalker, GroupsFilesByExtensionOrderThenEnumerationOrder)
{
    TestHome home;
    const fs::path dir = home.scratch("films");
    for (const char *name : {"b.mkv", "a.mp4", "c.MP4", "notes.txt", "film.mp4.part", "d.Mkv"})
        writeFile(dir / name, "x");

    std::vector<std::string> expected;
    for (const char *ext : {".mp4", ".mkv"}) {
        for (const std::string &name : listed(dir)) {
            if (name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ext) == 0)
                expected.push_back(slashed(dir) + name);
        }
    }
    ASSERT_EQ(expected.size(), 4u);
    // With and without the trailing separator on the folder path.
    EXPECT_EQ(walk(dir, "MP4|MKV", false), expected);
    EXPECT_EQ(walk(slashed(dir), "MP4|MKV", false), expected);
}

TEST(FolderWalker, ExtensionMatchIsASuffixAfterADot)
{
    TestHome home;
    const fs::path dir = home.scratch("m");
    for (const char *name : {"film.Mp4", "film.mp4.part", "mp4", "xmp4", ".mp4", "a.MP4"})
        writeFile(dir / name, "");
    auto found = walk(dir, "mp4", false);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{slashed(dir) + ".mp4", slashed(dir) + "a.MP4",
                                               slashed(dir) + "film.Mp4"}));
}

TEST(FolderWalker, NonRecursiveReplacesRecursiveAppends)
{
    TestHome home;
    const fs::path dir = home.scratch("r");
    writeFile(dir / "top.mp4", "");
    writeFile(dir / "sub" / "deep" / "inner.mp4", "");
    writeFile(dir / "sub" / "mid.mkv", "");

    std::vector<std::string> out{"earlier"};
    EXPECT_EQ(vesk::walkFolder(dir.string(), "mp4|mkv", false, out), 1u);
    EXPECT_EQ(out, std::vector<std::string>{slashed(dir) + "top.mp4"});

    out = {"earlier"};
    EXPECT_EQ(vesk::walkFolder(dir.string(), "mp4|mkv", true, out), 4u);
    // The folder's own files come before its sub-folders', depth first.
    EXPECT_EQ(out, (std::vector<std::string>{"earlier", slashed(dir) + "top.mp4",
                                             slashed(dir) + "sub/mid.mkv",
                                             slashed(dir) + "sub/deep/inner.mp4"}));
}

TEST(FolderWalker, SubFoldersDepthFirstInEnumerationOrder)
{
    TestHome home;
    const fs::path dir = home.scratch("d");
    for (const char *sub : {"s1", "s2", "s3", "s4"}) {
        writeFile(dir / sub / "v.mp4", "");
        writeFile(dir / sub / "inner" / "w.mp4", "");
    }
    std::vector<std::string> expected;
    for (const std::string &sub : listed(dir)) {
        expected.push_back(slashed(dir) + sub + "/v.mp4");
        expected.push_back(slashed(dir) + sub + "/inner/w.mp4");
    }
    EXPECT_EQ(walk(dir, "mp4", true), expected);
}

TEST(FolderWalker, DotFolderEnteredByFirstPassOnly)
{
    TestHome home;
    const fs::path dir = home.scratch("dot");
    writeFile(dir / ".hidden" / "v.mp4", "");
    EXPECT_EQ(walk(dir, "mp4", true), std::vector<std::string>{slashed(dir) + ".hidden/v.mp4"});

    // With ".mp4" the grouped pass asks for "*..mp4" and finds nothing, so the
    // fallback pass runs: it matches the dotted ending but skips dot-folders.
    writeFile(dir / "plain" / "w.mp4", "");
    EXPECT_EQ(walk(dir, ".mp4", true), std::vector<std::string>{slashed(dir) + "plain/w.mp4"});
}

TEST(FolderWalker, SecondPassKeepsEnumerationOrderAndFirstMatchingExtension)
{
    TestHome home;
    const fs::path dir = home.scratch("second");
    for (const char *name : {"a.mkv", "b.mp4", "c.mkv", "d.txt"})
        writeFile(dir / name, "");
    std::vector<std::string> expected;
    for (const std::string &name : listed(dir)) {
        if (name != "d.txt")
            expected.push_back(slashed(dir) + name);
    }
    // Dotted extensions: the grouped pass wants "..mp4" and finds nothing, so
    // the fallback pass lists the files in the order the folder gives them.
    EXPECT_EQ(walk(dir, ".mp4|.mkv", false), expected);
}

TEST(FolderWalker, SymbolicLinksFollowedWithoutLooping)
{
    TestHome home;
    const fs::path dir = home.scratch("links");
    writeFile(dir / "a" / "v.mp4", "");
    writeFile(dir / "other" / "o.mp4", "");
    fs::create_directory_symlink("..", dir / "a" / "up");     // back to the root
    fs::create_directory_symlink("../a", dir / "a" / "self"); // to itself
    fs::create_directory_symlink("../other", dir / "a" / "side");
    fs::create_symlink("missing.mp4", dir / "a" / "dangling.mp4");
    fs::create_directory_symlink("dir.mp4-target", dir / "a" / "folder.mp4");
    fs::create_directory(dir / "a" / "dir.mp4-target");

    auto found = walk(dir / "a", "mp4", true);
    std::sort(found.begin(), found.end());
    const std::string a = slashed(dir / "a");
    // "up" leads to the walk's parent, which is not on the descent path, so it
    // is entered once; inside it "a" is reached again and stopped at "self"/"up".
    EXPECT_TRUE(std::find(found.begin(), found.end(), a + "v.mp4") != found.end());
    EXPECT_TRUE(std::find(found.begin(), found.end(), a + "side/o.mp4") != found.end());
    EXPECT_TRUE(std::find(found.begin(), found.end(), a + "dangling.mp4") != found.end());
    EXPECT_TRUE(std::find(found.begin(), found.end(), a + "folder.mp4") == found.end());
    EXPECT_LT(found.size(), 20u);
}

TEST(FolderWalker, UnreadableFolderSkipped)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop root";
    TestHome home;
    const fs::path dir = home.scratch("perm");
    writeFile(dir / "closed" / "x.mp4", "");
    writeFile(dir / "open" / "y.mp4", "");
    chmod((dir / "closed").c_str(), 0);
    EXPECT_EQ(walk(dir, "mp4", true), std::vector<std::string>{slashed(dir) + "open/y.mp4"});
}

TEST(FolderWalker, NonUtf8NamesAndMissingFolders)
{
    TestHome home;
    const fs::path dir = home.scratch("bytes");
    const std::string gbkFolder = "\xd6\xd0\xce\xc4"; // "中文" in GBK
    const std::string gbkFile = "\xb5\xe7\xd3\xb0.mp4";
    writeFile(dir / gbkFolder / gbkFile, "");
    EXPECT_EQ(walk(dir, "mp4", true),
              std::vector<std::string>{slashed(dir) + gbkFolder + "/" + gbkFile});

    EXPECT_TRUE(walk(dir / "missing", "mp4", true).empty());
    EXPECT_TRUE(walk("", "mp4", true).empty());
}

TEST(PathOperations, Table)
{
    TestHome home;
    const fs::path dir = home.scratch("Film.2019");
    writeFile(dir / "a.mkv", "");
    const std::string folder = slashed(dir);

    EXPECT_TRUE(vesk::fileExists(folder + "a.mkv"));
    EXPECT_FALSE(vesk::fileExists(folder));
    EXPECT_FALSE(vesk::fileExists(folder + "b.mkv"));
    EXPECT_TRUE(vesk::folderExists(folder));
    EXPECT_TRUE(vesk::folderExists(dir.string()));
    EXPECT_FALSE(vesk::folderExists(folder + "a.mkv"));
    EXPECT_FALSE(vesk::folderExists(""));

    EXPECT_EQ(vesk::folderOfPath(folder + "a.mkv"), folder);
    EXPECT_EQ(vesk::folderOfPath(dir.string()), dir.string()); // an existing folder is kept
    EXPECT_EQ(vesk::folderOfPath("/no/such/Film/a.mkv"), "/no/such/Film/");
    EXPECT_EQ(vesk::folderOfPath("a.mkv"), "");

    struct Case {
        std::string path, nameKept, nameCut, ext, display;
    };
    const Case cases[] = {
        {"/m/Film/a.mkv", "a.mkv", "a", ".mkv", "a.mkv"},
        {"/m/Film.2019/", "", "", "", "Film.2019"},
        {"/m/Film/README", "README", "README", "", "README"},
        {"/m.d/Film/README", "README", "README", "", "README"},
        {"/m/x.tar.gz", "x.tar.gz", "x.tar", ".gz", "x.tar.gz"},
        {"/m/.nfo", ".nfo", "", ".nfo", ".nfo"},
        {"plain.txt", "plain.txt", "plain", ".txt", "plain.txt"},
        {"/", "", "", "", ""},
        {"", "", "", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(vesk::fileNameOf(c.path, true), c.nameKept);
        EXPECT_EQ(vesk::fileNameOf(c.path, false), c.nameCut);
        EXPECT_EQ(vesk::extensionOf(c.path), c.ext);
        EXPECT_EQ(vesk::displayNameOf(c.path), c.display);
    }
}

TEST(PathOperations, FindTextNoCase)
{
    EXPECT_EQ(vesk::findTextNoCase("Poster-Fanart", "fanart"), 8);
    EXPECT_EQ(vesk::findTextNoCase("Poster-Fanart", "POSTER", 0), 1);
    EXPECT_EQ(vesk::findTextNoCase("abcabc", "abc", 2), 4);
    EXPECT_EQ(vesk::findTextNoCase("abcabc", "abc", 5), -1);
    EXPECT_EQ(vesk::findTextNoCase("abc", "abcd"), -1);
    EXPECT_EQ(vesk::findTextNoCase("", "a"), -1);
    EXPECT_EQ(vesk::findTextNoCase("a", ""), -1);
    EXPECT_EQ(vesk::findTextNoCase("中文Poster", "poster"), 7); // byte positions
}
