// Preview frames that cannot be written because their folder is read-only:
// the user is told, once per video, and the command fails. Read-only is a
// read-only tmpfs, which binds root as well.
#include "support/clips.h"
#include "support/faultsupport.h"
#include "support/testhome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace vesk::test;
namespace fs = std::filesystem;

namespace {

// Keeps only the stderr lines that start with the failure prefix, in the order they were written;
// rfind at position 0 is a starts-with test.
std::vector<std::string> failureLines(const std::string &err)
{
    std::vector<std::string> out;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("失败: ", 0) == 0)
            out.push_back(line);
    return out;
}

} // namespace

TEST(ReadOnly, PreviewFramesThatCannotBeWrittenFailOncePerVideo)
{
    constexpr const char *kNoRights = "失败: 没有写入权限,无法保存: ";
    // Each pass builds its own home: either the whole media folder on one tmpfs, or a separate
    // tmpfs on each title's extrafanart folder.
    for (const bool wholeFolder : {true, false}) {
        SCOPED_TRACE(wholeFolder ? "read-only folder" : "read-only extrafanart");
        TestHome home;
        const fs::path media = home.scratch("media");
        std::vector<std::unique_ptr<TmpfsMount>> disks;
        if (wholeFolder)
            disks.push_back(std::make_unique<TmpfsMount>(media, 8 << 20));
        for (const char *title : {"a", "b"}) {
            fs::create_directories(media / title);
            ASSERT_TRUE(makeClip(media / title / (std::string(title) + ".mp4"), 1, 160, 120, 25));
            if (!wholeFolder) {
                fs::create_directories(media / title / "extrafanart");
                disks.push_back(std::make_unique<TmpfsMount>(media / title / "extrafanart", 1 << 20));
            }
        }
        // The first mount stands for all of them, so a machine without tmpfs mounts skips the
        // whole test, not just this pass.
        if (!disks.front()->mounted())
            GTEST_SKIP() << disks.front()->why();
        // an earlier frame stays as it was
        const fs::path old = media / "a" / "extrafanart" / "a-1.jpg";
        // This must be written before the remount below, while the disk still accepts writes.
        if (!wholeFolder)
            writeFile(old, "an earlier frame");
        for (auto &disk : disks)
            ASSERT_TRUE(disk->remountReadOnly());

        const ChildResult r = runChild(VESKCTL_PATH, {"previews", media.string()},
                                       {{"VESK_HOME", home.root().string()}});
        EXPECT_EQ(r.code, 1) << r.err;
        EXPECT_EQ(r.err.find("截取预览图完成"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("\n截取预览图失败："), std::string::npos) << r.err;
        // the folder that could not be made, or the first frame of each video
        const std::string what = wholeFolder ? "/extrafanart" : "/extrafanart/";
        std::vector<std::string> expected;
        for (const char *title : {"a", "b"}) {
            std::string line = kNoRights + (media / title).string() + what;
            if (!wholeFolder)
                line += std::string(title) + "-1.jpg";
            expected.push_back(line);
        }
        std::vector<std::string> got = failureLines(r.err);
        // The videos may report in either order, and the expected lines are already in sorted
        // order, a before b.
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, expected) << r.err;
        if (!wholeFolder) {
            EXPECT_EQ(readFile(old), "an earlier frame");
        }
        // A failed write must not leave half-written temporary files behind.
        EXPECT_EQ(strayTemporaries(media), std::vector<std::string>{});
    }
}
