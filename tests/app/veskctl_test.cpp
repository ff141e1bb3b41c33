// Drives the real veskctl binary, as outside checks do.
#include "support/clips.h"
#include "support/diskchecks.h"
#include "support/searchserver.h"
#include "support/childprocess.h"
#include "support/testhome.h"

#include "scan/titlefolderscan.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

// The process environment, handed to posix_spawn so the child runs with the test's own
// environment.
extern char **environ;
namespace fs = std::filesystem;

namespace {

// Exit status and captured streams of one run; the code stays -1 until filled in.
struct Result {
    int code = -1;
    std::string out, err;
};

// Starts veskctl with an argument vector of raw bytes, its stderr on errPipe
// and, when outPipe is given, its stdout on outPipe. Closes the write ends.
pid_t spawnVeskctl(const std::vector<std::string> &args, const int *outPipe, const int errPipe[2])
{
    // The file actions run in the child: the write ends become fd 1 and 2, and the read ends are
    // closed there, so only the parent reads.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (outPipe) {
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
        posix_spawn_file_actions_addclose(&actions, outPipe[0]);
    }
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    posix_spawn_file_actions_addclose(&actions, errPipe[0]);
    // argv[0] is the binary path. The other entries point into args, which outlives the spawn
    // call.
    std::vector<char *> argv{const_cast<char *>(VESKCTL_PATH)};
    for (const auto &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    // posix_spawn needs a null-terminated argv.
    argv.push_back(nullptr);
    pid_t pid = -1;
    // This uses EXPECT and not ASSERT, because the function returns a pid_t. If the spawn fails,
    // pid stays -1.
    EXPECT_EQ(posix_spawn(&pid, VESKCTL_PATH, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its copies of the write ends. Without this, read on the pipe would never
    // see end-of-file after the child exits.
    if (outPipe)
        close(outPipe[1]);
    close(errPipe[1]);
    return pid;
}

// Runs veskctl with an argument vector of raw bytes.
Result veskctl(const std::vector<std::string> &args)
{
    // Runs the binary through runChild and copies its result into a Result.
    const vesk::test::ChildResult r = vesk::test::runChild(VESKCTL_PATH, args);
    return {r.code, r.out, r.err};
}

// Splits on '\n'. A final newline adds no empty entry, while an empty line in the middle is kept:
// "x\n\ny\n" gives {"x", "", "y"}, and "" gives nothing.
std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos)
            nl = text.size();
        out.push_back(text.substr(pos, nl - pos));
        pos = nl + 1;
    }
    return out;
}

// What killWhenImporting saw: whether the marker showed up and whether the kill landed in time.
struct Killed {
    bool importing = false; // it had started importing when it was killed
    bool signalled = false; // the kill landed before it finished
    // All of stderr read before the kill.
    std::string err;
};

// Runs veskctl and kills it (SIGKILL: no clean-up runs) as soon as its
// progress shows that the imports inside the savepoint have begun.
Killed killWhenImporting(const std::vector<std::string> &args)
{
    // Reads stderr until the marker shows up, then kills the child and reaps it.
    Killed k;
    int errPipe[2];
    EXPECT_EQ(pipe(errPipe), 0);
    const pid_t pid = spawnVeskctl(args, nullptr, errPipe);
    char buf[4096];
    // The whole accumulated text is searched each time, so a marker split across two reads is
    // still found.
    while (!k.importing) {
        const ssize_t n = read(errPipe[0], buf, sizeof buf);
        // End-of-file or an error means the child has closed stderr. The kill is still sent, and
        // signalled then shows whether it landed.
        if (n <= 0)
            break;
        k.err.append(buf, static_cast<size_t>(n));
        k.importing = k.err.find("添加") != std::string::npos;
    }
    // SIGKILL cannot be caught, so no handler or clean-up in the child runs.
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    close(errPipe[0]);
    // False when the child had already exited on its own; the callers skip the test in that case.
    k.signalled = WIFSIGNALED(status);
    return k;
}

} // namespace

TEST(Veskctl, ExitCodesAndLibraryCommands)
{
    vesk::test::TestHome home;
    const std::string h = home.root().string();
    // Usage errors exit 2: no arguments, an unknown command, add without a name, and a --view that
    // is not a number.
    EXPECT_EQ(veskctl({}).code, 2);
    EXPECT_EQ(veskctl({"--home", h, "bogus"}).code, 2);
    EXPECT_EQ(veskctl({"--home", h, "library", "add"}).code, 2);
    EXPECT_EQ(veskctl({"--home", h, "library", "add", "x", "--view", "abc"}).code, 2);

    // init creates the catalogue file with content.
    ASSERT_EQ(veskctl({"--home", h, "init"}).code, 0);
    EXPECT_EQ(fs::file_size(home.dataDir() / "VESK.db") > 0, true);

    const std::string media = home.scratch("m").string();
    // The same folder given twice is still accepted.
    EXPECT_EQ(veskctl({"--home", h, "library", "add", "电影", "--view", "1", media, media}).code, 0);
    EXPECT_EQ(veskctl({"--home", h, "library", "add", "B"}).code, 0);
    // A duplicate name, a name with a space and a name with a quote all get the same refusal, with
    // exit 1.
    for (const char *bad : {"电影", "a b", "it's"}) {
        const Result r = veskctl({"--home", h, "library", "add", bad});
        EXPECT_EQ(r.code, 1) << bad;
        EXPECT_EQ(r.err, "已存在相同媒体库名,请更名重试\n") << bad;
    }
    // Libraries are listed in the order added: "电影" comes before "B", which byte order would
    // reverse.
    EXPECT_EQ(veskctl({"--home", h, "library", "list"}).out, "电影\nB\n");

    // no folders: the refresh says so and fails
    const Result empty = veskctl({"--home", h, "refresh", "B"});
    // Refreshing a library with no folders fails with exit 1 and says why on stderr.
    EXPECT_EQ(empty.code, 1);
    EXPECT_NE(empty.err.find("媒体库内未添加文件夹"), std::string::npos);
    EXPECT_EQ(veskctl({"--home", h, "refresh", "nope"}).code, 1);

    EXPECT_EQ(veskctl({"--home", h, "library", "remove", "B"}).code, 0);
    // A second remove of the same library fails with exit 1.
    EXPECT_EQ(veskctl({"--home", h, "library", "remove", "B"}).code, 1);
    EXPECT_EQ(veskctl({"--home", h, "library", "list"}).out, "电影\n");
}

TEST(Veskctl, RefreshShowAndTitles)
{
    vesk::test::TestHome home;
    const std::string h = home.root().string();
    const fs::path media = home.scratch("m");
    // The byte 0xE9 followed by a space is not valid UTF-8, and the quotes test JSON escaping.
    const std::string odd("caf\xe9 \"q\"");
    vesk::test::writeFile(media / "A" / "a.mp4", "");
    vesk::test::writeFile(media / "A" / "a.nfo", "<id>A-1</id><premiered>2001-01-01</premiered>");
    vesk::test::writeFile(media / "B" / "b.mkv", "");
    vesk::test::writeFile(media / "B" / "b.nfo", "<id>B-1</id><premiered>2003-01-01</premiered>");
    vesk::test::writeFile(media / odd / "c.avi", "");
    ASSERT_EQ(veskctl({"--home", h, "library", "add", "m", media.string()}).code, 0);

    // Progress goes to stderr: a fixed first line, then a summary whose counts are added/found.
    const Result r = veskctl({"--home", h, "refresh", "m"});
    ASSERT_EQ(r.code, 0) << r.err;
    const auto progress = lines(r.err);
    ASSERT_GE(progress.size(), 2u);
    EXPECT_EQ(progress.front(), "正在新增刷新当前媒体库,请等待...");
    EXPECT_EQ(progress.back().rfind("添加3/3部影片,耗时：", 0), 0u) << progress.back();

    const std::string keyA = media.string() + "/A/";
    const Result shown = veskctl({"--home", h, "show", "m", keyA});
    ASSERT_EQ(shown.code, 0) << shown.err;
    const auto row = nlohmann::json::parse(shown.out);
    // show prints the whole row as a JSON object of 49 columns. A field the nfo did not give comes
    // out as null.
    EXPECT_EQ(row.size(), 49u);
    EXPECT_EQ(row["only_code"], keyA);
    EXPECT_EQ(row["movie_编码"], "A-1");
    EXPECT_TRUE(row["movie_国家"].is_null());

    // a key that is not UTF-8 goes in and comes out as its bytes
    const std::string keyOdd = media.string() + "/" + odd + "/";
    const Result rawShow = veskctl({"--home", h, "show", "m", keyOdd});
    ASSERT_EQ(rawShow.code, 0) << rawShow.err;
    // In the JSON the raw byte 0xE9 stays as it is, while each quote is escaped with a backslash.
    EXPECT_NE(rawShow.out.find("caf\xe9 \\\"q\\\""), std::string::npos);
    // An unknown key exits 1.
    EXPECT_EQ(veskctl({"--home", h, "show", "m", "/nowhere/"}).code, 1);

    EXPECT_EQ(lines(veskctl({"--home", h, "titles", "m", "--sort", "movie_日期", "--dir", "DESC"}).out)[1],
              media.string() + "/B/"); // after the title dated by its folder (today)
    // A sort field with SQL text after the column name is refused with exit 1.
    EXPECT_EQ(veskctl({"--home", h, "titles", "m", "--sort", "movie_日期; drop table x"}).code, 1);
    // With no --sort, the sort column and direction saved in the settings file apply. Ascending
    // puts A (2001) first and B (2003) second.
    vesk::test::writeFile(home.dataDir() / "VESK配置.ini",
                          "[初始化]\n排序字段=movie_日期\n升降排序=ASC\n");
    const auto ordered = lines(veskctl({"--home", h, "titles", "m"}).out);
    ASSERT_EQ(ordered.size(), 3u);
    EXPECT_EQ(ordered[0], keyA);
    EXPECT_EQ(ordered[1], media.string() + "/B/");
}

// An add refresh trusts the folder times it stored; --full lists every folder.
TEST(Veskctl, RefreshFullListsFoldersWhoseTimeSaysNothingChanged)
{
    vesk::test::TestHome home;
    const std::string h = home.root().string();
    const fs::path media = home.scratch("m");
    vesk::test::writeFile(media / "p" / "A" / "a.mp4", "");
    // Whether folder times can be trusted depends on the file system type, so the test skips where
    // they cannot.
    struct statfs fsInfo {};
    ASSERT_EQ(statfs(media.c_str(), &fsInfo), 0);
    if (!vesk::trustsFolderTimes(static_cast<long>(fsInfo.f_type)))
        GTEST_SKIP() << "the temporary folder's file system keeps no folder times to trust";
    // All three folders are dated an hour back, so the first refresh stores those times.
    const auto then = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const fs::path &dir : {media, media / "p", media / "p" / "A"})
        fs::last_write_time(dir, then);
    ASSERT_EQ(veskctl({"--home", h, "library", "add", "m", media.string()}).code, 0);
    ASSERT_EQ(veskctl({"--home", h, "refresh", "m"}).code, 0);

    // A title copied in with the folder's time put back, as no copy does.
    vesk::test::writeFile(media / "p" / "late" / "b.mp4", "");
    // Puts p's time back after the new title is written, so an add refresh sees no change in p.
    fs::last_write_time(media / "p", then);
    ASSERT_EQ(veskctl({"--home", h, "refresh", "m"}).code, 0);
    // The add refresh trusted p's stored time and skipped it, so only A is listed.
    EXPECT_EQ(lines(veskctl({"--home", h, "titles", "m"}).out).size(), 1u);
    // --full walks every folder whatever its time, so the late title is found as well.
    const Result full = veskctl({"--home", h, "refresh", "m", "--full"});
    ASSERT_EQ(full.code, 0) << full.err;
    EXPECT_EQ(lines(veskctl({"--home", h, "titles", "m"}).out).size(), 2u);
}

TEST(Veskctl, SkipWithoutNfoFollowsTheSavedCheckBox)
{
    vesk::test::TestHome home;
    const std::string h = home.root().string();
    const fs::path media = home.scratch("m");
    vesk::test::writeFile(media / "A" / "a.mp4", "");
    vesk::test::writeFile(media / "N" / "n.nfo", "<title>n</title>");
    ASSERT_EQ(veskctl({"--home", h, "library", "add", "m", media.string()}).code, 0);
    // With this box ticked, A (a video without an nfo) is skipped, while N (an nfo without a
    // video) is imported.
    vesk::test::writeFile(home.dataDir() / "VESK配置.ini", "[选择框]\n选择框_无nfo时跳过=真\n");
    ASSERT_EQ(veskctl({"--home", h, "refresh", "m"}).code, 0);
    EXPECT_EQ(veskctl({"--home", h, "titles", "m"}).out, media.string() + "/N/\n");
    // The flag overrides the saved box for this run only, so both titles come in.
    ASSERT_EQ(veskctl({"--home", h, "refresh", "m", "--no-skip-without-nfo"}).code, 0);
    EXPECT_EQ(lines(veskctl({"--home", h, "titles", "m"}).out).size(), 2u);
}

TEST(Veskctl, RefreshFindsTitlesThroughTheSearchServer)
{
    vesk::test::TestHome home;
    const std::string h = home.root().string();
    const fs::path media = home.scratch("m");
    for (const char *title : {"A", "B", "Hidden"})
        vesk::test::writeFile(media / title / "v.mkv", "");
    const std::string m = media.string();
    // The server does not know "Hidden"; a walk of the disk would find it.
    vesk::test::SearchServer server({m + "/A/v.mkv", m + "/B/v.mkv"});
    ASSERT_EQ(veskctl({"--home", h, "library", "add", "m", m}).code, 0);

    // A server that does not answer fails the refresh once, not once per extension.
    const std::string down = "http://127.0.0.1:" + std::to_string(vesk::test::unusedPort());
    const Result none = veskctl({"--home", h, "refresh", "m", "--file-search", down});
    EXPECT_EQ(none.code, 1) << none.err;
    const auto said = lines(none.err);
    // Exactly three stderr lines: the first progress line, one failure line that ends with the
    // search-failure suffix, and the advice line. The failure is reported once, not once per
    // extension.
    ASSERT_EQ(said.size(), 3u) << none.err;
    EXPECT_EQ(said[1].rfind("，搜索失败"), said[1].size() - std::string("，搜索失败").size());
    EXPECT_EQ(said[2], "请检查everthing的http是否开启");
    // The failed refresh imported nothing.
    EXPECT_EQ(veskctl({"--home", h, "titles", "m"}).out, "");

    // A trailing slash on the base address is accepted.
    const Result r = veskctl({"--home", h, "refresh", "m", "--file-search", server.base() + "/"});
    ASSERT_EQ(r.code, 0) << r.err;
    // 2/2: Hidden stays out, because only the server's answers count.
    EXPECT_EQ(lines(r.err).back().rfind("添加2/2部影片,", 0), 0u);
    EXPECT_EQ(veskctl({"--home", h, "titles", "m", "--sort", "only_code", "--dir", "ASC"}).out,
              m + "/A/\n" + m + "/B/\n");
    // The first query the server got asks for the library folder and the ".MP4" extension, in
    // capitals.
    EXPECT_EQ(vesk::test::SearchServer::parameter(server.targets().front(), "s"), m + " .MP4");
}

// A refresh killed half-way leaves a sound catalogue with the rows it had.
TEST(Veskctl, KilledOverwriteLosesNothing)
{
    vesk::test::TestHome home;
    const std::string h = home.root().string();
    const fs::path media = home.scratch("m");
    // Every one of the 1500 titles carries a copy of this picture, which makes the import long
    // enough to be killed part-way through.
    vesk::test::writePicture(home.root() / "src.jpg", 1600, 900);
    const std::string picture = vesk::test::readFile(home.root() / "src.jpg");
    constexpr int kTitles = 1500;
    for (int i = 0; i < kTitles; ++i) {
        const fs::path dir = media / ("T" + std::to_string(i));
        vesk::test::writeFile(dir / "v.mp4", "");
        vesk::test::writeFile(dir / "fanart.jpg", picture);
        vesk::test::writeFile(dir / "m.nfo", "<id>T-" + std::to_string(i) + "</id>");
    }
    ASSERT_EQ(veskctl({"--home", h, "library", "add", "m", media.string()}).code, 0);
    // The first refresh imports every title; the overwrite that follows is the one that gets
    // killed.
    ASSERT_EQ(veskctl({"--home", h, "refresh", "m"}).code, 0);

    // Start an overwrite and kill it once it is importing.
    const Killed killed = killWhenImporting({"--home", h, "refresh", "m", "--mode", "overwrite"});
    EXPECT_TRUE(killed.importing) << killed.err;
    if (!killed.signalled)
        GTEST_SKIP() << "the refresh finished before it could be killed";

    // The catalogue passes SQLite's integrity check after the kill.
    EXPECT_EQ(vesk::test::integrityCheck(home.dataDir() / "VESK.db"), "ok");
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open((home.dataDir() / "VESK.db").c_str(), &db), SQLITE_OK);
    sqlite3_stmt *st = nullptr;
    // count(movie_编码) counts only non-null values, so kTitles in both columns means no row was
    // lost and no code was blanked.
    sqlite3_prepare_v2(db, "select count(*), count(movie_编码) from local_m", -1, &st, nullptr);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), kTitles);
    EXPECT_EQ(sqlite3_column_int(st, 1), kTitles);
    sqlite3_finalize(st);
    sqlite3_close(db);
}

TEST(Veskctl, SearchMarkAndMarkedViews)
{
    vesk::test::TestHome home;
    const std::string h = home.root().string();
    const fs::path media = home.scratch("m");
    vesk::test::writeFile(media / "x" / "A" / "a.mp4", "");
    vesk::test::writeFile(media / "x" / "A" / "a.nfo",
                          "<id>A-1</id><premiered>2001</premiered>\n<actor><name>Anna</name></actor>");
    vesk::test::writeFile(media / "y" / "B" / "b.mp4", "");
    vesk::test::writeFile(media / "y" / "B" / "b.nfo",
                          "<id>B-1</id><premiered>2002</premiered>\n<actor><name>Beth</name></actor>");
    ASSERT_EQ(veskctl({"--home", h, "library", "add", "m", media.string()}).code, 0);
    ASSERT_EQ(veskctl({"--home", h, "refresh", "m"}).code, 0);
    const std::string a = media.string() + "/x/A/", b = media.string() + "/y/B/";

    // Fails the test on any non-zero exit and returns stdout.
    auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"--home", h});
        const Result r = veskctl(args);
        EXPECT_EQ(r.code, 0) << r.err;
        return r.out;
    };
    // In the '*' form the two terms match one title each, and both are listed in date order.
    EXPECT_EQ(run({"search", "m", "--sort", "movie_日期", "--dir", "ASC", "--", "*yyAnna yyBeth"}),
              a + "\n" + b + "\n");
    // --folder keeps only the keys under a "/y/" folder.
    EXPECT_EQ(run({"search", "m", "--folder", "/y/", "--", "*yyAnna yyBeth"}), b + "\n");
    // The '#' form with its prefix in capitals matches nothing.
    EXPECT_EQ(run({"search", "m", "--", "#YYAnna"}), "");
    EXPECT_EQ(run({"titles", "m", "--folder", "/x/"}), a + "\n");
    // Search text given without "--" is a usage error (exit 2).
    EXPECT_EQ(veskctl({"--home", h, "search", "m", "Anna"}).code, 2);

    run({"mark", "m", a, "--favourite"});
    run({"mark", "m", b, "--watched"});
    EXPECT_EQ(run({"titles", "m", "--favourites"}), a + "\n");
    EXPECT_EQ(run({"titles", "m", "--watched"}), b + "\n");
    // This text finds only A, the title just marked favourite.
    EXPECT_EQ(run({"search", "m", "--", "收藏"}), a + "\n");
    run({"mark", "m", b, "--unwatched"});
    EXPECT_EQ(run({"titles", "m", "--watched"}), "");
    // After --unwatched, the watched time is an empty string, not null.
    EXPECT_EQ(nlohmann::json::parse(run({"show", "m", b}))["state_观看"], "");
    // Marking a key that is not in the catalogue fails with exit 1.
    EXPECT_EQ(veskctl({"--home", h, "mark", "m", "/nowhere/", "--watched"}).code, 1);
}

TEST(Veskctl, MediaInfoPrintsTheReportThenTheResolution)
{
    vesk::test::TestHome home;
    const fs::path clip = home.scratch("v") / "a clip.mp4";
    // A real 0.5 s clip at 1280x720, so the report has actual stream data.
    ASSERT_TRUE(vesk::test::makeClip(clip, 0.5, 1280, 720));

    const Result r = veskctl({"--home", home.root().string(), "mediainfo", clip.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> out = lines(r.out);
    ASSERT_GE(out.size(), 4u);
    // The report starts with the path line, then a blank line, then the format line. The last line
    // is the resolution class (720P for a height of 720).
    EXPECT_EQ(out[0], "文件路径: " + clip.string());
    EXPECT_EQ(out[1], "");
    EXPECT_EQ(out[2], "格式: MPEG-4");
    EXPECT_NE(r.out.find("\n画面高度: 720 pixels\n"), std::string::npos) << r.out;
    EXPECT_EQ(out.back(), "720P");

    const Result missing =
        veskctl({"--home", home.root().string(), "mediainfo", (home.root() / "none.mp4").string()});
    // An unreadable file exits 1; a missing path argument exits 2.
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("无法读取文件"), std::string::npos);
    EXPECT_EQ(veskctl({"--home", home.root().string(), "mediainfo"}).code, 2);
}

namespace {

// One whole number from the catalogue, read with SQLite itself.
int64_t queryInt(const fs::path &dbPath, const std::string &sql)
{
    // Opens and closes the catalogue on each call. If there is no row it returns -1, which no
    // count can equal.
    sqlite3 *db = nullptr;
    EXPECT_EQ(sqlite3_open(dbPath.c_str(), &db), SQLITE_OK);
    sqlite3_stmt *st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
    const int64_t value = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_finalize(st);
    sqlite3_close(db);
    return value;
}

} // namespace

// An unplugged disk keeps its titles and their marks, whether its folder is
// gone or left as an empty mount point; a renamed title and one moved between
// two folders of the library keep their marks.
TEST(Veskctl, PruneSkipsUnpluggedFoldersAndKeepsMarksOfMovedTitles)
{
    vesk::test::TestHome home;
    const std::string h = home.root().string();
    const fs::path media = home.scratch("m");
    const fs::path disk = media / "disk", shelf = media / "shelf";
    vesk::test::writeFile(disk / "A" / "a.mp4", "");
    vesk::test::writeFile(disk / "A" / "a.nfo", "<id>A-1</id>");
    for (const char *code : {"B-1", "C-1"}) {
        vesk::test::writeFile(shelf / code / "v.mp4", "");
        vesk::test::writeFile(shelf / code / "v.nfo", std::string("<id>") + code + "</id>");
    }
    // The library has two folders: disk holds A, and shelf holds B-1 and C-1.
    ASSERT_EQ(veskctl({"--home", h, "library", "add", "m", disk.string(), shelf.string()}).code, 0);
    ASSERT_EQ(veskctl({"--home", h, "refresh", "m"}).code, 0);
    const std::string a = disk.string() + "/A/";
    for (const auto &[key, mark] : {std::pair{a, "--favourite"},
                                    std::pair{shelf.string() + "/B-1/", "--watched"},
                                    std::pair{shelf.string() + "/C-1/", "--favourite"}})
        ASSERT_EQ(veskctl({"--home", h, "mark", "m", key, mark}).code, 0);
    // On failure this returns an empty object, so the lookups after it compare against null
    // instead of parsing bad output.
    auto show = [&](const std::string &key) {
        const Result r = veskctl({"--home", h, "show", "m", key});
        EXPECT_EQ(r.code, 0) << key << r.err;
        return r.code == 0 ? nlohmann::json::parse(r.out) : nlohmann::json::object();
    };
    // The watched time set by the mark; the renamed row must carry it unchanged.
    const std::string watchedAt = show(shelf.string() + "/B-1/")["state_观看"];
    ASSERT_FALSE(watchedAt.empty());
    auto prune = [&] { return veskctl({"--home", h, "refresh", "m", "--mode", "prune"}); };
    auto endsWith = [](const std::string &text, const std::string &tail) {
        return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
    };

    // Unplugged (the folder is gone) while B is renamed.
    fs::rename(disk, media / "away");
    fs::rename(shelf / "B-1", shelf / "B-1 Title (2021)");
    Result r = prune();
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::string> err = lines(r.err);
    ASSERT_GE(err.size(), 2u);
    // The skipped folder is reported last, with its path.
    EXPECT_EQ(err.back(), "目录不可用,已跳过:" + disk.string());
    const std::string end = err[err.size() - 2];
    // 1/2: shelf holds two titles, and only the renamed B is new.
    EXPECT_EQ(end.rfind("添加1/2部影片,耗时：", 0), 0u) << end; // the moved title is the one added
    // One folder skipped and one title's marks carried over (B's).
    EXPECT_TRUE(endsWith(end, "，跳过不可用目录1个，保留标记1部")) << end;
    EXPECT_EQ(show(a)["state_收藏"], "真");
    const auto renamed = show(shelf.string() + "/B-1 Title (2021)/");
    // The renamed B keeps both its watched flag and its watched time.
    EXPECT_EQ(renamed["state_已看"], "真");
    EXPECT_EQ(renamed["state_观看"], watchedAt);

    // The bare mount point: present but empty while the catalogue holds A.
    fs::create_directory(disk);
    r = prune();
    ASSERT_EQ(r.code, 0) << r.err;
    err = lines(r.err);
    EXPECT_EQ(err.back(), "目录不可用,已跳过:" + disk.string());
    EXPECT_TRUE(endsWith(err[err.size() - 2], "，跳过不可用目录1个")) << err[err.size() - 2];
    EXPECT_EQ(show(a)["state_收藏"], "真");

    // Plugged in again, and C moved from the shelf onto the disk.
    fs::remove(disk);
    fs::rename(media / "away", disk);
    fs::rename(shelf / "C-1", disk / "C-1");
    r = prune();
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string back = lines(r.err).back();
    // 1/3: A and C on disk plus B on shelf. C, newly keyed, is the only addition, and its
    // favourite mark is carried over.
    EXPECT_EQ(back.rfind("添加1/3部影片,耗时：", 0), 0u) << back; // C, moved onto the disk
    EXPECT_TRUE(endsWith(back, "秒，保留标记1部")) << back;
    EXPECT_EQ(show(a)["state_收藏"], "真");
    EXPECT_EQ(show(disk.string() + "/C-1/")["state_收藏"], "真");
    EXPECT_EQ(lines(veskctl({"--home", h, "titles", "m"}).out).size(), 3u);
}

// Killed in the middle of a prune that moves every title: the catalogue
// keeps the old rows with their marks; the next prune carries them over.
TEST(Veskctl, KilledPruneKeepsTheOldRowsAndTheirMarks)
{
    vesk::test::TestHome home;
    const std::string h = home.root().string();
    const fs::path media = home.scratch("m");
    const fs::path dbPath = home.dataDir() / "VESK.db";
    vesk::test::writePicture(home.root() / "src.jpg", 1600, 900);
    const std::string picture = vesk::test::readFile(home.root() / "src.jpg");
    // 1500 titles with a large picture each make the prune long enough to be killed part-way
    // through.
    constexpr int kTitles = 1500;
    for (int i = 0; i < kTitles; ++i) {
        const fs::path dir = media / "one" / ("T" + std::to_string(i));
        vesk::test::writeFile(dir / "v.mp4", "");
        vesk::test::writeFile(dir / "fanart.jpg", picture);
        vesk::test::writeFile(dir / "m.nfo", "<id>T-" + std::to_string(i) + "</id>");
    }
    // One title stays behind: a library folder left empty would count as an
    // unplugged disk, and its rows would be kept.
    vesk::test::writeFile(media / "one" / "stays" / "v.mp4", "");
    fs::create_directories(media / "two");
    ASSERT_EQ(veskctl({"--home", h, "library", "add", "m", (media / "one").string(),
                       (media / "two").string()})
                  .code,
              0);
    ASSERT_EQ(veskctl({"--home", h, "refresh", "m"}).code, 0);
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(dbPath.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "update local_m set state_收藏='真', state_进度='600'", nullptr,
                               nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    // Moves every title but "stays" into the second folder.
    for (int i = 0; i < kTitles; ++i) {
        const std::string name = "T" + std::to_string(i);
        fs::rename(media / "one" / name, media / "two" / name);
    }

    const Killed killed = killWhenImporting({"--home", h, "refresh", "m", "--mode", "prune"});
    EXPECT_TRUE(killed.importing) << killed.err;
    if (!killed.signalled)
        GTEST_SKIP() << "the refresh finished before it could be killed";
    // Matches rows whose key starts with the old folder, other than "stays". For example,
    // ".../one/T7/" matches and ".../one/stays/" does not.
    const std::string oldPrefix = (media / "one").string() + "/";
    const std::string underOld = " from local_m where substr(only_code, 1, " +
                                 std::to_string(oldPrefix.size()) + ") = '" + oldPrefix +
                                 "' and only_code <> '" + oldPrefix + "stays/'";
    // Total rows are still kTitles + 1, and the next check finds all kTitles old rows with their
    // marks. So the killed prune removed no old row and left no new one.
    EXPECT_EQ(queryInt(dbPath, "select count(*) from local_m"), kTitles + 1);
    EXPECT_EQ(queryInt(dbPath, "select count(*)" + underOld +
                                   " and state_收藏='真' and state_进度='600'"),
              kTitles);

    // A prune run to the end moves all 1500 rows and reports their marks as kept.
    const Result done = veskctl({"--home", h, "refresh", "m", "--mode", "prune"});
    ASSERT_EQ(done.code, 0) << done.err;
    EXPECT_NE(done.err.find("，保留标记1500部"), std::string::npos) << lines(done.err).back();
    EXPECT_EQ(queryInt(dbPath, "select count(*) from local_m"), kTitles + 1);
    // No row is left under the old folder except "stays".
    EXPECT_EQ(queryInt(dbPath, "select count(*)" + underOld), 0);
    // All kTitles + 1 rows have the marks, so the marks followed the titles to their new keys.
    EXPECT_EQ(queryInt(dbPath, "select count(*) from local_m where state_收藏='真' and "
                               "state_进度='600'"),
              kTitles + 1);
}

// The counts veskctl prints against the plain way of counting: a linear
// look-up per value and adjacent swaps, over the rows in table order.
TEST(Veskctl, StatsMatchTheStraightforwardCount)
{
    vesk::test::TestHome home;
    const std::string h = home.root().string();
    const fs::path media = home.scratch("m");
    // A fixed-seed generator keeps the data the same on every run. next returns bits 16 and up of
    // the state, modulo n: from seed 7 the state becomes 3429651764, and 52332 % 7 = 0, so title 0
    // goes under P0.
    unsigned seed = 7;
    auto next = [&seed](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    // "2019" is skipped when the expected counts are built, so stats must leave that value out
    // too.
    const char *genres[] = {"剧情", "Drama", "喜剧", "2019", "悬疑"};
    for (int i = 0; i < 240; ++i) {
        const fs::path dir = media / ("P" + std::to_string(next(7))) / ("T" + std::to_string(i));
        std::string nfo = "<id>T-" + std::to_string(i) + "</id>\n<set>系列" +
                          std::to_string(next(12)) + "</set>\n";
        for (int g = 0; g < 2; ++g)
            nfo += std::string("<genre>") + genres[next(5)] + "</genre>\n";
        for (int a = 0; a < 3; ++a)
            nfo += "<actor><name>演员" + std::to_string(next(40)) + "</name></actor>\n";
        vesk::test::writeFile(dir / "t.mp4", "");
        vesk::test::writeFile(dir / "t.nfo", nfo);
    }
    ASSERT_EQ(veskctl({"--home", h, "library", "add", "m", media.string()}).code, 0);
    ASSERT_EQ(veskctl({"--home", h, "refresh", "m"}).code, 0);

    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open((home.dataDir() / "VESK.db").c_str(), &db), SQLITE_OK);
    // The --type number and the column that type counts.
    const struct {
        const char *type, *column;
    } types[] = {{"0", "only_code"}, {"9", "movie_系列"}, {"10", "movie_类别"}, {"11", "movie_演员"}};
    for (const auto &t : types) {
        std::vector<std::pair<std::string, int>> expected;
        sqlite3_stmt *st = nullptr;
        // Rows are read in rowid order. That first-seen order is what decides ties after the
        // stable sort below.
        const std::string sql = std::string("select ") + t.column + " from local_m order by rowid";
        ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK);
        while (sqlite3_step(st) == SQLITE_ROW) {
            const unsigned char *raw = sqlite3_column_text(st, 0);
            std::string text = raw ? reinterpret_cast<const char *>(raw) : "";
            std::vector<std::string> pieces;
            // For keys the value is the parent folder: ".../P3/T5/" loses its slash and is cut at
            // the last one, leaving ".../P3".
            if (t.column == std::string("only_code")) {
                text.pop_back();
                pieces.push_back(text.substr(0, text.rfind('/')));
            } else {
                // Splits a multi-value field on '/'. When no slash is left, substr takes the rest.
                // A trailing slash adds no piece, and the empty piece of "//" is skipped below.
                for (std::size_t at = 0; at < text.size();) {
                    const std::size_t slash = text.find('/', at);
                    pieces.push_back(text.substr(at, slash - at));
                    at = slash == std::string::npos ? text.size() : slash + 1;
                }
            }
            for (const std::string &p : pieces) {
                if (p.empty() || p == "2019")
                    continue;
                // The linear look-up keeps values in the order first seen.
                auto found = std::find_if(expected.begin(), expected.end(),
                                          [&](const auto &e) { return e.first == p; });
                if (found == expected.end())
                    expected.emplace_back(p, 1);
                else
                    ++found->second;
            }
        }
        sqlite3_finalize(st);
        // Swaps only on strictly smaller counts, so equal counts keep first-seen order, and
        // veskctl must break ties the same way.
        for (bool swapped = true; swapped;) {
            swapped = false;
            for (std::size_t i = 0; i + 1 < expected.size(); ++i)
                if (expected[i].second < expected[i + 1].second) {
                    std::swap(expected[i], expected[i + 1]);
                    swapped = true;
                }
        }
        std::string want;
        for (const auto &[value, count] : expected)
            want += value + "\t" + std::to_string(count) + "\n";

        const Result r = veskctl({"--home", h, "stats", "m", "--type", t.type});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, want) << "type " << t.type;
        EXPECT_GE(expected.size(), 4u);
        // The summary line gives the number of distinct values.
        EXPECT_EQ(lines(r.err).back().rfind("信息统计完成，共" + std::to_string(expected.size()) + "条数据，", 0),
                  0u);
    }
    sqlite3_close(db);
    // Type 5 is not accepted and --type is required (both exit 2); an unknown library exits 1.
    EXPECT_EQ(veskctl({"--home", h, "stats", "m", "--type", "5"}).code, 2);
    EXPECT_EQ(veskctl({"--home", h, "stats", "m"}).code, 2);
    EXPECT_EQ(veskctl({"--home", h, "stats", "nope", "--type", "0"}).code, 1);
}

TEST(Veskctl, PreviewsPrintTheTitleTexts)
{
    vesk::test::TestHome home;
    const std::string h = home.root().string();
    const fs::path media = home.scratch("m");
    // The "video" is text, so no frames can be taken.
    vesk::test::writeFile(media / "v.mp4", "not a video");
    const Result r = veskctl({"--home", h, "previews", media.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    const auto texts = lines(r.err);
    // 22 lines: the opening line, one line for each of 20 previews, and the closing summary.
    ASSERT_EQ(texts.size(), 22u);
    EXPECT_EQ(texts.front(), "正在截取预览图，请耐心等待...");
    EXPECT_EQ(texts[20], "正在截取第20预览图：v");
    EXPECT_EQ(texts.back(), "截取预览图完成：v，共1个视频");
    EXPECT_TRUE(fs::is_directory(media / "extrafanart"));
    // The preview folder is created even though it stays empty.
    EXPECT_TRUE(fs::is_empty(media / "extrafanart"));
    // A file path instead of a folder fails with exit 1.
    EXPECT_EQ(veskctl({"--home", h, "previews", (media / "v.mp4").string()}).code, 1);
    EXPECT_EQ(veskctl({"--home", h, "previews"}).code, 2);
}

TEST(Veskctl, DetailEditAndRemove)
{
    vesk::test::TestHome home;
    const std::string h = home.root().string();
    const fs::path media = home.scratch("m");
    const fs::path t = media / "ABC-001";
    // Two parts, which detail lists in order.
    vesk::test::writeFile(t / "CD1.avi", "");
    vesk::test::writeFile(t / "CD2.avi", "");
    vesk::test::writeFile(t / "movie-fanart.jpg", "x");
    vesk::test::writeFile(t / "ABC-001.nfo",
                          "<movie>\n  <title>Old</title>\n  <id>ABC-001</id>\n"
                          "  <genre>a</genre>\n  <actor>\n    <name>X</name>\n  </actor>\n</movie>\n");
    vesk::test::writeFile(media / "legacy" / "v.mp4", "");
    // Bytes that are not valid UTF-8, so edit must refuse this nfo.
    vesk::test::writeFile(media / "legacy" / "v.nfo", "<title>\xB5\xE7\xD3\xB0</title>");
    vesk::test::writeFile(media / "bare" / "v.mp4", "");
    ASSERT_EQ(veskctl({"--home", h, "library", "add", "m", media.string()}).code, 0);
    ASSERT_EQ(veskctl({"--home", h, "refresh", "m"}).code, 0);
    const std::string key = t.string() + "/";
    // previews only in a preview directory, poster only in the poster cache
    const fs::path cache = home.dataDir();
    vesk::test::writeFile(cache / "preview/A/ABC-001/ABC-001[1].jpg", "x");
    vesk::test::writeFile(cache / "poster/A/ABC-001.jpg", "x");

    auto detail = [&] {
        const Result r = veskctl({"--home", h, "detail", "m", key});
        EXPECT_EQ(r.code, 0) << r.err;
        return nlohmann::json::parse(r.out);
    };
    auto d = detail();
    EXPECT_EQ(d["title"], "Old");
    EXPECT_EQ(d["code"], "ABC-001");
    EXPECT_EQ(d["runtime"], "0");
    EXPECT_EQ(d["fanart"], key + "movie-fanart.jpg");
    // Previews come from the cache either way, while the cached poster appears only once the box
    // below is ticked.
    EXPECT_TRUE(d["poster"].is_null()) << "picture directories only with the box ticked";
    EXPECT_EQ(d["previews"], nlohmann::json::array({(cache / "preview/A/ABC-001/ABC-001[1].jpg").string()}));
    EXPECT_EQ(d["parts"], nlohmann::json::array({key + "CD1.avi", key + "CD2.avi"}));
    EXPECT_EQ(d["categories"], nlohmann::json::array({"a"}));
    EXPECT_EQ(d["actors"], nlohmann::json::array({"X"}));
    vesk::test::writeFile(home.dataDir() / "VESK配置.ini", "[选择框]\n选择框_从视频目录扫描=真\n");
    EXPECT_EQ(detail()["poster"], (cache / "poster/A/ABC-001.jpg").string());

    // edit: file, columns and the re-import
    const Result edited = veskctl({"--home", h, "edit", "m", key, "1=New", "8=Drama/Crime/", "9=A/B",
                                   "15=9.9"});
    ASSERT_EQ(edited.code, 0) << edited.err;
    // The file keeps its layout, and each genre and actor gets its own element. The trailing slash
    // in "Drama/Crime/" adds no empty genre, and no rating appears in the file.
    EXPECT_EQ(vesk::test::readFile(t / "ABC-001.nfo"),
              "<movie>\n  <title>New</title>\n  <id>ABC-001</id>\n"
              "  <genre>Drama</genre>\n  <genre>Crime</genre>\n  <actor>\n"
              "    <name>A</name>\n  </actor>\n  <actor>\n    <name>B</name>\n  </actor>\n"
              "</movie>\n");
    d = detail();
    EXPECT_EQ(d["title"], "New");
    EXPECT_EQ(d["categories"], nlohmann::json::array({"Drama", "Crime"}));
    EXPECT_EQ(d["actors"], nlohmann::json::array({"A", "B"}));
    const auto row = nlohmann::json::parse(veskctl({"--home", h, "show", "m", key}).out);
    // The row's rating comes back as 0 from the re-import, not the 9.9 that was passed.
    EXPECT_EQ(row["movie_评分"], "0") << "the re-import writes the file's rating again";

    const Result legacy = veskctl({"--home", h, "edit", "m", media.string() + "/legacy/", "1=x"});
    EXPECT_EQ(legacy.code, 1);
    EXPECT_EQ(legacy.err, "nfo文件不是UTF-8编码\n");
    // The refused nfo is left byte for byte as it was.
    EXPECT_EQ(vesk::test::readFile(media / "legacy" / "v.nfo"), "<title>\xB5\xE7\xD3\xB0</title>");
    const Result bare = veskctl({"--home", h, "edit", "m", media.string() + "/bare/", "1=x"});
    EXPECT_EQ(bare.code, 1);
    EXPECT_EQ(bare.err, "未找到nfo文件\n");
    // 0 and 16 fall outside the field numbers, and "x" and "a=b" are not number=value, so each is
    // a usage error.
    for (const char *bad : {"0=x", "16=x", "x", "a=b"})
        EXPECT_EQ(veskctl({"--home", h, "edit", "m", key, bad}).code, 2) << bad;
    EXPECT_EQ(veskctl({"--home", h, "detail", "m", "/nowhere/"}).code, 1);

    // remove: the row goes, the files stay
    ASSERT_EQ(veskctl({"--home", h, "remove", "m", key}).code, 0);
    EXPECT_EQ(veskctl({"--home", h, "show", "m", key}).code, 1);
    EXPECT_TRUE(fs::exists(t / "ABC-001.nfo"));
    EXPECT_EQ(veskctl({"--home", h, "remove", "m", key}).code, 1);
    // The other two titles remain.
    EXPECT_EQ(lines(veskctl({"--home", h, "titles", "m"}).out).size(), 2u);
}

// Keys, paths and values holding a newline, a carriage return, a TAB or a
// backslash keep every message on one line and every field in its place.
TEST(Veskctl, EveryMessageStaysOnOneLine)
{
    vesk::test::TestHome home;
    const std::string h = home.root().string();
    const fs::path media = home.scratch("m");
    // The folder names hold a TAB, a newline, a backslash and a carriage return.
    vesk::test::writeFile(media / "p\tq" / "a\nb\\c\r" / "v.mkv", "");
    ASSERT_EQ(veskctl({"--home", h, "library", "add", "m", media.string()}).code, 0);
    ASSERT_EQ(veskctl({"--home", h, "refresh", "m"}).code, 0);

    const std::string m = media.string();
    const std::string key = m + "/p\tq/a\nb\\c\r/";
    // TAB, newline and carriage return are printed as \t, \n and \r. A backslash is doubled, so a
    // printed "\n" cannot be confused with a real backslash followed by n.
    const std::string printed = m + "/p\\tq/a\\nb\\\\c\\r/\n";
    EXPECT_EQ(veskctl({"--home", h, "titles", "m"}).out, printed);
    EXPECT_EQ(veskctl({"--home", h, "search", "m", "--", "q"}).out, printed);
    // Type 0 counts the parent folder, printed escaped, with a count of 1.
    EXPECT_EQ(veskctl({"--home", h, "stats", "m", "--type", "0"}).out, m + "/p\\tq\t1\n");
    ASSERT_EQ(veskctl({"--home", h, "show", "m", key}).code, 0);

    // A run, its expected exit code and one stderr line it must print exactly.
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string line; // one of the lines on stderr
    };
    const Case cases[] = {
        {{"show", "m", "x\ny"}, 1, "没有这个项目: x\\ny"},
        {{"refresh", "m", "--folder", m + "/gone\nx"}, 0, "目录不可用,已跳过:" + m + "/gone\\nx"},
        {{"titles", "m", "--x\ty"}, 2, "veskctl: unknown option: --x\\ty"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args{"--home", h};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result r = veskctl(args);
        EXPECT_EQ(r.code, c.code) << c.line;
        const auto said = lines(r.err);
        EXPECT_TRUE(std::find(said.begin(), said.end(), c.line) != said.end()) << r.err;
    }
}

// Every other control byte (an escape sequence that would retitle the
// terminal, a NUL's neighbours, DEL) is printed as \xHH, in lists and
// messages alike; the JSON of show escapes them its own way.
TEST(Veskctl, ControlBytesNeverReachTheTerminal)
{
    vesk::test::TestHome home;
    const std::string h = home.root().string();
    const fs::path media = home.scratch("m");
    // The name holds ESC, BEL, 0x01, 0x1f and DEL between plain characters.
    const std::string odd = "e\x1b]0;pwned\x07\x01\x1f\x7fz";
    // Each of those bytes is printed as \x with two lower-case hex digits.
    const std::string printed = "e\\x1b]0;pwned\\x07\\x01\\x1f\\x7fz";
    vesk::test::writeFile(media / odd / "v.mkv", "");
    ASSERT_EQ(veskctl({"--home", h, "library", "add", "m", media.string()}).code, 0);
    ASSERT_EQ(veskctl({"--home", h, "refresh", "m"}).code, 0);

    const std::string m = media.string();
    EXPECT_EQ(veskctl({"--home", h, "titles", "m"}).out, m + "/" + printed + "/\n");
    EXPECT_EQ(veskctl({"--home", h, "show", "m", "x" + odd}).err,
              "没有这个项目: x" + printed + "\n");
    // Both the saved name and its text hold the raw bytes, and the search still matches the one
    // title.
    ASSERT_EQ(veskctl({"--home", h, "saved", "m", "--add", odd, "--", odd}).code, 0);
    EXPECT_EQ(veskctl({"--home", h, "saved", "m"}).out, printed + "\t" + printed + "\t1\n");
    const Result shown = veskctl({"--home", h, "show", "m", m + "/" + odd + "/"});
    ASSERT_EQ(shown.code, 0);
    // The cast to unsigned char lets bytes of 0x80 and above pass. Only newline may appear below
    // 0x20, and DEL never appears.
    for (const char c : shown.out)
        EXPECT_TRUE(c == '\n' || (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f))
            << static_cast<int>(c);
    EXPECT_NE(shown.out.find("e\\u001b]0;pwned\\u0007\\u0001\\u001f\\u007fz"), std::string::npos)
        << shown.out;
}
