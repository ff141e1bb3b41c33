// The play controller over a real catalogue, real title folders with clips
// made by ffmpeg, a real mpv handle with null outputs and a real script
// standing in for the external player.
#include "player/playcontroller.h"

#include "core/datafolder.h"
#include "core/shell.h"
#include "scan/folderwalker.h"
#include "storage/cataloguedb.h"
#include "storage/catalogueschema.h"
#include "support/clips.h"
#include "support/coreapp.h"
#include "support/testhome.h"
#include "support/waitfor.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <tuple>

using namespace vesk;
namespace fs = std::filesystem;

namespace
{

// Records every popup as "title/message" so tests can compare whole popups as strings.
struct RecordingShell : Shell {
    std::vector<std::string> popups;
    void setTitle(const std::string &) override {}
    void popup(const std::string &message, const std::string &title) override
    {
        popups.push_back(title + "/" + message);
    }
};

// The windows' side, as far as the controller speaks to it.
struct RecordingView : PlayView {
    // Answers for whether the external-player setting is on; tests flip it between plays.
    bool checked = false;
    std::string playerPath;
    std::vector<std::pair<PlayWall, int>> marked;
    std::vector<std::string> menu;
    int created = 0;
    int entered = 0;
    MediaReport lastReport;
    std::vector<MainPage> left;

    bool externalPlayerChecked() const override { return checked; }
    std::string externalPlayerPath() const override { return playerPath; }
    // The controller applies this setting to the player; the first test reads back 30.
    int volumeSetting() const override { return 30; }
    void markTileWatched(PlayWall wall, int index) override { marked.emplace_back(wall, index); }
    void showListPlayMenu(const std::vector<std::string> &entries) override { menu = entries; }
    void playerCreated(MpvPlayer &) override { ++created; }
    void enterPlayer(const MediaReport &report) override
    {
        ++entered;
        lastReport = report;
    }
    void leavePlayer(MainPage page) override { left.push_back(page); }
};

class PlayControllerTest : public ::testing::Test
{
protected:
    // Creates library m rooted at root and adds four titles, each a row keyed by its folder path
    // with a trailing slash. Three folders get copies of the clip; empty gets none.
    void SetUp() override
    {
        test::coreApp();
        prepareDataFolder();
        ASSERT_TRUE(db.open(cataloguePath()));
        LibraryCatalogue libs(db);
        libs.ensureDataList();
        ASSERT_EQ(libs.createLibrary({"m", {root.string()}, 0, 0, 0}), "");
        browse.library = "m";

        fs::copy_file(source, one / "clip.mp4");
        fs::copy_file(source, two / "a.mp4");
        fs::copy_file(source, two / "b.mp4");
        fs::copy_file(source, blanks / "a film with blanks.mp4");
        for (const fs::path &title : {one, two, blanks, empty})
            db.run("insert into local_m (only_code) values (?)", {key(title)});
        // The controller reads time from now, in milliseconds, which the tests advance by hand.
        controller.setClock([this] { return now; });
    }

    static std::string key(const fs::path &folder) { return folder.string() + "/"; }

    // The title's files in the order the folder lists them.
    static std::vector<std::string> filesOf(const fs::path &folder)
    {
        std::vector<std::string> files;
        // Lists the folder's files with the video extensions, in the folder's order; false is
        // passed as walkFolder's last flag, whose meaning the tests do not rely on.
        walkFolder(key(folder), kVideoExtensionText, false, files);
        return files;
    }

    std::string column(const fs::path &title, const std::string &name)
    {
        Statement st = db.prepare("select " + name + " from local_m where only_code = ?");
        st.bind(1, key(title));
        // "<no row>" tells a missing row apart from an empty column.
        return st.step() ? st.columnText(0) : "<no row>";
    }

    // A script that writes its argument count, arguments and working folder.
    fs::path recordingPlayer()
    {
        const fs::path script = home.scratch("player dir") / "record args.sh";
        // The output is written to a .tmp file and then renamed, so recorded() never reads it
        // half-written. $# shows whether a path with blanks arrived as one argument, and pwd shows
        // the working folder.
        test::writeFile(script, "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; "
                                "pwd; } > \"$0.out.tmp\" && mv \"$0.out.tmp\" \"$0.out\"\n");
        // Makes the script executable by its owner.
        fs::permissions(script, fs::perms::owner_all);
        return script;
    }
    std::string recorded(const fs::path &script)
    {
        const fs::path out = script.string() + ".out";
        // The output is removed after reading, so the next call waits for the next run.
        if (!test::waitFor([&] { return fs::exists(out); }))
            return "<nothing>";
        std::string text = test::readFile(out);
        fs::remove(out);
        return text;
    }

    // Every test copies the one shared clip into its title folders.
    fs::path source = test::sharedClips().clip;
    test::TestHome home;
    fs::path root = home.scratch("lib");
    fs::path one = home.scratch("lib/one");
    fs::path two = home.scratch("lib/two parts");
    fs::path blanks = home.scratch("lib/with blanks");
    fs::path empty = home.scratch("lib/empty");
    CatalogueDb db;
    RecordingShell shell;
    RecordingView view;
    PlaybackState playback;
    BrowseState browse;
    DetailState detail;
    WindowState window;
    // Milliseconds; the close test adds 90999 to it.
    int64_t now = 1000000;
    // Null outputs for the embedded mpv handle the controller creates.
    PlayController controller{db,     shell,  view,   playback,
                              browse, detail, window, {"null", "null"}};
};

} // namespace

TEST_F(PlayControllerTest, TwoFilesOfferTheListMenuWhileHeaderButtonsPlayTheFirst)
{
    const std::vector<std::string> files = filesOf(two);
    ASSERT_EQ(files.size(), 2u);
    // Two files: a list menu is shown instead of playing, while the tile is marked and the row set
    // to watched at once.
    controller.playTile(key(two), PlayWall::Search, 3, false);
    ASSERT_EQ(view.menu.size(), 2u);
    // Each entry is the file name padded with 47 blanks, then "|" and the full path;
    // listPlayEntryPath recovers the path.
    EXPECT_EQ(view.menu[0], fileNameOf(files[0], false) + std::string(47, ' ') + "|" + files[0]);
    EXPECT_EQ(listPlayEntryPath(view.menu[1]), files[1]);
    EXPECT_EQ(view.marked, (std::vector<std::pair<PlayWall, int>>{{PlayWall::Search, 3}}));
    // watched before anything opens
    EXPECT_EQ(column(two, "state_已看"), "真");
    EXPECT_FALSE(column(two, "state_观看").empty());
    EXPECT_EQ(view.entered, 0);

    controller.listChoice(view.menu[1]);
    EXPECT_EQ(playback.playingPath, files[1]);

    browse.viewList = {key(two), key(one)};
    browse.searchMode = true; // the header buttons still use the library view
    // playAll plays the first file of the library view's first title, so tile 0 of the Library
    // wall is marked even though search mode is on.
    controller.playAll(false);
    EXPECT_EQ(playback.playingPath, files[0]);
    EXPECT_EQ(view.marked.back(), std::make_pair(PlayWall::Library, 0));
    EXPECT_EQ(view.created, 1); // one handle for the whole run
    EXPECT_EQ(view.entered, 2);
    EXPECT_EQ(view.lastReport.lines.front(), "文件路径: " + files[0]);
    EXPECT_EQ(controller.player().volume(), 30);
}

TEST_F(PlayControllerTest, CloseRecordsSecondsOpenAndTheTruncatedPositionThenReturns)
{
    window.returnPage = MainPage::Statistics;
    controller.playTile(key(one), PlayWall::Library, 0, false);
    ASSERT_TRUE(playback.player.active);
    MpvPlayer &player = controller.player();
    ASSERT_TRUE(test::waitFor([&] { return player.playState() == PlayState::Playing; }));
    player.pause();
    player.setPosition(1.8);
    ASSERT_TRUE(test::waitFor([&] { return std::abs(player.position() - 1.8) < 0.05; }));

    // 90.999 s open is stored as 90 whole seconds, and the 1.8 s position as 1: both are
    // truncated.
    now += 90 * 1000 + 999; // open for 90.999 s, paused or not
    controller.closePlayer();
    EXPECT_EQ(column(one, "state_时长"), "90");
    EXPECT_EQ(column(one, "state_进度"), "1");
    // A return page of Statistics still leads back to the cover wall.
    EXPECT_EQ(view.left, std::vector<MainPage>{MainPage::Covers}); // statistics gives the wall
    EXPECT_FALSE(playback.player.active);
    EXPECT_TRUE(playback.playingPath.empty());
    EXPECT_EQ(player.playState(), PlayState::Stopped);
    controller.closePlayer(); // nothing more when nothing plays
    EXPECT_EQ(view.left.size(), 1u);

    // From the detail page, closing goes back there; the handle is reused.
    detail.partsList = {(one / "clip.mp4").string()};
    // menuTarget is the tile index that a play from the detail page marks.
    browse.menuTarget = 5;
    controller.detailPlay(DetailPlayKind::Embedded);
    EXPECT_EQ(view.marked.back(), std::make_pair(PlayWall::Library, 5));
    EXPECT_TRUE(playback.fromDetail);
    controller.closePlayer();
    EXPECT_EQ(view.left.back(), MainPage::Detail);
    EXPECT_EQ(view.created, 1);

    // Only a play started from the detail page goes back to Detail; every other return goes to the
    // cover wall.
    for (auto [fromDetail, back, page] :
         {std::tuple{false, MainPage::Covers, MainPage::Covers},
          std::tuple{false, MainPage::Statistics, MainPage::Covers},
          std::tuple{true, MainPage::Statistics, MainPage::Detail}})
        EXPECT_EQ(pageAfterPlayer(fromDetail, back), page);
}

TEST_F(PlayControllerTest, RandomPlayOnOneEntryPlaysThatEntry)
{
    browse.viewList = {key(two)};
    std::set<std::string> played;
    for (int i = 0; i < 5; ++i) {
        controller.playRandom(false);
        played.insert(playback.playingPath);
        EXPECT_EQ(view.marked.back(), std::make_pair(PlayWall::Library, 0));
    }
    EXPECT_EQ(played, std::set<std::string>{filesOf(two).front()});
    browse.viewList.clear();
    controller.playRandom(false); // nothing to draw from
    EXPECT_EQ(view.marked.size(), 5u);
}

TEST_F(PlayControllerTest, ExternalPlayerGetsThePathWithBlanksAsOneArgument)
{
    const fs::path script = recordingPlayer();
    view.playerPath = script.string();
    const std::string file = (blanks / "a film with blanks.mp4").string();
    // Expects an argument count of 1, then the file path, then the working folder, which is the
    // script's own folder.
    const std::string expected = "1\n" + file + "\n" + script.parent_path().string() + "\n";

    view.checked = true; // every play goes outside; the tile play says so
    // Only a play from a tile pops up a success message.
    controller.playTile(key(blanks), PlayWall::Library, 2, false);
    EXPECT_EQ(recorded(script), expected);
    EXPECT_EQ(shell.popups, std::vector<std::string>{"完成/打开视频成功"});

    detail.partsList = {file};
    controller.detailPlay(DetailPlayKind::Embedded); // no popup from the detail page
    EXPECT_EQ(recorded(script), expected);
    controller.partPlay(0);
    EXPECT_EQ(recorded(script), expected);
    EXPECT_EQ(shell.popups.size(), 1u);

    view.checked = false; // a right click sends this one play outside
    // The last argument of true sends this one play to the external player, and the embedded
    // player is never entered.
    controller.playTile(key(blanks), PlayWall::Library, 2, true);
    EXPECT_EQ(recorded(script), expected);
    EXPECT_EQ(view.entered, 0);

    // the folder node hands over the whole folder
    controller.folderPlay(blanks.string());
    // For a folder play, the folder itself is the single argument.
    EXPECT_EQ(recorded(script), "1\n" + blanks.string() + "\n" + script.parent_path().string() + "\n");
    // A player path that does not exist produces a popup asking for a correct path to be set.
    view.playerPath = (home.root() / "no player").string();
    controller.folderPlay(blanks.string());
    EXPECT_EQ(shell.popups.back(), "完成/请现在设置里添加正确的本地播放器路径");
}

TEST_F(PlayControllerTest, AnOutsidePlayerThatCannotStartSaysSoAndMarksNothing)
{
    const fs::path player = home.scratch("player dir") / "not executable";
    test::writeFile(player, "#!/bin/sh\n");
    // Read and write only, no execute bit, so starting it fails. Each of the three attempts pops
    // up a failure, and nothing is marked or watched.
    fs::permissions(player, fs::perms::owner_read | fs::perms::owner_write);
    view.playerPath = player.string();
    view.checked = true;
    controller.playTile(key(one), PlayWall::Library, 0, false);
    detail.partsList = filesOf(one);
    controller.detailPlay(DetailPlayKind::Embedded);
    controller.partPlay(0);
    EXPECT_TRUE(view.marked.empty());
    EXPECT_EQ(column(one, "state_已看"), "");
    EXPECT_EQ(shell.popups, std::vector<std::string>(3, "失败/未能启动本地播放器"));

    // once it starts, the title is watched
    const fs::path script = recordingPlayer();
    view.playerPath = script.string();
    // With a working player, the same tile play marks tile 0 and sets the title to watched.
    controller.playTile(key(one), PlayWall::Library, 0, false);
    EXPECT_NE(recorded(script), "<nothing>");
    EXPECT_EQ(view.marked, (std::vector<std::pair<PlayWall, int>>{{PlayWall::Library, 0}}));
    EXPECT_EQ(column(one, "state_已看"), "真");
    EXPECT_EQ(shell.popups.back(), "完成/打开视频成功");
}

TEST_F(PlayControllerTest, SilentAndReportedRefusals)
{
    // A title with no video does nothing: no mark, no watched value, no popup.
    controller.playTile(key(empty), PlayWall::Library, 1, false); // no video: nothing at all
    EXPECT_TRUE(view.marked.empty());
    EXPECT_EQ(column(empty, "state_已看"), "");
    EXPECT_TRUE(shell.popups.empty());

    // With an empty parts list, the detail play reports that no video file was found.
    controller.detailPlay(DetailPlayKind::Embedded);
    EXPECT_EQ(shell.popups, std::vector<std::string>{"失败/未找到视频文件"});
    controller.partPlay(3); // no such part
    EXPECT_TRUE(view.marked.empty());

    // a file mpv cannot open closes the player with a message
    const fs::path notVideo = one / "notes.mkv";
    test::writeFile(notVideo, "plain text\n");
    // The file is a text file with a video extension, so mpv fails to open it. The controller then
    // leaves the player page, shows a popup and clears the active flag.
    controller.openInPlayer(notVideo.string(), false);
    ASSERT_TRUE(test::waitFor([&] { return !view.left.empty(); }));
    EXPECT_EQ(shell.popups.back(), "失败/无法播放此视频");
    EXPECT_FALSE(playback.player.active);
}
