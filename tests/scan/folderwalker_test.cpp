#include "scan/folderwalker.h"
#include "support/testhome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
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

// A chain of folders, each with two links to the next, cost 2^N walks when
// every path through the links was walked; each real folder is read once.
// Links to a folder holding the library ("/") and to another file system
// ("/proc") are not followed; a folder reached both directly and through a
// link keeps its own path.
TEST(FolderWalker, LinksReadEachRealFolderOnceAndStayOnTheLibraryFileSystem)
{
    TestHome home;
    const fs::path lib = home.scratch("lib");
    const fs::path chain = home.scratch("chain");
    // 2^30 walks before; deeper chains meet the kernel's limit of 40 links
    // in one path.
    constexpr int kLinks = 30;
    for (int i = 0; i <= kLinks; ++i) {
        const fs::path c = chain / std::to_string(i);
        writeFile(c / ("v" + std::to_string(i) + ".mp4"), "");
        if (i > 0) {
            const fs::path prev = chain / std::to_string(i - 1);
            fs::create_directory_symlink(c, prev / "a");
            fs::create_directory_symlink(c, prev / "b");
        }
    }
    fs::create_directory_symlink(chain / "0", lib / "start");
    writeFile(lib / "real" / "r.mp4", "");
    fs::create_directory_symlink(lib / "real", lib / "again");
    fs::create_directory_symlink("/", lib / "root");
    fs::create_directory_symlink("/proc", lib / "proc");
    fs::create_directory_symlink(lib, lib / "real" / "up");

    const std::vector<std::string> found = walk(lib, "mp4", true);
    EXPECT_EQ(found.size(), static_cast<std::size_t>(kLinks + 2));
    // Reached only through links: after the folders reached directly.
    EXPECT_EQ(found.front(), slashed(lib) + "real/r.mp4");
    EXPECT_EQ(found[1], slashed(lib) + "start/v0.mp4");
    EXPECT_EQ(std::count_if(found.begin(), found.end(),
                            [](const std::string &f) { return f.find("/v30.mp4") != f.npos; }),
              1);
}

// A link that leaves the library's file system is followed only into
// another folder of the same walk's roots.
TEST(FolderWalker, LinkToAnotherFileSystemOnlyUnderALinkRoot)
{
    TestHome home;
    struct stat here, shm;
    const fs::path lib = home.scratch("lib");
    if (stat(lib.c_str(), &here) != 0 || stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev ||
        access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second writable file system at /dev/shm";
    const fs::path other = fs::path("/dev/shm") / ("vesk-walk-" + std::to_string(getpid()));
    writeFile(other / "lib2" / "t" / "x.mp4", "");
    writeFile(other / "elsewhere" / "y.mp4", "");
    writeFile(lib / "own.mp4", "");
    fs::create_directory_symlink(other / "lib2" / "t", lib / "into-lib2");
    fs::create_directory_symlink(other / "elsewhere", lib / "away");

    EXPECT_EQ(walk(lib, "mp4", true), std::vector<std::string>{slashed(lib) + "own.mp4"});
    vesk::WalkOptions options;
    options.linkRoots = {lib.string(), (other / "lib2").string()};
    std::vector<std::string> out;
    vesk::walkFolder(lib.string(), "mp4", true, out, options);
    EXPECT_EQ(out, (std::vector<std::string>{slashed(lib) + "own.mp4",
                                             slashed(lib) + "into-lib2/x.mp4"}));
    fs::remove_all(other);
}

// The walk reports every few hundred folders and ends when told to.
TEST(FolderWalker, ProgressAndStop)
{
    TestHome home;
    const fs::path lib = home.scratch("many");
    for (int i = 0; i < 450; ++i)
        writeFile(lib / ("d" + std::to_string(i)) / "v.mp4", "");

    std::vector<std::size_t> reports;
    vesk::WalkOptions options;
    options.progress = [&](std::size_t n) { reports.push_back(n); };
    std::vector<std::string> out;
    EXPECT_EQ(vesk::walkFolder(lib.string(), "mp4", true, out, options), 450u);
    EXPECT_EQ(reports, (std::vector<std::size_t>{200, 400}));

    std::atomic<bool> stop{false};
    options.stop = &stop;
    options.progress = [&](std::size_t) { stop = true; };
    out.clear();
    vesk::walkFolder(lib.string(), "mp4", true, out, options);
    EXPECT_LT(out.size(), 200u); // the folders after the 200th were left alone
    EXPECT_GT(out.size(), 150u);
}
