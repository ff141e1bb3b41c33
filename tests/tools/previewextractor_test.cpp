// Preview frames with the real ffmpeg on clips made at test time.
#include "core/datafolder.h"
#include "support/childprocess.h"
#include "support/clips.h"
#include "support/testhome.h"
#include "platform/commandrunner.h"
#include "tools/previewcontroller.h"
#include "tools/previewextractor.h"

#include <QImageReader>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace vesk;
namespace fs = std::filesystem;

namespace {

struct Recorder : Shell {
    std::mutex mutex;
    std::vector<std::string> titles;
    std::vector<std::pair<std::string, std::string>> popups;
    void setTitle(const std::string &text) override
    {
        std::lock_guard lock(mutex);
        titles.push_back(text);
    }
    void popup(const std::string &message, const std::string &title) override
    {
        std::lock_guard lock(mutex);
        popups.emplace_back(title, message);
    }
};

const std::string &realFfmpeg()
{
    static const std::string path = findOnPath("ffmpeg");
    return path;
}

// An executable script at path.
void writeScript(const fs::path &path, const std::string &body)
{
    test::writeFile(path, "#!/bin/sh\n" + body);
    fs::permissions(path, fs::perms::owner_all);
}

QSize pictureSize(const fs::path &path)
{
    QImageReader reader(QString::fromStdString(path.string()));
    return reader.format() == "jpeg" ? reader.size() : QSize();
}

std::vector<std::string> namesIn(const fs::path &folder)
{
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// PATH narrowed to one folder for the life of the object.
struct ScopedPath {
    std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
    explicit ScopedPath(const std::string &path) { setenv("PATH", path.c_str(), 1); }
    ~ScopedPath() { setenv("PATH", saved.c_str(), 1); }
};

} // namespace

TEST(PreviewText, FrameTimeAndDuration)
{
    const struct {
        int minutes;
        const char *text;
    } times[] = {{0, "00:00:37"}, {2, "00:02:37"}, {33, "00:33:37"}, {65, "01:05:37"},
                 {560, "09:20:37"}, {600, "10:00:37"}};
    for (const auto &t : times)
        EXPECT_EQ(frameTimeText(t.minutes, 37), t.text) << t.minutes;
    EXPECT_EQ(frameTimeText(0, 10), "00:00:10");

    const std::regex shape("01:05:([0-9]{2})");
    for (int i = 0; i < 200; ++i) {
        std::smatch m;
        const std::string text = frameTimeText(65);
        ASSERT_TRUE(std::regex_match(text, m, shape)) << text;
        const int seconds = std::stoi(m[1]);
        EXPECT_GE(seconds, 10);
        EXPECT_LE(seconds, 59);
    }

    const struct {
        const char *output;
        int minutes;
    } durations[] = {
        {"  Duration: 00:42:10.50, start: 0.000000, bitrate: 1 kb/s", 42},
        {"Duration: 01:23:45.67, start: 0.0", 83},
        {"Duration: 10:00:00.00, start: 0", 600},
        {"Duration: 123:04:00.00, start: 0", 7384},
        {"Duration: N/A, start: 0", 0},
        // Matroska files: no start time, the bitrate follows at once.
        {"  Duration: 00:30:00.00, bitrate: 5000 kb/s\n", 30},
        {"  Duration: 02:05:09.96\n    Stream #0:0: Video: h264, start: 1", 125},
        {"broken.mp4: Invalid data found when processing input", 0},
        {"", 0},
    };
    for (const auto &d : durations)
        EXPECT_EQ(durationMinutes(d.output), d.minutes) << d.output;

    const struct {
        const char *output;
        std::optional<double> seconds;
    } lengths[] = {
        {"  Duration: 00:42:10.50, start: 0.000000", 42 * 60 + 10.5},
        {"Duration: 00:00:00.50, start: 0", 0.5},
        {"Duration: 123:04:00.00, start: 0", 123 * 3600 + 240.0},
        {"Duration: 00:00:00.00, start: 0", std::nullopt},
        {"Duration: N/A, start: 0", std::nullopt},
        {"  Duration: 00:30:00.00, bitrate: 5000 kb/s", 1800.0},
        {"Duration: 00:30:00.00\r\n  Stream #0:0, start: 0", 1800.0},
        {"Duration: N/A, bitrate: N/A", std::nullopt},
        {"Duration: 1:2, start: 0", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &l : lengths)
        EXPECT_EQ(durationSeconds(l.output), l.seconds) << l.output;
    EXPECT_EQ(previewFramePath("/v/t/movie.part1.mp4", 3), "/v/t/extrafanart/movie.part1-3.jpg");
    EXPECT_EQ(previewFramePath("/v/t/m.mkv", 20), "/v/t/extrafanart/m-20.jpg");
}

// Where frame 1, 2 and 20 lie, with 37 as the random seconds.
TEST(PreviewText, TimeRule)
{
    using Rule = PreviewTimeRule;
    const struct {
        const char *name;
        std::optional<double> seconds;
        Rule rule;
        const char *first, *second, *last;
    } cases[] = {
        // step 2 minutes: 00:02, 00:04 .. 00:40
        {"42:10.5", 42 * 60 + 10.5, Rule::Minutes, "00:02:37", "00:04:37", "00:40:37"},
        {"21 minutes", 21 * 60.0, Rule::Minutes, "00:01:37", "00:02:37", "00:20:37"},
        {"700 minutes", 700 * 60.0, Rule::Minutes, "00:33:37", "01:06:37", "11:00:37"},
        // frame j at j / 21 of the length
        {"just under 21 minutes", 21 * 60 - 0.5, Rule::Spread, "59.976", "119.952", "1199.523"},
        {"5 minutes", 300.0, Rule::Spread, "14.285", "28.571", "285.714"},
        {"40 seconds", 40.0, Rule::Spread, "1.904", "3.809", "38.095"},
        {"half a second", 0.5, Rule::Spread, "0.023", "0.047", "0.476"},
        // nothing to spread over: the start of the video, as a short one always was
        {"unknown length", std::nullopt, Rule::Minutes, "00:00:37", "00:00:37", "00:00:37"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(previewTimeRule(c.seconds), c.rule);
        EXPECT_EQ(previewTimeText(c.seconds, 1, 37), c.first);
        EXPECT_EQ(previewTimeText(c.seconds, 2, 37), c.second);
        EXPECT_EQ(previewTimeText(c.seconds, 20, 37), c.last);
    }
}

// A short 1080p clip and a file ffmpeg cannot read, side by side.
TEST(PreviewExtraction, TwentyScaledFramesAndNothingFromAnUnreadableFile)
{
    ASSERT_FALSE(realFfmpeg().empty());
    test::TestHome home;
    prepareDataFolder();
    const fs::path media = home.scratch("media");
    // 62 seconds at a picture a second: one key frame for the whole clip, so
    // all but the first frame are decoded up to their times, each a moment
    // of its own.
    fs::create_directories(media / "t");
    ASSERT_TRUE(test::makeClip(media / "t" / "clip.mp4", 62, 1920, 1080, 1));
    test::writeFile(media / "t" / "broken.mkv", "not a video at all");

    Recorder shell;
    EXPECT_EQ(extractPreviews(media.string(), shell), 20);

    const fs::path frames = media / "t" / "extrafanart";
    std::vector<std::string> expected;
    for (int j = 1; j <= 20; ++j)
        expected.push_back("clip-" + std::to_string(j) + ".jpg");
    std::sort(expected.begin(), expected.end());
    // no frame of the broken file, no zero-length file, no temporary left behind
    EXPECT_EQ(namesIn(frames), expected);
    std::set<std::string> distinct;
    for (const std::string &name : expected) {
        EXPECT_EQ(pictureSize(frames / name), QSize(768, 432)) << name;
        distinct.insert(test::readFile(frames / name));
    }
    EXPECT_EQ(distinct.size(), 20u);

    ASSERT_FALSE(shell.titles.empty());
    EXPECT_EQ(shell.titles.front(), "正在截取预览图，请耐心等待...");
    EXPECT_EQ(shell.titles.back(), "截取预览图完成：broken，共2个视频"); // the last video of the walk
    for (const char *text : {"正在截取第1预览图：clip", "正在截取第20预览图：clip",
                             "正在截取第20预览图：broken"})
        EXPECT_NE(std::find(shell.titles.begin(), shell.titles.end(), text), shell.titles.end())
            << text;
}

// 配置/ffmpeg wins over PATH, runs in the data folder with the seek before the
// input, spreads the frames over a long video and replaces earlier frames.
TEST(PreviewExtraction, DataFolderFfmpegLongVideoAndReplacement)
{
    ASSERT_FALSE(realFfmpeg().empty());
    test::TestHome home;
    prepareDataFolder();
    const fs::path media = home.scratch("media");
    ASSERT_TRUE(test::makeLongClip(media / "long.mp4", 22 * 60 + 10)); // D = 22, step 1 minute
    const fs::path old = media / "extrafanart" / "long-3.jpg";
    test::writeFile(old, "old");
    test::writeFile(media / "extrafanart" / "long-21.jpg", "not ours");
    // Each call leaves its folder and arguments in calls.log of its working folder.
    writeScript(home.dataDir() / "ffmpeg",
                "printf '%s|%s\\n' \"$(pwd)\" \"$*\" >> calls.log\nexec '" + realFfmpeg() + "' \"$@\"\n");

    Recorder shell;
    ScopedPath noPath(home.scratch("empty-bin").string());
    EXPECT_EQ(extractPreviews(media.string(), shell), 20);

    const std::string log = test::readFile(home.dataDir() / "calls.log");
    std::vector<std::string> calls;
    for (std::size_t at = 0; at < log.size();) {
        const std::size_t nl = log.find('\n', at);
        calls.push_back(log.substr(at, nl - at));
        at = nl + 1;
    }
    ASSERT_GE(calls.size(), 21u);
    const std::string video = (media / "long.mp4").string();
    EXPECT_EQ(calls[0], home.dataDir().string() + "|-nostdin -hide_banner -i " + video);
    // One key-frame decode per frame, the picture sent through a pipe; a
    // grey picture repeats, so each is also taken at its time.
    const std::string output = " -map 0:V:0 -frames:v 1 -vf scale=768:'max\\(1,trunc\\(ih\\*768/iw\\)\\)' "
                               "-pix_fmt rgb24 -f image2pipe -c:v ppm -";
    int keyFrames = 0;
    for (std::size_t c = 1; c < calls.size(); ++c) {
        const bool key = calls[c].find("-skip_frame nokey") != std::string::npos;
        const int j = keyFrames + (key ? 1 : 0);
        const std::string time = std::string("00:") + (j < 10 ? "0" : "") + std::to_string(j) +
                                 ":[1-5][0-9]";
        const std::regex frame(home.dataDir().string() + "\\|-nostdin -hide_banner -loglevel error " +
                               (key ? "-skip_frame nokey -ss " + time + " -noaccurate_seek -copyts"
                                    : "-ss " + time) +
                               " -i " + video + output);
        EXPECT_TRUE(std::regex_match(calls[c], frame)) << calls[c];
        keyFrames += key ? 1 : 0;
    }
    EXPECT_EQ(keyFrames, 20);
    // narrower than 768 (64 x 48): scaled up all the same; the earlier frame 3 replaced
    EXPECT_EQ(pictureSize(old), QSize(768, 576));
    EXPECT_EQ(pictureSize(media / "extrafanart" / "long-20.jpg"), QSize(768, 576));
    EXPECT_EQ(test::readFile(media / "extrafanart" / "long-21.jpg"), "not ours");
}

TEST(PreviewExtraction, FfmpegMissingTakesNoFrameButFinishes)
{
    test::TestHome home;
    prepareDataFolder();
    const fs::path media = home.scratch("media");
    test::writeFile(media / "a" / "v.mp4", "x");
    // not executable: the data folder's file does not count
    test::writeFile(home.dataDir() / "ffmpeg", "#!/bin/sh\n");
    ScopedPath noPath(home.scratch("empty-bin").string());
    ASSERT_TRUE(findFfmpeg().empty());

    Recorder shell;
    EXPECT_EQ(extractPreviews(media.string(), shell), 0);
    EXPECT_FALSE(fs::exists(media / "a" / "extrafanart"));
    EXPECT_EQ(shell.titles,
              (std::vector<std::string>{"正在截取预览图，请耐心等待...", "截取预览图完成：v，共1个视频"}));

    // no video at all: the first text stays
    Recorder none;
    EXPECT_EQ(extractPreviews(home.scratch("empty").string(), none), 0);
    EXPECT_EQ(none.titles, std::vector<std::string>{"正在截取预览图，请耐心等待..."});
}

TEST(PreviewController, SecondExtractionIsRefusedWhileOneRuns)
{
    test::TestHome home;
    prepareDataFolder();
    const fs::path media = home.scratch("media");
    test::writeFile(media / "v.mp4", "x");
    const fs::path go = home.root() / "go";
    // An ffmpeg that holds the first extraction until the test lets it go.
    writeScript(home.dataDir() / "ffmpeg",
                "while [ ! -e '" + go.string() + "' ]; do sleep 0.02; done\n");

    Recorder shell;
    PreviewController controller(shell);
    ASSERT_TRUE(controller.start(media.string()));
    EXPECT_TRUE(controller.isRunning());
    EXPECT_FALSE(controller.start(media.string()));
    EXPECT_TRUE(controller.refuseWhileRunning());
    test::writeFile(go, "");
    controller.wait();
    EXPECT_FALSE(controller.isRunning());
    EXPECT_FALSE(controller.refuseWhileRunning());
    ASSERT_EQ(shell.popups.size(), 2u);
    EXPECT_EQ(shell.popups[0], std::make_pair(std::string("失败"), std::string(kPreviewRefusal)));
    EXPECT_EQ(std::string(kPreviewRefusal), "正在截取预览图,请稍后再试...");

    ASSERT_TRUE(controller.start(media.string()));
    controller.wait();
    EXPECT_EQ(shell.titles.back(), "截取预览图完成：v，共1个视频");
}

namespace {

// An ffmpeg that answers the probe with a 40-second length and then, for a
// frame, notes its own pid and that of a child it starts in pids, and waits
// as a hung one would.
void writeHangingFfmpeg(const fs::path &path, const fs::path &pids)
{
    writeScript(path, "case \"$*\" in *-ss*) ;; *) echo 'Duration: 00:00:40.00, start: 0'; exit 1;; "
                      "esac\nsleep 600 &\necho $! >> '" +
                          pids.string() + "'\necho $$ >> '" + pids.string() +
                          "'\nexec sleep 600\n");
}

bool processGone(pid_t pid)
{
    // A child of ours is reaped by us; one that was handed to init may be a
    // zombie for a moment, which no longer runs either.
    const std::string stat = test::readFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    return stat.empty() || (close != std::string::npos && stat.compare(close, 4, ") Z ") == 0);
}

// SIGKILL reaches a process at once, but it takes a moment to be gone; a
// generous bound turns one that never goes into a failure instead of a hang.
bool processEnds(pid_t pid)
{
    for (int i = 0; i < 3000 && !processGone(pid); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return processGone(pid);
}

std::vector<pid_t> pidsIn(const fs::path &file)
{
    std::vector<pid_t> pids;
    std::istringstream in(test::readFile(file));
    for (pid_t pid; in >> pid;)
        pids.push_back(pid);
    return pids;
}

} // namespace

// The stop ends the running ffmpeg and what it started, and leaves no
// frame file, whole or partial.
TEST(PreviewController, StopEndsFfmpegAndLeavesNoFrame)
{
    test::TestHome home;
    prepareDataFolder();
    const fs::path media = home.scratch("media");
    test::writeFile(media / "a" / "v.mp4", "x");
    test::writeFile(media / "b" / "w.mp4", "x");
    const fs::path pids = home.root() / "pids";
    writeHangingFfmpeg(home.dataDir() / "ffmpeg", pids);

    Recorder shell;
    std::atomic<int> finished{0};
    std::mutex progressMutex;
    std::vector<std::pair<int, int>> progress;
    PreviewHooks hooks;
    hooks.progress = [&](int done, int total) {
        std::lock_guard lock(progressMutex);
        progress.emplace_back(done, total);
    };
    hooks.finished = [&] { ++finished; };
    PreviewOptions options;
    options.workers = 2;
    PreviewController controller(shell, options, hooks);
    ASSERT_TRUE(controller.start(media.string()));
    // both videos' frame 1 under way, each ffmpeg with its child
    while (pidsIn(pids).size() < 4)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    controller.stop();
    controller.wait();
    EXPECT_FALSE(controller.isRunning());
    EXPECT_EQ(finished.load(), 1);
    for (pid_t pid : pidsIn(pids))
        EXPECT_TRUE(processEnds(pid)) << pid;
    for (const char *folder : {"a", "b"}) {
        const fs::path frames = media / folder / "extrafanart";
        EXPECT_TRUE(!fs::exists(frames) || fs::is_empty(frames)) << folder;
    }
    EXPECT_EQ(shell.titles.back(), kPreviewStoppedText);
    EXPECT_TRUE(shell.popups.empty());
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), std::make_pair(0, 2));
    EXPECT_EQ(progress.size(), 1u); // no video was done
}

// A run for the missing frames takes a video only when one of its 20 frames
// is missing or older than the video.
TEST(PreviewExtraction, MissingOnlySkipsVideosWithFramesNewerThanThem)
{
    test::TestHome home;
    prepareDataFolder();
    const fs::path media = home.scratch("media");
    // An ffmpeg that gives a black picture for every frame and notes each
    // video it reads the length of.
    const fs::path probes = home.root() / "probes";
    writeScript(home.dataDir() / "ffmpeg",
                "case \"$*\" in *-ss*) printf 'P6\\n768 432\\n255\\n'; head -c 995328 /dev/zero; "
                "exit 0;; esac\necho \"$4\" >> '" +
                    probes.string() + "'\necho 'Duration: 00:00:40.00, start: 0'; exit 1\n");
    const auto video = [&](const char *title) {
        return media / title / (std::string(title) + ".mp4");
    };
    for (const char *title : {"done", "gap", "changed"})
        test::writeFile(video(title), "x");
    Recorder first;
    ASSERT_EQ(extractPreviews(media.string(), first), 60);
    test::writeFile(video("fresh"), "x");
    const auto frame = [&](const char *title, int j) {
        return fs::path(previewFramePath(video(title).string(), j));
    };
    fs::remove(frame("gap", 7));
    // a video replaced after its frames were taken
    fs::last_write_time(video("changed"),
                        fs::last_write_time(frame("changed", 20)) + std::chrono::seconds(1));
    EXPECT_TRUE(previewFramesUpToDate(video("done").string()));
    fs::remove(probes);

    Recorder shell;
    PreviewOptions options;
    options.missingOnly = true;
    PreviewOutcome outcome;
    EXPECT_EQ(extractPreviews(media.string(), shell, options, &outcome), 60);
    EXPECT_EQ(outcome.videos, 4);
    EXPECT_EQ(outcome.skipped, 1);
    std::vector<std::string> probed;
    std::istringstream in(test::readFile(probes));
    for (std::string line; std::getline(in, line);)
        probed.push_back(fs::path(line).filename().string());
    std::sort(probed.begin(), probed.end());
    EXPECT_EQ(probed, (std::vector<std::string>{"changed.mp4", "fresh.mp4", "gap.mp4"}));
    for (const char *title : {"done", "gap", "changed", "fresh"})
        EXPECT_TRUE(previewFramesUpToDate(video(title).string())) << title;
}

// veskctl on Ctrl+C ends as the stop does: its ffmpeg and what that started
// are gone, no frame file is left, the status says which signal ended it.
// Killed outright, it takes its ffmpeg with it.
TEST(PreviewVeskctl, InterruptEndsFfmpegAndKillTakesItAlong)
{
    for (const int signal : {SIGINT, SIGKILL}) {
        SCOPED_TRACE(signal);
        test::TestHome home;
        const fs::path media = home.scratch("media");
        test::writeFile(media / "v.mp4", "x");
        const fs::path pids = home.root() / "pids";
        writeHangingFfmpeg(home.dataDir() / "ffmpeg", pids);
        test::ChildProcess veskctl(
            {VESKCTL_PATH, "--home", home.root().string(), "previews", media.string()});
        ASSERT_TRUE(veskctl.waitForError("正在截取第1预览图：v"));
        while (pidsIn(pids).size() < 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const std::vector<pid_t> started = pidsIn(pids);
        ASSERT_EQ(::kill(veskctl.pid(), signal), 0);
        const int code = veskctl.wait();
        if (signal == SIGINT) {
            EXPECT_EQ(code, 128 + SIGINT);
            EXPECT_EQ(lines(veskctl.err()).back(), kPreviewStoppedText);
            for (pid_t pid : started)
                EXPECT_TRUE(processEnds(pid)) << pid;
        } else {
            // ffmpeg itself (its child is no child of ours: it stays, and is
            // ended here)
            EXPECT_TRUE(processEnds(started[1]));
            ::kill(started[0], SIGKILL);
        }
        EXPECT_TRUE(fs::is_empty(media / "extrafanart"));
    }
}

// A FIFO, a socket and a link to the FIFO, each named like a video, are
// never opened: the run ends, with the frames of the real clip beside them.
// A second run for the missing frames leaves the clip alone.
TEST(PreviewVeskctl, OnlyRegularFilesAreReadAndMissingSkipsWhatIsDone)
{
    ASSERT_FALSE(realFfmpeg().empty());
    test::TestHome home;
    const fs::path media = home.scratch("media");
    fs::create_directories(media / "odd");
    ASSERT_EQ(mkfifo((media / "odd" / "fifo.mp4").c_str(), 0600), 0);
    fs::create_symlink(media / "odd" / "fifo.mp4", media / "odd" / "link.mkv");
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (media / "odd" / "sock.avi").string();
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    fs::create_directories(media / "clip");
    ASSERT_TRUE(test::makeClip(media / "clip" / "clip.mp4", 2, 160, 120, 25));

    const test::ChildResult r =
        test::runChild(VESKCTL_PATH, {"--home", home.root().string(), "previews", media.string()});
    close(sock);
    EXPECT_EQ(r.code, 0) << r.err;
    const std::string last = lines(r.err).back();
    EXPECT_EQ(last.rfind("截取预览图完成：", 0), 0u) << last;
    EXPECT_EQ(namesIn(media / "clip" / "extrafanart").size(), 20u);
    EXPECT_FALSE(fs::exists(media / "odd" / "extrafanart"));
    for (const std::string &line : lines(r.err))
        EXPECT_EQ(line.find("预览图：fifo"), std::string::npos) << line;

    const test::ChildResult again = test::runChild(
        VESKCTL_PATH, {"--home", home.root().string(), "previews", "--missing", media.string()});
    EXPECT_EQ(again.code, 0) << again.err;
    EXPECT_EQ(again.err, "正在截取预览图，请耐心等待...\n" + last + "\n");
}

// A linked frame folder fails its video instead of taking the frames
// elsewhere, and the clean-up of a killed run's temporaries removes only
// regular files of exactly that name: never a folder, never through a link.
TEST(PreviewExtraction, LinkedFrameFolderFailsAndOnlyStaleFilesAreRemoved)
{
    test::TestHome home;
    prepareDataFolder();
    const fs::path media = home.scratch("media");
    const fs::path outside = home.scratch("outside");
    writeScript(home.dataDir() / "ffmpeg",
                "case \"$*\" in *-ss*) printf 'P6\\n768 432\\n255\\n'; head -c 995328 /dev/zero; "
                "exit 0;; esac\necho 'Duration: 00:00:40.00, start: 0'; exit 1\n");
    test::writeFile(media / "linked" / "linked.mp4", "x");
    fs::create_directory_symlink(outside, media / "linked" / "extrafanart");
    test::writeFile(media / "own" / "own.mp4", "x");
    const fs::path frames = media / "own" / "extrafanart";
    // No process has this number (above the kernel's largest).
    const std::string dead = ".vesk-99999999-";
    test::writeFile(frames / (dead + "1.tmp") / "keep.jpg", "a person's picture");
    test::writeFile(outside / "target.jpg", "pointed at");
    fs::create_symlink(outside / "target.jpg", frames / (dead + "2.tmp"));
    test::writeFile(frames / (dead + "3.tmp"), "half a frame");
    test::writeFile(frames / (dead + "x.tmp"), "not ours");

    Recorder shell;
    PreviewOutcome outcome;
    EXPECT_EQ(extractPreviews(media.string(), shell, {}, &outcome), 20);
    ASSERT_EQ(outcome.failures.size(), 1u);
    EXPECT_NE(outcome.failures[0].find("linked/extrafanart"), std::string::npos)
        << outcome.failures[0];
    EXPECT_EQ(namesIn(outside), std::vector<std::string>{"target.jpg"});
    EXPECT_EQ(test::readFile(outside / "target.jpg"), "pointed at");

    EXPECT_EQ(test::readFile(frames / (dead + "1.tmp") / "keep.jpg"), "a person's picture");
    EXPECT_TRUE(fs::is_symlink(frames / (dead + "2.tmp")));
    EXPECT_FALSE(fs::exists(frames / (dead + "3.tmp")));
    EXPECT_TRUE(fs::exists(frames / (dead + "x.tmp")));
    EXPECT_TRUE(fs::exists(frames / "own-20.jpg"));
}

// A stop reaches the walk too: nothing is listed, nothing taken.
TEST(PreviewExtraction, StopEndsTheWalk)
{
    test::TestHome home;
    prepareDataFolder();
    const fs::path media = home.scratch("media");
    for (int i = 0; i < 5; ++i)
        test::writeFile(media / std::to_string(i) / "v.mp4", "x");
    std::atomic<bool> stop{true};
    PreviewOptions options;
    options.ffmpeg = "/nonexistent/ffmpeg";
    options.stop = &stop;
    Recorder shell;
    PreviewOutcome outcome;
    EXPECT_EQ(extractPreviews(media.string(), shell, options, &outcome), 0);
    EXPECT_TRUE(outcome.stopped);
    EXPECT_EQ(outcome.videos, 0);
    EXPECT_EQ(shell.titles.back(), kPreviewStoppedText);
}
