// Preview extraction killed (SIGKILL, our process and its ffmpeg child
// together) at any moment leaves only whole frames under frames' names, and
// what it leaves besides (our ".vesk-*.tmp")
// is never shown and is cleared by the next run.
#include "support/childprocess.h"
#include "support/diskchecks.h"
#include "support/clips.h"
#include "support/testhome.h"

#include "core/datafolder.h"
#include "core/filesave.h"
#include "core/shell.h"
#include "detail/titlefiles.h"
#include "tools/previewextractor.h"

#include <QByteArray>
#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

namespace fs = std::filesystem;
using namespace vesk;

namespace {

struct QuietShell : Shell {
    void setTitle(const std::string &) override {}
    void popup(const std::string &, const std::string &) override {}
};

// The whole JPEG a finished frame is: its end marker, and a picture that
// decodes to the preview width.
bool isWholeFrame(const fs::path &path)
{
    const std::string bytes = test::readFile(path);
    if (bytes.size() < 4 || bytes.compare(bytes.size() - 2, 2, "\xFF\xD9") != 0)
        return false;
    const QImage image = QImage::fromData(QByteArray::fromStdString(bytes), "JPEG");
    return !image.isNull() && image.width() == kPreviewWidth;
}

// The progress texts of the first frames (every frame is taken the same
// way): the kill comes a moment after one of them, while ffmpeg runs, while
// the frame is scaled or while it is written.
std::vector<std::string> frameMarks()
{
    std::vector<std::string> marks;
    for (int j = 1; j <= 4; ++j)
        marks.push_back("正在截取第" + std::to_string(j) + "预览图");
    return marks;
}

} // namespace

TEST(PreviewKill, KilledExtractionLeavesOnlyWholeFrames)
{
    test::TestHome home;
    prepareDataFolder();
    const fs::path title = home.scratch("media") / "T";
    fs::create_directories(title);
    ASSERT_TRUE(test::makeLongClip(title / "long.mp4", 22 * 60 + 10)); // a frame a minute
    const fs::path frames = title / "extrafanart";

    const std::regex frameName("long-([1-9]|1[0-9]|20)\\.jpg");
    int broken = 0, shownTemporaries = 0, temporaries = 0, whole = 0;
    const test::KillRounds rounds = test::killAtRandomMoments(
        {SAVE_LOOPER_PATH, "previews", title.string()}, 20, 300, 77, true, [&](int round) {
            std::error_code ec;
            for (const auto &e : fs::directory_iterator(frames, ec)) {
                const std::string name = e.path().filename().string();
                if (isSaveTemporary(name)) {
                    ++temporaries;
                    continue;
                }
                if (!std::regex_match(name, frameName) || !isWholeFrame(e.path())) {
                    ++broken;
                    ADD_FAILURE() << "round " << round << ": " << name;
                } else {
                    ++whole;
                }
            }
            // The detail page lists whole frames only.
            for (const std::string &p : listTitleFiles(title.string() + "/").previews)
                if (fs::path(p).filename().string().rfind(".", 0) == 0 || !isWholeFrame(p))
                    ++shownTemporaries;
        },
        frameMarks());
    std::printf("previews: %d kills of %d rounds; %d whole frames seen, %d temporaries beside "
                "them\n",
                rounds.killed, rounds.rounds, whole, temporaries);
    EXPECT_EQ(rounds.rounds, 20);
    EXPECT_EQ(broken, 0);
    EXPECT_EQ(shownTemporaries, 0);
    EXPECT_GT(whole, 0);

    // The next run clears what the killed ones left.
    QuietShell shell;
    EXPECT_EQ(extractPreviews(title.string(), shell), kPreviewFrames);
    EXPECT_EQ(test::strayTemporaries(frames), std::vector<std::string>{});
    EXPECT_EQ(listTitleFiles(title.string() + "/").previews.size(), std::size_t(kPreviewFrames));
}
