// A full disk while VESK writes: cache pictures during a refresh, the
// settings file, an .nfo from the editor, preview frames. Each case runs a
// real child process (veskctl, the settings helper) under the disk-full shim,
// and again on a small tmpfs that really fills up where mounting is allowed.
// Every case shows the same: the old file is whole, no temporary is left,
// the catalogue passes its integrity check, the user is told why, and the
// command fails.
#include "core/datafolder.h"
#include "support/clips.h"
#include "support/faultsupport.h"
#include "support/testhome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace vesk;
using namespace vesk::test;
namespace fs = std::filesystem;

namespace {

// The prefix of the message for a file that cannot be saved; the checks expect the failing path
// right after it.
constexpr const char *kDiskFull = "磁盘空间不足,无法保存: ";

// Writes an empty video, an .nfo with the code as title and id, and two pictures, so a refresh has
// a fanart and a poster to cache for the title.
void writeTitle(const fs::path &folder, const std::string &code)
{
    writeFile(folder / (code + ".mp4"), "");
    writeFile(folder / (code + ".nfo"),
              "<movie>\n  <title>" + code + " 片名</title>\n  <id>" + code +
                  "</id>\n  <genre>剧情</genre>\n</movie>\n");
    writePicture(folder / "fanart.jpg", 900, 500);
    writePicture(folder / "poster.jpg", 500, 700);
}

// A data folder with the library L over two titles, not yet refreshed.
struct Library {
    TestHome home;
    fs::path media;
    std::vector<std::string> keys;

    // Without a media root the media go to a scratch folder under the home. Keys are the title
    // folders with a trailing slash, the form used to look titles up in the listing and in show.
    explicit Library(const fs::path &mediaRoot = {})
    {
        media = mediaRoot.empty() ? home.scratch("media") : mediaRoot;
        for (const char *code : {"ABC-001", "XYZ-002"}) {
            writeTitle(media / code, code);
            keys.push_back((media / code).string() + "/");
        }
        EXPECT_EQ(ctl({"init"}).code, 0);
        EXPECT_EQ(ctl({"library", "add", "L", media.string()}).code, 0);
    }

    // Prepends --home and also sets VESK_HOME, so the child is pointed at this test's home both by
    // flag and by environment.
    ChildResult ctl(std::vector<std::string> args, EnvList env = {}) const
    {
        args.insert(args.begin(), {"--home", home.root().string()});
        env.emplace_back("VESK_HOME", home.root().string());
        return runChild(VESKCTL_PATH, args, env);
    }
    fs::path data() const { return home.dataDir(); }
    fs::path db() const { return data() / "VESK.db"; }
    std::string titles() const { return ctl({"titles", "L"}).out; }
    std::string show(const std::string &key) const { return ctl({"show", "L", key}).out; }
    fs::path nfo() const { return media / "ABC-001" / "ABC-001.nfo"; }
};

// Every title in the catalogue has both its cache pictures: none was marked
// done without them.
void expectTitlesHavePictures(const Library &lib)
{
    const std::string listed = lib.titles();
    // Each title's cache pictures are expected at fanart/<bucket>/<code>.jpg and
    // poster/<bucket>/<code>.jpg, with the bucket given per title.
    for (const auto &[key, code, bucket] :
         {std::tuple{lib.keys[0], "ABC-001", "A"}, std::tuple{lib.keys[1], "XYZ-002", "X"}}) {
        // Titles missing from the listing are skipped; a failed refresh may leave them out, and
        // only listed titles must have their pictures.
        if (listed.find(key) == std::string::npos)
            continue;
        EXPECT_TRUE(fs::exists(lib.data() / "fanart" / bucket / (std::string(code) + ".jpg")))
            << code;
        EXPECT_TRUE(fs::exists(lib.data() / "poster" / bucket / (std::string(code) + ".jpg")))
            << code;
    }
}

// After the disk has room again a plain refresh brings in every title.
void expectLaterRefreshCompletes(const Library &lib)
{
    const ChildResult again = lib.ctl({"refresh", "L"});
    EXPECT_EQ(again.code, 0) << again.err;
    // The length must equal both keys plus two characters, one line ending per key, so the listing
    // holds exactly the two titles.
    EXPECT_EQ(lib.titles().size(), lib.keys[0].size() + lib.keys[1].size() + 2);
    expectTitlesHavePictures(lib);
}

} // namespace

TEST(DiskFull, RefreshThatCannotWriteCachePicturesFailsAndLeavesTitlesForLater)
{
    // under is the path below the data folder where writes fail. bytes is how much gets written
    // before the failure, with 0 meaning nothing fits. message is the text stderr must contain.
    struct Case {
        const char *name;
        const char *under; // below the data folder
        long long bytes;
        const char *message;
    };
    const Case cases[] = {
        {"the picture cache is full", "fanart", 0, kDiskFull},
        {"a poster cut half-way", "poster", 1000, kDiskFull},
        {"only the catalogue cannot grow", "VESK.db", 0, "数据库写入失败: database or disk is full"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Library lib;
        const std::string under = (lib.data() / c.under).string();
        // Runs the refresh with the environment that diskFullEnv builds from this case's byte
        // count and path.
        const ChildResult r = lib.ctl({"refresh", "L"}, diskFullEnv(c.bytes, under));
        EXPECT_EQ(r.code, 1) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(integrityCheck(lib.db()), "ok");
        // The whole home is searched, so a temporary left by an interrupted write anywhere would
        // show up here.
        EXPECT_EQ(strayTemporaries(lib.home.root()), std::vector<std::string>{});
        expectTitlesHavePictures(lib);
        // Each case ends with a refresh that has room, to show the failure leaves nothing that
        // blocks a later run.
        expectLaterRefreshCompletes(lib);
    }
}

TEST(DiskFull, SettingsSaveKeepsTheOldFile)
{
    for (const long long bytes : {0LL, 5000LL}) { // nothing fits / cut half-way
        SCOPED_TRACE(bytes);
        TestHome home;
        const fs::path ini = home.dataDir() / "VESK配置.ini";
        const std::string old = "[初始化]\n封面比例=25\n\n[编辑框]\n编辑框_搜索=旧的值\n\n";
        writeFile(ini, old);
        // The helper takes no arguments; when it has room it replaces 编辑框_搜索=旧的值 with 新的值, as the
        // check after the second run shows.
        const ChildResult r =
            runChild(SETTINGS_HELPER_PATH, {}, diskFullEnv(bytes, home.dataDir().string()));
        EXPECT_EQ(r.code, 1);
        // The error output must be exactly the message, the ini path and a newline, with nothing
        // else.
        EXPECT_EQ(r.err, kDiskFull + ini.string() + "\n");
        EXPECT_EQ(readFile(ini), old);
        EXPECT_EQ(strayTemporaries(home.root()), std::vector<std::string>{});

        // The same helper without the shim succeeds, so the earlier failure came from the blocked
        // writes.
        EXPECT_EQ(runChild(SETTINGS_HELPER_PATH, {}).code, 0);
        EXPECT_NE(readFile(ini).find("编辑框_搜索=新的值"), std::string::npos);
    }
}

TEST(DiskFull, NfoEditorSaveChangesNothingWhenEitherWriteFails)
{
    struct Case {
        const char *name;
        // When false, the catalogue file is blocked, so the .nfo write can succeed but the row
        // update fails; the .nfo must still read as before.
        bool inTitleFolder; // else the catalogue cannot grow
        long long bytes;
    };
    const Case cases[] = {
        {"no room for the .nfo", true, 0},
        {"the .nfo cut half-way", true, 40},
        {"the .nfo written, the catalogue full", false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Library lib;
        ASSERT_EQ(lib.ctl({"refresh", "L"}).code, 0);
        const std::string nfoBefore = readFile(lib.nfo());
        // A snapshot of the row through show, compared after the failure to prove the catalogue
        // did not change either.
        const std::string rowBefore = lib.show(lib.keys[0]);
        const std::string under = c.inTitleFolder ? (lib.media / "ABC-001").string()
                                                  : lib.db().string();
        // Two fields are edited in one command, and neither may reach the .nfo or the row.
        const ChildResult r = lib.ctl({"edit", "L", lib.keys[0], "1=新片名", "4=新导演"},
                                      diskFullEnv(c.bytes, under));
        EXPECT_EQ(r.code, 1);
        const std::string expected = c.inTitleFolder
                                         ? kDiskFull + lib.nfo().string() + "\n"
                                         : std::string("数据库写入失败: database or disk is full\n");
        EXPECT_EQ(r.err, expected);
        EXPECT_EQ(readFile(lib.nfo()), nfoBefore);
        EXPECT_EQ(lib.show(lib.keys[0]), rowBefore);
        EXPECT_EQ(integrityCheck(lib.db()), "ok");
        EXPECT_EQ(strayTemporaries(lib.home.root()), std::vector<std::string>{});

        // A later edit with room succeeds, so the failed edit left nothing that blocks it.
        EXPECT_EQ(lib.ctl({"edit", "L", lib.keys[0], "1=新片名"}).code, 0);
        EXPECT_NE(readFile(lib.nfo()).find("<title>新片名</title>"), std::string::npos);
    }
}

TEST(DiskFull, PreviewFramesKeepOldFramesAndReportTheFailure)
{
    // ffmpeg hands each picture over through a pipe; only our write of the
    // scaled frame meets the disk.
    TestHome home;
    const fs::path media = home.scratch("clips");
    ASSERT_TRUE(makeClip(media / "clip.mp4", 62, 160, 120, 1));
    const fs::path old = media / "extrafanart" / "clip-1.jpg";
    // An earlier frame with the name the run would write must keep its bytes.
    writeFile(old, "an earlier frame");
    const ChildResult r = runChild(VESKCTL_PATH, {"previews", media.string()},
                                   diskFullEnv(0, (media / "extrafanart").string(), "veskctl"));
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("截取预览图失败：clip\n失败: " + std::string(kDiskFull) +
                         (media / "extrafanart" / "clip-").string()),
              std::string::npos)
        << r.err;
    // No completion message may appear once a frame has failed.
    EXPECT_EQ(r.err.find("截取预览图完成"), std::string::npos);
    EXPECT_EQ(readFile(old), "an earlier frame");
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(media / "extrafanart"))
        names.push_back(e.path().filename().string());
    // Only the old frame is left: no new frames and no temporaries.
    EXPECT_EQ(names, std::vector<std::string>{"clip-1.jpg"});
}

// The same four writes on a tmpfs that is really full.
TEST(DiskFullTmpfs, RealFullFileSystem)
{
    {
        SCOPED_TRACE("refresh with the data folder on a full tmpfs");
        TestHome holder;
        // 4 << 20 is 4 MiB, mounted below a separate holder home so the Library's own home is not
        // on it.
        TmpfsMount disk(holder.root() / "disk", 4 << 20);
        // GTEST_SKIP returns from the whole test, so the three blocks below are skipped too when
        // this mount is not allowed.
        if (!disk.mounted())
            GTEST_SKIP() << disk.why();
        Library lib;
        // The data folder moves onto the small disk; the media stay on the big one.
        const fs::path data = holder.root() / "disk" / "配置";
        // The data folder is copied onto the tmpfs and replaced by a symlink, so the child uses
        // the same paths while its writes land on the small disk.
        fs::copy(lib.data(), data, fs::copy_options::recursive);
        fs::remove_all(lib.data());
        fs::create_directory_symlink(data, lib.data());
        disk.fill();
        const ChildResult r = lib.ctl({"refresh", "L"});
        EXPECT_EQ(r.code, 1) << r.err;
        EXPECT_EQ(integrityCheck(lib.db()), "ok");
        EXPECT_EQ(strayTemporaries(data), std::vector<std::string>{});
        expectTitlesHavePictures(lib);
        // The room is given back before the later refresh, which must then bring in both titles.
        disk.unfill();
        expectLaterRefreshCompletes(lib);
    }
    {
        SCOPED_TRACE("settings on a full tmpfs");
        TestHome home;
        // 1 MiB mounted over the home root itself, so the ini and any temporary beside it are on
        // the full disk.
        TmpfsMount disk(home.root(), 1 << 20);
        ASSERT_TRUE(disk.mounted());
        const fs::path ini = home.dataDir() / "VESK配置.ini";
        writeFile(ini, "[初始化]\n封面比例=25\n\n");
        disk.fill();
        const ChildResult r = runChild(SETTINGS_HELPER_PATH, {});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, kDiskFull + ini.string() + "\n");
        EXPECT_EQ(readFile(ini), "[初始化]\n封面比例=25\n\n");
        EXPECT_EQ(strayTemporaries(home.root()), std::vector<std::string>{});
    }
    {
        SCOPED_TRACE(".nfo on a full tmpfs");
        TestHome holder;
        TmpfsMount disk(holder.root() / "disk", 1 << 20);
        ASSERT_TRUE(disk.mounted());
        // Here the media are on the tmpfs, so it is the .nfo write in the title folder that fails.
        Library lib(holder.root() / "disk");
        ASSERT_EQ(lib.ctl({"refresh", "L"}).code, 0);
        const std::string nfoBefore = readFile(lib.nfo());
        const std::string rowBefore = lib.show(lib.keys[0]);
        disk.fill();
        const ChildResult r = lib.ctl({"edit", "L", lib.keys[0], "1=新片名"});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, kDiskFull + lib.nfo().string() + "\n");
        EXPECT_EQ(readFile(lib.nfo()), nfoBefore);
        EXPECT_EQ(lib.show(lib.keys[0]), rowBefore);
        // Temporaries are looked for in the media tree, where the .nfo is written.
        EXPECT_EQ(strayTemporaries(lib.media), std::vector<std::string>{});
    }
    {
        SCOPED_TRACE("preview frames on a full tmpfs");
        TestHome home;
        const fs::path media = home.scratch("clips");
        TmpfsMount disk(media, 1 << 20);
        ASSERT_TRUE(disk.mounted());
        ASSERT_TRUE(makeClip(media / "clip.mp4", 62, 160, 120, 1));
        fs::create_directory(media / "extrafanart");
        disk.fill();
        const ChildResult r = runChild(VESKCTL_PATH, {"previews", media.string()});
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find(std::string("失败: ") + kDiskFull), std::string::npos) << r.err;
        // Nothing at all may be left in the folder: no frame and no partial file.
        EXPECT_TRUE(fs::is_empty(media / "extrafanart"));
        EXPECT_EQ(strayTemporaries(media), std::vector<std::string>{});
    }
}
