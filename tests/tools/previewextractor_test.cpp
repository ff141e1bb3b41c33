// Preview frames with the real ffmpeg on clips made at test time.
#include "core/datafolder.h"
#include "support/clips.h"
#include "support/testhome.h"
#include "platform/commandrunner.h"
#include "tools/previewcontroller.h"
#include "tools/previewextractor.h"

#include <QImageReader>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <regex>
#include <sys/stat.h>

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
        {"broken.mp4: Invalid data found when processing input", 0},
        {"", 0},
    };
    for (const auto &d : durations)
        EXPECT_EQ(durationMinutes(d.output), d.minutes) << d.output;
    EXPECT_EQ(42 / 21, 2); // the step of the 00:42 example: frames at 00:02 .. 00:40

    EXPECT_EQ(previewFramePath("/v/t/movie.part1.mp4", 3), "/v/t/extrafanart/movie.part1-3.jpg");
    EXPECT_EQ(previewFramePath("/v/t/m.mkv", 20), "/v/t/extrafanart/m-20.jpg");
}

// A short 1080p clip and a file ffmpeg cannot read, side by side.
TEST(PreviewExtraction, TwentyScaledFramesAndNothingFromAnUnreadableFile)
{
    ASSERT_FALSE(realFfmpeg().empty());
    test::TestHome home;
    prepareDataFolder();
    const fs::path media = home.scratch("media");
    // 62 seconds: shorter than 21 minutes, so every frame is at 00:00:10..59.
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
    for (const std::string &name : expected)
        EXPECT_EQ(pictureSize(frames / name), QSize(768, 432)) << name;

    ASSERT_FALSE(shell.titles.empty());
    EXPECT_EQ(shell.titles.front(), "正在截取预览图，请耐心等待...");
    EXPECT_EQ(shell.titles.back(), "截取预览图完成：broken"); // the last video of the walk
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
    ASSERT_EQ(calls.size(), 21u);
    const std::string video = (media / "long.mp4").string();
    EXPECT_EQ(calls[0], home.dataDir().string() + "|-i " + video);
    for (int j = 1; j <= 20; ++j) {
        const std::regex frame(home.dataDir().string() + "\\|-ss 00:" + (j < 10 ? "0" : "") +
                               std::to_string(j) + ":[1-5][0-9] -i " + video +
                               " -f image2 -y -vframes 1 .*/extrafanart/\\.vesk-frame-.*\\.jpg");
        EXPECT_TRUE(std::regex_match(calls[j], frame)) << calls[j];
    }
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
              (std::vector<std::string>{"正在截取预览图，请耐心等待...", "截取预览图完成：v"}));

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
    EXPECT_EQ(shell.titles.back(), "截取预览图完成：v");
}
