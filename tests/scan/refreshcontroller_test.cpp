/*
 * Drives RefreshController through a Qt event loop against a temporary catalogue and checks what
 * it reports through a recording Shell. Each test builds a Catalogue fixture, creates libraries,
 * starts a refresh, and then waits on a local QEventLoop. That loop quits on the finished signal
 * or after a ten-second timer. The first test also checks that a second start during a run is
 * refused with a popup, and that finished fires while isRunning is still true. The second test
 * checks how an unreachable library folder is reported.
 */
#include "support/states.h"
#include "core/datafolder.h"
#include "scan/refreshcontroller.h"
#include "storage/catalogueschema.h"
#include "support/coreapp.h"
#include "support/testhome.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include <mutex>

using namespace vesk;

namespace {

// Collects every title and popup text the controller sends to the shell, in arrival order; the
// mutex guards both vectors against concurrent calls.
struct RecordingShell : Shell {
    std::mutex mutex;
    std::vector<std::string> titles, popups;
    void setTitle(const std::string &text) override
    {
        std::lock_guard lock(mutex);
        titles.push_back(text);
    }
    void popup(const std::string &message, const std::string &title) override
    {
        std::lock_guard lock(mutex);
        // Stored as title/message so a single string comparison covers both parts of each popup.
        popups.push_back(title + "/" + message);
    }
};

// A temporary home with its data folder and an open catalogue.
struct Catalogue {
    test::TestHome home;
    CatalogueDb db;
    LibraryCatalogue libs{db};
    Catalogue()
    {
        // The core application is set up first, then the data folder and catalogue; data_list must
        // exist before any library can be created.
        test::coreApp();
        prepareDataFolder();
        EXPECT_TRUE(db.open(cataloguePath()));
        libs.ensureDataList();
    }
};

} // namespace

TEST(RefreshController, OneAtATimeAndTheEndComesBackToTheUiThread)
{
    Catalogue f;
    auto &[home, db, libs] = f;
    const auto media = home.scratch("m");
    // Fifty title folders, each holding one empty video file, so the finished refresh should count
    // exactly 50 titles.
    for (int i = 0; i < 50; ++i)
        test::writeFile(media / ("T" + std::to_string(i)) / "v.mp4", "");
    ASSERT_EQ(libs.createLibrary({"m", {media.string()}, 0, 0, 0}), "");
    ASSERT_EQ(libs.createLibrary({"empty", {}, 0, 0, 0}), "");

    test::States state;
    RecordingShell shell;
    RefreshController controller(db, state.refresh, shell);
    int ends = 0;
    bool runningAtEnd = false;
    QEventLoop loop;
    QObject::connect(&controller, &RefreshController::finished, [&](RefreshMode, const RefreshOutcome &) {
        ++ends;
        runningAtEnd = controller.isRunning();
        loop.quit();
    });

    RefreshOptions options;
    options.library = "m";
    ASSERT_TRUE(controller.start(RefreshMode::AddNew, options));
    // Both refused calls, this one and refuseWhileRunning below, push the same popup, which is why
    // two identical popups are expected.
    EXPECT_FALSE(controller.start(RefreshMode::AddNew, options));
    EXPECT_TRUE(controller.refuseWhileRunning());
    // Fallback so that a finished signal that never arrives fails the test instead of hanging it.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(runningAtEnd) << "the wall reloads before the flag clears";
    EXPECT_FALSE(controller.isRunning());
    EXPECT_EQ(libs.titleCount("m"), 50);
    EXPECT_EQ(shell.popups, (std::vector<std::string>{"失败/当前正在刷新目录,请稍后再试...",
                                                      "失败/当前正在刷新目录,请稍后再试..."}));
    EXPECT_EQ(shell.titles.front(), "正在新增刷新当前媒体库,请等待...");
    // rfind at position 0 checks that the final title starts with the 50/50 count text.
    EXPECT_EQ(shell.titles.back().rfind("添加50/50部影片,", 0), 0u);

    // a library without folders says so and clears the title
    options.library = "empty";
    // An empty library still ends with finished, so the same loop returns after the popup.
    ASSERT_TRUE(controller.start(RefreshMode::AddNew, options));
    loop.exec();
    EXPECT_EQ(shell.popups.back(), "失败/媒体库内未添加文件夹");
    EXPECT_EQ(shell.titles.back(), "");
    EXPECT_FALSE(controller.isRunning());
}

TEST(RefreshController, SkippedFolderEndsWithAPopupPerFolder)
{
    Catalogue f;
    auto &[home, db, libs] = f;
    const auto media = home.scratch("m");
    const std::string gone = (home.root() / "unplugged").string();
    test::writeFile(media / "T" / "v.mp4", "");
    // The missing folder is listed before the real one, so the refresh meets it first and still
    // adds the single title.
    ASSERT_EQ(libs.createLibrary({"m", {gone, media.string()}, 0, 0, 0}), "");

    test::States state;
    RecordingShell shell;
    RefreshController controller(db, state.refresh, shell);
    QEventLoop loop;
    QObject::connect(&controller, &RefreshController::finished, &loop, &QEventLoop::quit);
    RefreshOptions options;
    options.library = "m";
    options.pruneMissing = true;
    ASSERT_TRUE(controller.start(RefreshMode::AddNew, options));
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(shell.popups, std::vector<std::string>{"失败/目录不可用,已跳过:" + gone});
    const std::string &last = shell.titles.back();
    EXPECT_EQ(last.rfind("添加1/1部影片,", 0), 0u) << last;
    // The skipped-folder count is appended after the add count in the same final title.
    EXPECT_NE(last.find("，跳过不可用目录1个"), std::string::npos) << last;
}
