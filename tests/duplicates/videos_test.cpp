// Duplicate finding over real clips made with ffmpeg: one clip encoded
// twice, a byte copy, two clips that share a 30-second opening, a title in
// two parts; then keeping one copy, and veskctl over the same library.

#include "duplicates/duplicatefinder.h"
#include "duplicates/hashpairing.h"
#include "duplicates/hashrunner.h"
#include "duplicates/keepcopy.h"
#include "storage/cataloguedb.h"
#include "storage/titlepositions.h"
#include "support/childprocess.h"
#include "support/clips.h"
#include "support/testhome.h"
#include "support/waitfor.h"

#include <csignal>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace vesk
{
namespace
{

// The clips, made once for the whole program.
struct Clips {
    fs::path folder;
    ~Clips()
    {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

bool makeClips(const fs::path &dir)
{
    using test::qpath;
    const QString x264 = "libx264";
    const QString tiny = "testsrc2=size=160x120:rate=5";
    // Two clips whose first 30 s are one picture and whose rest differ.
    auto opening = [&](const fs::path &out, const QString &rest) {
        return test::runFfmpeg({"-f", "lavfi", "-i", tiny + ":duration=30", "-f", "lavfi", "-i",
                                rest, "-filter_complex",
                                "[1:v]trim=duration=30,setsar=1,format=yuv420p[r];[0:v]setsar=1[o];"
                                "[o][r]concat=n=2[x]",
                                "-map", "[x]", "-c:v", x264, qpath(out)});
    };
    return test::runFfmpeg({"-f", "lavfi", "-i", tiny + ":duration=45", "-c:v", x264, "-b:v",
                            "200k", qpath(dir / "a.mp4")}) &&
           // The same clip again: another size, bitrate, codec and container.
           test::runFfmpeg({"-i", qpath(dir / "a.mp4"), "-vf", "scale=96:72", "-c:v", "mpeg4",
                            "-b:v", "80k", qpath(dir / "b.mkv")}) &&
           opening(dir / "d.mp4", "mandelbrot=size=160x120:rate=5") &&
           opening(dir / "e.mp4",
                   "life=size=160x120:rate=5:mold=10:ratio=0.1:life_color=#ffcc00") &&
           test::runFfmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=5:duration=40", "-c:v",
                            x264, qpath(dir / "p.mp4")});
}

const fs::path &clips()
{
    static const Clips made = [] {
        Clips c;
        std::string name = (fs::temp_directory_path() / "vesk-dupclips-XXXXXX").string();
        if (mkdtemp(name.data()))
            c.folder = name;
        if (!makeClips(c.folder))
            c.folder.clear();
        return c;
    }();
    return made.folder;
}

test::ChildResult veskctl(const std::vector<std::string> &args)
{
    return test::runChild(VESKCTL_PATH, args);
}

void titleFolder(const fs::path &folder, const fs::path &clip, const std::string &video,
                 const std::string &code)
{
    fs::create_directories(folder);
    fs::copy_file(clip, folder / video);
    test::writeFile(folder / (fs::path(video).stem().string() + ".nfo"),
                    "<movie><title>" + code + "</title><id>" + code + "</id></movie>");
}

// A library "L" of the clips under home/lib:
//   A  a.mp4 "ABC-123"        B  b.mkv (A re-encoded) "abc123"
//   C  a byte copy of A "ABC_123-cd1"
//   D, E  the shared opening, "DEF-1" and " Abc 123 "
//   P  a title in two parts with equal bytes "P-1"
class Videos : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(clips().empty()) << "ffmpeg could not make the clips";
        lib = home.root() / "lib";
        titleFolder(lib / "A", clips() / "a.mp4", "a.mp4", "ABC-123");
        titleFolder(lib / "B", clips() / "b.mkv", "b.mkv", "abc123");
        titleFolder(lib / "C", clips() / "a.mp4", "copy.mp4", "ABC_123-cd1");
        titleFolder(lib / "D", clips() / "d.mp4", "d.mp4", "DEF-1");
        titleFolder(lib / "E", clips() / "e.mp4", "e.mp4", " Abc 123 ");
        titleFolder(lib / "P", clips() / "p.mp4", "P-cd1.mp4", "P-1");
        fs::copy_file(clips() / "p.mp4", lib / "P" / "P-cd2.mp4");
        ASSERT_EQ(veskctl({"init"}).code, 0);
        ASSERT_EQ(veskctl({"library", "add", "L", lib.string()}).code, 0);
        ASSERT_EQ(veskctl({"refresh", "L"}).code, 0);
        ASSERT_TRUE(db.open((home.dataDir() / "VESK.db").string()));
    }

    std::string key(const char *name) const { return (lib / name).string() + "/"; }

    // The titles of each group by folder name ("A", "B").
    std::vector<std::vector<std::string>> names(const DuplicateReport &report) const
    {
        std::vector<std::vector<std::string>> out;
        for (const DuplicateGroup &g : report.groups) {
            out.emplace_back();
            for (int i : g.titles) {
                const std::string &k = report.titles[std::size_t(i)].key;
                out.back().push_back(fs::path(k.substr(0, k.size() - 1)).filename().string());
            }
        }
        return out;
    }

    using Groups = std::vector<std::vector<std::string>>;

    test::TestHome home;
    fs::path lib;
    CatalogueDb db;
};

TEST_F(Videos, FindsCopiesByCodeFileAndPicture)
{
    const test::ChildResult hashed = veskctl({"hash", "L"});
    ASSERT_EQ(hashed.code, 0) << hashed.err;
    EXPECT_NE(hashed.err.find("7/7"), std::string::npos) << hashed.err;

    EXPECT_EQ(names(findDuplicates(db, DuplicateKind::Code, 0, 2)), (Groups{{"A", "B", "C", "E"}}));
    EXPECT_EQ(names(findDuplicates(db, DuplicateKind::File, 0, 2)), (Groups{{"A", "C"}}));
    // The re-encode matches; the shared opening and the two equal parts of
    // P do not, not even at the loose distance.
    for (int distance : {kDistanceClose, kDistanceLoose})
        EXPECT_EQ(names(findDuplicates(db, DuplicateKind::Picture, distance, 2)),
                  (Groups{{"A", "B", "C"}}))
            << distance;

    // Made once: a second run finds every hash current.
    const test::ChildResult again = veskctl({"hash", "--missing", "L"});
    EXPECT_EQ(again.code, 0);
    EXPECT_NE(again.err.find("新计算0个,跳过7个"), std::string::npos) << again.err;
    // A changed file is hashed again.
    fs::last_write_time(lib / "A" / "a.mp4",
                        fs::file_time_type::clock::now() - std::chrono::hours(1));
    EXPECT_NE(veskctl({"hash", "--missing", "L"}).err.find("新计算1个,跳过6个"), std::string::npos);
}

TEST_F(Videos, VeskctlPrintsTheGroups)
{
    const test::ChildResult file = veskctl({"duplicates", "--by", "file"});
    ASSERT_EQ(file.code, 0) << file.err;
    const std::string size = std::to_string(fs::file_size(clips() / "a.mp4"));
    EXPECT_EQ(file.out, "1\tL\t" + key("A") + "\t" + size + "\t45\t160x120\n" + "1\tL\t" +
                            key("C") + "\t" + size + "\t45\t160x120\n");

    const test::ChildResult code = veskctl({"duplicates"});
    ASSERT_EQ(code.code, 0);
    EXPECT_EQ(std::count(code.out.begin(), code.out.end(), '\n'), 4);

    // Nothing hashed yet: no picture groups; after hashing, a blank line
    // between groups when there are two.
    EXPECT_EQ(veskctl({"duplicates", "--by", "picture"}).out, "");
    ASSERT_EQ(veskctl({"hash", "L"}).code, 0);
    const test::ChildResult loose = veskctl({"duplicates", "--by", "picture", "--distance", "63"});
    EXPECT_NE(loose.out.find("\n\n2\tL\t"), std::string::npos) << loose.out;
    EXPECT_EQ(loose.out.find("\tL\t" + key("P")), std::string::npos);

    EXPECT_EQ(veskctl({"duplicates", "--by", "size"}).code, 2);
    EXPECT_EQ(veskctl({"duplicates", "--distance", "64"}).code, 2);
    EXPECT_EQ(veskctl({"hash"}).code, 2);
    EXPECT_EQ(veskctl({"hash", "nope"}).code, 1);
}

// Ctrl+C stops the hashing at once: the running ffmpeg goes, nothing half
// made is stored, and the status says which signal it was.
TEST_F(Videos, HashStopsCleanlyOnASignal)
{
    const fs::path pids = home.root() / "pids";
    test::writeFile(home.dataDir() / "ffmpeg",
                    "#!/bin/sh\necho $$ >> '" + pids.string() + "'\nexec sleep 60\n");
    fs::permissions(home.dataDir() / "ffmpeg", fs::perms::owner_all);
    test::ChildProcess hash({VESKCTL_PATH, "hash", "L"});
    ASSERT_TRUE(test::waitFor([&] { return fs::exists(pids) && fs::file_size(pids) > 0; }));
    ::kill(hash.pid(), SIGINT);
    EXPECT_EQ(hash.wait(), 128 + SIGINT);
    EXPECT_NE(hash.err().find("已停止计算画面指纹"), std::string::npos) << hash.err();
    const int ffmpeg = std::stoi(test::readFile(pids));
    EXPECT_TRUE(test::waitFor([&] { return ::kill(ffmpeg, 0) != 0; }));
    Statement st = db.prepare("select count(*) from video_hashes");
    EXPECT_TRUE(!st.isValid() || (st.step() && st.columnInt(0) == 0));
}

// Keeping A of the byte copies: C's folder goes to a private trash (with
// its .trashinfo, so it can be restored), its row goes, its marks come to A.
// A copy lying directly in the library folder loses only its own files.
TEST_F(Videos, KeepingACopyTrashesProvenCopiesAndCarriesMarks)
{
    fs::copy_file(clips() / "a.mp4", lib / "root.mp4");
    test::writeFile(lib / "root.nfo", "<movie><id>ABC-123</id></movie>");
    ASSERT_EQ(veskctl({"refresh", "L"}).code, 0);
    ASSERT_EQ(veskctl({"mark", "L", key("C"), "--favourite"}).code, 0);
    ASSERT_EQ(veskctl({"mark", "L", key("C"), "--watched"}).code, 0);
    const std::string copy = (lib / "C" / "copy.mp4").string();
    ASSERT_EQ(veskctl({"position", "L", key("C"), "--file", copy, "--at", "20", "--of", "45"}).code,
              0);

    // Not made here: the move makes the trash's data folder itself.
    const fs::path share = home.root() / "share";
    setenv("XDG_DATA_HOME", share.c_str(), 1);
    DuplicateReport report = findDuplicates(db, DuplicateKind::File, 0, 2);
    ASSERT_EQ(names(report), (Groups{{"lib", "A", "C"}}));
    const KeepPlan plan = planKeep(report.titles, report.groups[0], report.groups[0].titles[1],
                                   allLibraryFolders(db));
    ASSERT_EQ(plan.others.size(), 2u);
    const KeepStep &root = plan.others[0];
    EXPECT_TRUE(root.sameFiles);
    EXPECT_FALSE(root.wholeFolder);
    EXPECT_EQ(root.trashPaths,
              (std::vector<std::string>{(lib / "root.mp4").string(), (lib / "root.nfo").string()}));
    EXPECT_TRUE(plan.others[1].wholeFolder);
    EXPECT_NE(keepConfirmationText(plan).find("回收站"), std::string::npos);

    const KeepOutcome outcome = applyKeep(db, plan);
    EXPECT_TRUE(outcome.failures.empty()) << outcome.failures.front();
    EXPECT_EQ(outcome.trashed, 2);
    EXPECT_EQ(outcome.rowsRemoved, 2);
    EXPECT_FALSE(fs::exists(lib / "C"));
    EXPECT_FALSE(fs::exists(lib / "root.mp4"));
    EXPECT_TRUE(fs::exists(lib / "A" / "a.mp4"));
    EXPECT_TRUE(fs::exists(lib / "B")); // the library folder itself stays, with all else in it
    EXPECT_TRUE(fs::exists(share / "Trash" / "files" / "C" / "copy.mp4"));
    EXPECT_TRUE(fs::exists(share / "Trash" / "info" / "C.trashinfo"));
    EXPECT_TRUE(fs::exists(share / "Trash" / "info" / "root.mp4.trashinfo"));

    const std::string shown = veskctl({"show", "L", key("A")}).out;
    EXPECT_NE(shown.find("\"state_收藏\":\"真\""), std::string::npos) << shown;
    EXPECT_NE(shown.find("\"state_已看\":\"真\""), std::string::npos);
    const auto positions = titlePositions(db, "L", key("A"));
    ASSERT_EQ(positions.size(), 1u);
    EXPECT_EQ(positions[0].file, (lib / "A" / "a.mp4").string());
    EXPECT_EQ(positions[0].position, 20);
    EXPECT_EQ(veskctl({"show", "L", key("C")}).code, 1);
    unsetenv("XDG_DATA_HOME");
}

// A group whose files are not the same bytes (a re-encode) offers no file
// removal: keeping A removes B's row and leaves B's files where they are.
TEST_F(Videos, DifferentFilesLoseOnlyTheirRows)
{
    fs::create_directories(home.root() / "share");
    setenv("XDG_DATA_HOME", (home.root() / "share").c_str(), 1);
    DuplicateReport report = findDuplicates(db, DuplicateKind::Code, 0, 2);
    report.titles = loadDuplicateTitles(db, {}, true);
    ASSERT_EQ(names(report), (Groups{{"A", "B", "C", "E"}}));
    const KeepPlan plan = planKeep(report.titles, report.groups[0], report.groups[0].titles[1],
                                   allLibraryFolders(db));
    ASSERT_EQ(plan.others.size(), 3u);
    for (const KeepStep &step : plan.others) {
        EXPECT_FALSE(step.sameFiles);
        EXPECT_TRUE(step.trashPaths.empty());
    }
    EXPECT_NE(keepConfirmationText(plan).find("文件保留"), std::string::npos);
    const KeepOutcome outcome = applyKeep(db, plan);
    EXPECT_EQ(outcome.rowsRemoved, 3);
    EXPECT_EQ(outcome.trashed, 0);
    for (const char *f : {"A/a.mp4", "B/b.mkv", "C/copy.mp4", "E/e.mp4"})
        EXPECT_TRUE(fs::exists(lib / f)) << f;
    EXPECT_FALSE(fs::exists(home.root() / "share" / "Trash" / "files"));
    unsetenv("XDG_DATA_HOME");

    // "Not the same": a pair kept apart stays apart.
    ASSERT_TRUE(storeApartPair(db, {"L", key("A")}, {"L", key("C")}));
    ASSERT_EQ(veskctl({"refresh", "L"}).code, 0);
    EXPECT_TRUE(names(findDuplicates(db, DuplicateKind::File, 0, 2)).empty());
}

} // namespace
} // namespace vesk
