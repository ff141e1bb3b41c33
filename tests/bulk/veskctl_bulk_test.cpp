// veskctl bulk end to end, as a person runs it: keys from `veskctl titles`,
// a search, a skipped title on stderr with exit 1, the undo; and a batch
// killed (SIGKILL) at any moment leaves each file old or complete, and the
// undo after the kill still puts every file back.
#include "support/childprocess.h"
#include "support/testhome.h"

#include "core/filesave.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;
using namespace vesk;

namespace
{

class Ctl
{
public:
    explicit Ctl(int titles, const std::string &eol = "\n")
    {
        media = home.scratch("media");
        for (int i = 0; i < titles; ++i) {
            const fs::path dir = media / ("T" + std::to_string(i));
            test::writeFile(dir / "v.mp4", "");
            test::writeFile(dir / "movie.nfo",
                            "<movie>" + eol + "\t<title>片" + std::to_string(i) + "</title>" + eol +
                                "\t<genre>剧情</genre>" + eol + "\t<actor>" + eol +
                                "\t\t<name>甲</name>" + eol + "\t</actor>" + eol + "</movie>" + eol);
        }
        EXPECT_EQ(run({"init"}).code, 0);
        EXPECT_EQ(run({"library", "add", "m", media.string()}).code, 0);
        EXPECT_EQ(run({"refresh", "m"}).code, 0);
        before = files();
    }
    test::ChildResult run(std::vector<std::string> args) const
    {
        return test::runChild(VESKCTL_PATH, args, {{"VESK_HOME", home.root().string()}});
    }
    fs::path nfo(int i) const { return media / ("T" + std::to_string(i)) / "movie.nfo"; }
    std::map<std::string, std::string> files() const
    {
        std::map<std::string, std::string> out;
        for (const auto &e : fs::recursive_directory_iterator(media))
            if (e.is_regular_file() && e.path().extension() == ".nfo")
                out[e.path().string()] = test::readFile(e.path());
        return out;
    }

    test::TestHome home;
    fs::path media;
    std::map<std::string, std::string> before;
};

} // namespace

TEST(VeskctlBulk, KeysSearchSkipsAndUndo)
{
    Ctl ctl(3);
    const fs::path keys = ctl.home.root() / "keys";
    test::writeFile(keys, ctl.run({"titles", "m"}).out);
    chmod(ctl.nfo(2).c_str(), 0444);
    const auto r = ctl.run({"bulk", "m", "--keys-from", keys.string(), "--add-genre", "高清",
                            "--rename-actor", "甲", "乙", "--favourite"});
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find(ctl.media.string() + "/T2/: nfo文件只读,未修改\n"), std::string::npos)
        << r.err;
    EXPECT_EQ(test::readFile(ctl.nfo(0)),
              "<movie>\n\t<title>片0</title>\n\t<genre>剧情</genre>\n\t<genre>高清</genre>\n"
              "\t<actor>\n\t\t<name>乙</name>\n\t</actor>\n</movie>\n");
    EXPECT_EQ(test::readFile(ctl.nfo(2)), ctl.before.at(ctl.nfo(2).string()));
    const auto shown = ctl.run({"show", "m", ctl.media.string() + "/T1/"});
    EXPECT_NE(shown.out.find("\"movie_类别\":\"剧情/高清/\""), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("\"state_收藏\":\"真\""), std::string::npos);

    // A search picks the titles; nothing skipped: exit 0.
    chmod(ctl.nfo(2).c_str(), 0644);
    const auto searched = ctl.run({"bulk", "m", "--search", "片2", "--set-series", "系列"});
    EXPECT_EQ(searched.code, 0) << searched.err;
    EXPECT_NE(test::readFile(ctl.nfo(2)).find("\t<set>系列</set>\n</movie>"), std::string::npos);
    EXPECT_EQ(test::readFile(ctl.nfo(0)).find("<set>"), std::string::npos);

    // Undo takes back the last batch only.
    EXPECT_EQ(ctl.run({"bulk", "m", "--undo"}).code, 0);
    EXPECT_EQ(test::readFile(ctl.nfo(2)), ctl.before.at(ctl.nfo(2).string()));
    EXPECT_NE(test::readFile(ctl.nfo(0)).find("乙"), std::string::npos);
    const auto again = ctl.run({"bulk", "m", "--undo"});
    EXPECT_EQ(again.code, 1);
    EXPECT_NE(again.err.find("没有可撤销的批量修改"), std::string::npos);

    // Wrong usage: exit 2.
    EXPECT_EQ(ctl.run({"bulk", "m", "--add-genre", "x"}).code, 2);
    EXPECT_EQ(ctl.run({"bulk", "m", "--search", "x"}).code, 2);
    EXPECT_EQ(ctl.run({"bulk", "m", "--search", "x", "--add-genre", "a/b"}).code, 2);
}

TEST(VeskctlBulk, KilledBatchLeavesEachFileOldOrCompleteAndCanBeUndone)
{
    Ctl ctl(400, "\r\n");
    const fs::path keys = ctl.home.root() / "keys";
    test::writeFile(keys, ctl.run({"titles", "m"}).out);
    // Each round kills at another moment of the batch (while the files are
    // read and the new ones written beside them, then while they are put in
    // place), then undoes it.
    const std::pair<const char *, int> moments[] = {
        {"正在批量修改", 0}, {"正在批量修改", 10}, {"正在批量修改", 40}, {"正在批量修改", 120}};
    for (const auto &[progress, delayMs] : moments) {
        test::ChildProcess child({VESKCTL_PATH, "--home", ctl.home.root().string(), "bulk", "m",
                                  "--keys-from", keys.string(), "--add-actor", "丙",
                                  "--clear-series", "--remove-genre", "剧情"});
        ASSERT_TRUE(child.started());
        child.waitForError(progress);
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        child.kill();
        std::size_t changed = 0;
        for (const auto &[path, old] : ctl.before) {
            const std::string now = test::readFile(path);
            std::string edited = old;
            const std::string genre = "\t<genre>剧情</genre>\r\n", actorEnd = "\t</actor>\r\n";
            edited.erase(edited.find(genre), genre.size());
            edited.insert(edited.find(actorEnd) + actorEnd.size(),
                          "\t<actor>\r\n\t\t<name>丙</name>\r\n\t</actor>\r\n");
            ASSERT_TRUE(now == old || now == edited) << delayMs << " " << path << "\n" << now;
            changed += now == edited;
        }
        const auto undone = ctl.run({"bulk", "m", "--undo"});
        // A kill before the journal was written leaves nothing to undo.
        if (changed) {
            EXPECT_EQ(undone.code, 0) << undone.err;
        }
        EXPECT_EQ(ctl.files(), ctl.before) << delayMs;
        for (const auto &e : fs::recursive_directory_iterator(ctl.media))
            if (e.is_regular_file() && isSaveTemporary(e.path().filename().string()))
                fs::remove(e.path()); // what the kill left is never read as data
    }
}
