// A second writer: veskctl refreshes a library in its own process while this
// process marks titles through the same engine calls the window's tiles use.
#include "support/childprocess.h"
#include "support/diskchecks.h"
#include "support/testhome.h"

#include "browse/viewquery.h"
#include "core/datafolder.h"
#include "storage/cataloguedb.h"
#include "storage/catalogueschema.h"
#include "library/titlerow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

namespace fs = std::filesystem;
using namespace vesk;

namespace {

void makeTitles(const fs::path &root, int from, int to, const std::string &picture)
{
    for (int i = from; i < to; ++i) {
        const fs::path dir = root / ("T" + std::to_string(i));
        test::writeFile(dir / "v.mp4", "");
        test::writeFile(dir / "fanart.jpg", picture);
        test::writeFile(dir / "m.nfo", "<id>T-" + std::to_string(i) + "</id>");
    }
}

std::string lastLine(const std::string &text)
{
    std::string t = text;
    while (!t.empty() && t.back() == '\n')
        t.pop_back();
    const std::size_t nl = t.rfind('\n');
    return nl == std::string::npos ? t : t.substr(nl + 1);
}

} // namespace

// Every mark made while the refresh runs lands, the refresh ends normally,
// and the file is sound afterwards.
TEST(SecondWriter, MarksLandWhileVeskctlRefreshes)
{
    test::TestHome home;
    const std::string h = home.root().string();
    const fs::path media = home.scratch("m");
    test::writePicture(home.root() / "src.jpg", 1600, 900);
    const std::string picture = test::readFile(home.root() / "src.jpg");
    constexpr int kPresent = 150; // in the catalogue before the refresh
    constexpr int kTotal = 1100; // the refresh outlasts the busy time-out several times
    makeTitles(media, 0, kPresent, picture);
    {
        test::ChildProcess add({VESKCTL_PATH, "--home", h, "library", "add", "m", media.string()});
        ASSERT_EQ(add.wait(), 0) << add.err();
        test::ChildProcess first({VESKCTL_PATH, "--home", h, "refresh", "m"});
        ASSERT_EQ(first.wait(), 0) << first.err();
    }
    makeTitles(media, kPresent, kTotal, picture);

    // The window's connection, opened as the window opens it.
    CatalogueDb window;
    ASSERT_TRUE(window.open(cataloguePath(), true));
    const SortState sort{"only_code", "ASC"};
    const std::vector<std::string> present = loadView(window, "m", "", sort).keys;
    ASSERT_EQ(present.size(), std::size_t(kPresent));

    test::ChildProcess refresh({VESKCTL_PATH, "--home", h, "refresh", "m"});
    ASSERT_TRUE(refresh.started());
    ASSERT_TRUE(refresh.waitForError("添加")) << refresh.err(); // importing now

    // Favourite and watched toggles, first over the titles that were there,
    // then over titles the refresh has committed meanwhile, until it ends.
    std::map<std::string, std::pair<bool, bool>> expected; // key → favourite, watched
    int marks = 0, failed = 0, whileRunning = 0;
    long longestMs = 0;
    std::size_t next = 0;
    std::vector<std::string> keys = present;
    bool running = true;
    while (running || next < 60) {
        running = refresh.pump(0);
        if (next >= keys.size()) {
            keys = loadView(window, "m", "", sort).keys;
            if (next >= keys.size())
                break;
        }
        const std::string &key = keys[next++];
        const auto start = std::chrono::steady_clock::now();
        const MarkResult favourite = toggleFavourite(window, "m", key);
        const MarkResult watched = toggleWatched(window, "m", key);
        const long ms = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now() - start)
                                              .count());
        longestMs = std::max(longestMs, ms);
        marks += 2;
        whileRunning += running ? 2 : 0;
        for (const MarkResult *m : {&favourite, &watched})
            if (!m->written) {
                ++failed;
                ADD_FAILURE() << key << ": " << m->failure;
            }
        if (favourite.written && watched.written)
            expected[key] = {favourite.on, watched.on};
    }
    const int code = refresh.wait();
    std::printf("marks %d (%d while the refresh ran), longest pair %ld ms; refresh: %s\n", marks,
                whileRunning, longestMs, lastLine(refresh.err()).c_str());
    EXPECT_EQ(code, 0) << refresh.err();
    // The titles added against the folders found.
    EXPECT_EQ(lastLine(refresh.err()).rfind("添加" + std::to_string(kTotal - kPresent) + "/" +
                                                std::to_string(kTotal) + "部影片,",
                                            0),
              0u)
        << lastLine(refresh.err());
    EXPECT_GT(whileRunning, 0);
    EXPECT_EQ(failed, 0);

    // Read back through a fresh connection, as the next start would.
    EXPECT_EQ(test::integrityCheck(cataloguePath()), "ok");
    CatalogueDb after;
    ASSERT_TRUE(after.open(cataloguePath()));
    Statement count = after.prepare("select count(*) from local_m");
    ASSERT_TRUE(count.step());
    EXPECT_EQ(count.columnInt(0), kTotal);
    count.finalize();
    Statement st = after.prepare("select state_收藏, state_已看, state_观看 from local_m "
                                 "where only_code = ?");
    int wrong = 0;
    for (const auto &[key, state] : expected) {
        st.reset();
        st.bind(1, key);
        ASSERT_TRUE(st.step()) << key;
        const bool favourite = st.columnText(0) == "真";
        const bool watched = st.columnText(1) == "真";
        if (favourite != state.first || watched != state.second ||
            (watched && st.columnText(2).empty()))
            ++wrong;
    }
    EXPECT_EQ(wrong, 0) << "of " << expected.size() << " marked titles";
}
