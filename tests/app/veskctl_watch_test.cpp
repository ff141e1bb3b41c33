// veskctl watch end to end, as a check from outside would run it: a folder
// copied into a watched library is listed by veskctl titles within 5 s of
// the copy's end, and SIGTERM ends the watcher with status 0.

#include "support/childprocess.h"
#include "support/testhome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(VeskctlWatch, ACopiedFolderIsListedWithinFiveSecondsAndSigtermEndsIt)
{
    vesk::test::TestHome home;
    const std::string h = home.root().string();
    const fs::path media = home.scratch("media");
    vesk::test::writeFile(media / "old" / "old.mp4", "v");
    {
        vesk::test::ChildProcess add({VESKCTL_PATH, "--home", h, "library", "add", "m", media.string()});
        ASSERT_EQ(add.wait(), 0) << add.err();
        vesk::test::ChildProcess refresh({VESKCTL_PATH, "--home", h, "refresh", "m"});
        ASSERT_EQ(refresh.wait(), 0) << refresh.err();
    }
    vesk::test::ChildProcess watch({VESKCTL_PATH, "--home", h, "watch", "m"});
    ASSERT_TRUE(watch.started());
    ASSERT_TRUE(watch.waitForError("正在监视媒体库文件夹: 目录2个由 inotify 监视,0个按修改时间检查\n"))
        << watch.err();

    // A copy made elsewhere and moved in, as a file manager's would land.
    const fs::path staging = home.scratch("staging") / "NEW 1";
    vesk::test::writeFile(staging / "movie.nfo", "<movie><id>NEW-1</id></movie>");
    vesk::test::writeFile(staging / "a\tb.mkv", std::string(1 << 20, 'x'));
    fs::copy(staging, media / "NEW 1", fs::copy_options::recursive);
    const auto copied = std::chrono::steady_clock::now();

    const std::string key = (media / "NEW 1").string() + "/";
    bool listed = false;
    while (!listed && std::chrono::steady_clock::now() - copied < 5s) {
        const vesk::test::ChildResult titles =
            vesk::test::runChild(VESKCTL_PATH, {"--home", h, "titles", "m"});
        listed = titles.out.find(key + "\n") != std::string::npos;
        if (!listed)
            std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(listed) << "not listed within 5 s";
    if (listed) { // else the line never comes and the wait would not end
        EXPECT_TRUE(watch.waitForOutput("imported\tm\t" + key + "\n")) << watch.out();
    }

    ASSERT_EQ(::kill(watch.pid(), SIGTERM), 0);
    EXPECT_EQ(watch.wait(), 0) << watch.err();
}
