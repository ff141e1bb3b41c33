// Positions per file and resuming, with a real mpv handle (null outputs)
// playing the shared 3725-second clip (and two short parts of one title),
// over a real catalogue.
#include "player/playcontroller.h"

#include "browse/continuewatching.h"
#include "core/datafolder.h"
#include "core/shell.h"
#include "storage/cataloguedb.h"
#include "storage/catalogueschema.h"
#include "storage/titlepositions.h"
#include "support/clips.h"
#include "support/coreapp.h"
#include "support/testhome.h"
#include "support/waitfor.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vesk;
namespace fs = std::filesystem;

namespace
{

struct Popups : Shell {
    std::vector<std::string> shown;
    void setTitle(const std::string &) override {}
    void popup(const std::string &message, const std::string &title) override
    {
        shown.push_back(title + "/" + message);
    }
};

struct View : PlayView {
    bool resume = true;
    bool externalPlayerChecked() const override { return false; }
    std::string externalPlayerPath() const override { return {}; }
    int volumeSetting() const override { return 0; }
    bool resumeEnabled() const override { return resume; }
    void markTileWatched(PlayWall, int) override {}
    void showListPlayMenu(const std::vector<std::string> &) override {}
    void playerCreated(MpvPlayer &) override {}
    void enterPlayer(const MediaReport &) override {}
    void leavePlayer(MainPage) override {}
};

class ResumeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::coreApp();
        prepareDataFolder();
        ASSERT_TRUE(db.open(cataloguePath()));
        LibraryCatalogue libs(db);
        libs.ensureDataList();
        ASSERT_EQ(libs.createLibrary({"m", {title.parent_path().string()}, 0, 0, 0}), "");
        browse.library = "m";
        fs::create_symlink(test::sharedClips().longClip, file);
        db.run("insert into local_m (only_code) values (?)", {key});
        // the writes every few seconds come at once, and every look is one
        controller.setPositionSampling(1000000, 1000000);
    }
    void TearDown() override { controller.closePlayer(); }

    std::optional<FilePosition> stored() { return filePosition(db, "m", key, file.string()); }

    // Opens the file and waits until mpv has it loaded.
    void open()
    {
        controller.openInPlayer(file.string(), false);
        ASSERT_TRUE(test::waitFor([&] { return controller.player().isLoaded(); }));
    }
    void seekTo(double seconds)
    {
        MpvPlayer &p = controller.player();
        p.setPosition(seconds);
        ASSERT_TRUE(test::waitFor([&] { return std::abs(p.position() - seconds) < 1; }));
    }

    test::TestHome home;
    fs::path title = home.scratch("lib/long one");
    fs::path file = title / "long.mp4";
    std::string key = title.string() + "/";
    CatalogueDb db;
    Popups shell;
    View view;
    PlaybackState playback;
    BrowseState browse;
    DetailState detail;
    WindowState window;
    PlayController controller{db, shell, view, playback, browse, detail, window, {"null", "null"}};
};

} // namespace

TEST_F(ResumeTest, PositionWrittenWhilePlayingOnPauseAndOnClose)
{
    open();
    seekTo(600);
    EXPECT_FALSE(stored()); // nothing yet: the writes are far apart

    // while playing: every look is a write
    controller.setPositionSampling(20, 1);
    ASSERT_TRUE(test::waitFor([&] { return stored().has_value(); }));
    EXPECT_NEAR(stored()->position, 600, 5);
    EXPECT_EQ(stored()->duration, 3725);

    // on pause, whoever pauses
    controller.setPositionSampling(1000000, 1000000);
    seekTo(900);
    controller.player().pause();
    ASSERT_TRUE(test::waitFor([&] { return stored() && std::abs(stored()->position - 900) < 2; }));

    // on close, with state_进度 as before
    seekTo(1234.5);
    controller.closePlayer();
    ASSERT_TRUE(stored());
    EXPECT_NEAR(stored()->position, 1234.5, 0.5);
    Statement st = db.prepare("select state_进度 from local_m where only_code = ?");
    st.bind(1, key);
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.columnText(0), "1234");
}

TEST_F(ResumeTest, StartsFiveSecondsBeforeTheStoredPositionWithAPopup)
{
    ASSERT_EQ(storeFilePosition(db, "m", key, file.string(), 600, 3725), PositionWrite::Stored);
    open();
    EXPECT_TRUE(test::waitFor([&] { return std::abs(controller.player().position() - 595) < 1; }));
    EXPECT_EQ(shell.shown, std::vector<std::string>{"完成/从 00:09:55 继续播放"});
    // the position is not overwritten while the file opens, and 从头播放 goes to 00:00
    EXPECT_NEAR(stored()->position, 600, 0.01);
    controller.restartFromBeginning();
    ASSERT_TRUE(test::waitFor([&] { return controller.player().position() < 5; }));
}

TEST_F(ResumeTest, NoResumeWhenTheSettingIsOffOrThePositionDoesNotCount)
{
    for (double position : {600.0, 20.0}) {
        SCOPED_TRACE(position);
        view.resume = position != 600; // off for the one that would count
        ASSERT_EQ(storeFilePosition(db, "m", key, file.string(), position, 3725),
                  PositionWrite::Stored);
        open();
        EXPECT_LT(controller.player().position(), 5);
        EXPECT_TRUE(shell.shown.empty());
        controller.closePlayer();
    }
}

TEST_F(ResumeTest, PlayedIntoTheLastFivePercentClearsThePosition)
{
    ASSERT_EQ(storeFilePosition(db, "m", key, file.string(), 600, 3725), PositionWrite::Stored);
    open();
    // looked at often, written seldom: the end is caught by the look
    controller.setPositionSampling(20, 1000000);
    seekTo(3600);
    ASSERT_TRUE(test::waitFor([&] { return !stored().has_value(); }));
    controller.closePlayer(); // closing there leaves it cleared
    EXPECT_FALSE(stored());
}

TEST_F(ResumeTest, APartThatEndsGivesWayToTheNextAndTheLastStartsAgain)
{
    const fs::path folder = home.scratch("lib/two parts");
    const std::string titleKey = folder.string() + "/";
    db.run("insert into local_m (only_code) values (?)", {titleKey});
    // named so that byte order would put the second first
    const std::string first = titleKey + "CD2.mp4", second = titleKey + "CD10.mp4";
    ASSERT_TRUE(test::makeClip(first, 1.5));
    ASSERT_TRUE(test::makeClip(second, 1.5));
    // where the first part was left before: gone once it is played to its end
    ASSERT_EQ(storeFilePosition(db, "m", titleKey, first, 1, 1.5), PositionWrite::Stored);

    controller.openInPlayer(first, true);
    const int64_t startTick = playback.player.startTick;
    ASSERT_TRUE(test::waitFor([&] { return playback.playingPath == second; }));
    EXPECT_TRUE(playback.player.active);
    EXPECT_TRUE(playback.fromDetail);
    EXPECT_EQ(playback.player.startTick, startTick); // the player stayed open
    EXPECT_FALSE(filePosition(db, "m", titleKey, first));
    // the part now playing is the one the continue-watching view shows
    ASSERT_TRUE(test::waitFor([&] { return filePosition(db, "m", titleKey, second).has_value(); }));
    const std::vector<InProgressTitle> inProgress = inProgressTitles(db, "m");
    ASSERT_EQ(inProgress.size(), 1u);
    EXPECT_EQ(inProgress[0].key, titleKey);
    EXPECT_EQ(inProgress[0].file, second);

    // the last part starts again by itself, as a single file does
    MpvPlayer &p = controller.player();
    ASSERT_TRUE(test::waitFor([&] { return p.position() > 1.0; }));
    ASSERT_TRUE(test::waitFor([&] { return p.isLoaded() && p.position() < 0.5; }));
    EXPECT_EQ(playback.playingPath, second);
    EXPECT_EQ(p.playState(), PlayState::Playing);
    EXPECT_TRUE(shell.shown.empty());
    controller.closePlayer();
    EXPECT_FALSE(playback.player.active);
}
