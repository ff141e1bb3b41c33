// veskctl's positions, continue-watching view and saved searches, through the
// real binary as outside checks drive it.
#include "support/childprocess.h"
#include "support/testhome.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Exit status and both output streams of one veskctl run. The code starts at -1, so a result that
// was never filled in cannot pass for a success (0) or a failure (1 or 2).
struct Outcome {
    int code = -1;
    std::string out, err;
};

// A library "m" of three imported titles (T1 with two parts, T2, T3).
struct Library {
    // Every run gets this home's root as --home, so each Library works in its own catalogue and no
    // test sees another's rows.
    vesk::test::TestHome home;
    std::string h = home.root().string();
    std::string media = home.scratch("media").string();
    // A title's key is its folder path with a trailing slash, which is the form that position and
    // titles print back.
    std::string t1 = media + "/T1/", t2 = media + "/T2/", t3 = media + "/T3/";

    // Builds the library through veskctl itself: it writes the files, adds the folder as library
    // "m" and refreshes, so each test starts with the three titles already imported.
    Library()
    {
        // The videos are only text, yet the refresh below still imports each title, and the tests
        // that follow depend on that.
        for (const std::string &t : {t1, t2, t3})
            vesk::test::writeFile(t + "a.mp4", "not a real video");
        // T1's second part, b.mp4, lets one title hold two position rows.
        vesk::test::writeFile(t1 + "b.mp4", "not a real video");
        // The Drama genre makes T1 the only match for "#lbDrama" in the saved-search tests, which
        // gives a count of 1 there.
        vesk::test::writeFile(t1 + "T1.nfo",
                              "<movie><title>One</title><genre>Drama</genre></movie>");
        EXPECT_EQ(run({"library", "add", "m", media}).code, 0);
        EXPECT_EQ(run({"refresh", "m"}).code, 0);
    }
    // Takes args by value, so putting "--home h" in front leaves the caller's vector untouched.
    Outcome run(std::vector<std::string> args) const
    {
        args.insert(args.begin(), {"--home", h});
        const vesk::test::ChildResult r = vesk::test::runChild(VESKCTL_PATH, args);
        return {r.code, r.out, r.err};
    }
};

} // namespace

TEST(VeskctlResume, PositionsAndTheInProgressOrder)
{
    Library l;
    // With nothing stored yet, both the title's positions and the in-progress view print nothing.
    EXPECT_EQ(l.run({"position", "m", l.t1}).out, "");
    EXPECT_EQ(l.run({"titles", "m", "--in-progress"}).out, "");

    auto store = [&](const std::string &key, const std::string &file, const char *at,
                     const char *of) { return l.run({"position", "m", key, "--file", file, "--at", at, "--of", of}); };
    // A fractional time is kept as given: "125.8" prints back as 125.8, with no rounding.
    EXPECT_EQ(store(l.t1, l.t1 + "b.mp4", "125.8", "3600").code, 0);
    EXPECT_EQ(store(l.t1, l.t1 + "a.mp4", "600", "3600").code, 0);
    EXPECT_EQ(store(l.t2, l.t2 + "a.mp4", "20", "3600").code, 0);   // too early to resume
    EXPECT_EQ(store(l.t3, l.t3 + "a.mp4", "1000", "1200").code, 0);
    // Each row is file, TAB, at, TAB, of. The rows come in file order: a.mp4 comes before b.mp4
    // even though b.mp4 was stored first.
    EXPECT_EQ(l.run({"position", "m", l.t1}).out,
              l.t1 + "a.mp4\t600\t3600\n" + l.t1 + "b.mp4\t125.8\t3600\n");
    // T2's row is kept at 20 of 3600 s, even though T2 is left out of the in-progress view on the
    // next line.
    EXPECT_EQ(l.run({"position", "m", l.t2}).out, l.t2 + "a.mp4\t20\t3600\n");
    // T3 was stored after T1 and is listed before it. T2 is missing because of its early position.
    EXPECT_EQ(l.run({"titles", "m", "--in-progress"}).out, l.t3 + "\n" + l.t1 + "\n");

    // the last 5 %: finished, the position goes and so does the title
    EXPECT_EQ(store(l.t3, l.t3 + "a.mp4", "1150", "1200").code, 0);
    // 1150 of 1200 is about 95.8 %, which falls in the last 5 %, so T3's row is dropped rather
    // than updated.
    EXPECT_EQ(l.run({"position", "m", l.t3}).out, "");
    EXPECT_EQ(l.run({"titles", "m", "--in-progress"}).out, l.t1 + "\n");

    // wrong usage and unknown titles
    for (const std::vector<std::string> &bad :
         {std::vector<std::string>{"position", "m"},
          {"position", "m", l.t1, "--file", "x", "--at", "1"},
          {"position", "m", l.t1, "--file", "x", "--at", "-1", "--of", "10"},
          {"position", "m", l.t1, "--file", "x", "--at", "1", "--of", "0"},
          {"position", "m", l.t1, "--file", "x", "--at", "abc", "--of", "10"},
          {"titles", "m", "--in-progress", "--watched"}})
        EXPECT_EQ(l.run(bad).code, 2) << bad.back();
    // The usage errors above exit 2: no key, no --of, a negative, zero or non-numeric number, or
    // two view filters at once. A well-formed call for a key that was never imported exits 1
    // instead, and the message names the key.
    const Outcome missing = l.run({"position", "m", l.media + "/nope/"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.err, "没有这个项目: " + l.media + "/nope/\n");
    // An unknown library name is also exit 1, the same as an unknown title.
    EXPECT_EQ(l.run({"position", "nope", l.t1}).code, 1);
}

// Numbers no video has and a file spelled two ways or not of the title never
// reach the catalogue.
TEST(VeskctlResume, PositionsRefuseOddNumbersAndFiles)
{
    Library l;
    // Stores a position on T1 for any file, with the numbers passed as raw text so that malformed
    // ones reach veskctl's own parsing.
    auto store = [&](const std::string &file, const char *at, const char *of) {
        return l.run({"position", "m", l.t1, "--file", file, "--at", at, "--of", of});
    };
    const std::string a = l.t1 + "a.mp4";
    // Each pair is refused as a usage error (exit 2): a length that is too large or too small,
    // infinity, NaN, an at past the of, and hex notation.
    for (const auto &[at, of] : {std::pair{"10", "1e306"}, std::pair{"0", "0.0004"},
                                 std::pair{"1e300", "3600"}, std::pair{"10", "inf"},
                                 std::pair{"nan", "3600"}, std::pair{"10", "604801"},
                                 std::pair{"3601", "3600"}, std::pair{"0x10", "0.5"}})
        EXPECT_EQ(store(a, at, of).code, 2) << at << " of " << of;
    // None of the refused calls left a row behind.
    EXPECT_EQ(l.run({"position", "m", l.t1}).out, "");
    // 604800 is accepted while 604801 above was refused, so the upper bound on --of is inclusive.
    EXPECT_EQ(store(a, "600", "604800").code, 0);

    // "//", "./" and "../" name the same file: one row, under its plain path
    EXPECT_EQ(store(l.media + "//T1/./../T1//a.mp4", "700", "3600").code, 0);
    // Storing the same file again replaces its row (700 takes the place of 600) instead of adding
    // a second one.
    EXPECT_EQ(l.run({"position", "m", l.t1}).out, a + "\t700\t3600\n");

    // another title's video, the title's .nfo, a file that is not there
    for (const std::string &file : {l.t2 + "a.mp4", l.t1 + "T1.nfo", l.t1 + "c.mp4",
                                    l.t1 + "../T2/a.mp4"}) {
        // Each of these files is refused with exit 1. The last one only turns into T2's video
        // after "../" is resolved, so the path is made plain before the check that the file
        // belongs to the title.
        const Outcome refused = store(file, "700", "3600");
        EXPECT_EQ(refused.code, 1) << file;
        EXPECT_EQ(refused.err.rfind("不是这个项目的视频: ", 0), 0u) << refused.err;
    }
    // The refusals left the stored row as it was.
    EXPECT_EQ(l.run({"position", "m", l.t1}).out, a + "\t700\t3600\n");
}

TEST(VeskctlResume, SavedSearchesListAddRemoveAndSearch)
{
    Library l;
    // A library starts with no saved searches.
    EXPECT_EQ(l.run({"saved", "m"}).out, "");
    // Everything after "--" is the saved text, so text beginning with '#' or '-' is not read as an
    // option.
    EXPECT_EQ(l.run({"saved", "m", "--add", "剧情", "--", "#lbDrama"}).code, 0);
    EXPECT_EQ(l.run({"saved", "m", "--add", "all", "--", "T"}).code, 0);
    EXPECT_EQ(l.run({"saved", "m", "--add", "broken", "--", "#nothing"}).code, 0);
    // Each row is name, text and current match count, in the order added: "剧情" comes before "all",
    // which would not happen if the names were sorted by their bytes.
    EXPECT_EQ(l.run({"saved", "m"}).out, "剧情\t#lbDrama\t1\nall\tT\t3\nbroken\t#nothing\t0\n");

    // A name already taken is refused with exit 1 and is not overwritten.
    const Outcome taken = l.run({"saved", "m", "--add", "all", "--", "x"});
    EXPECT_EQ(taken.code, 1);
    EXPECT_EQ(taken.err, "已存在相同名称的搜索,请更名重试\n");

    // exactly what typing the text prints, also for a text without a usable term
    for (const auto &[name, text] : {std::pair{"剧情", "#lbDrama"}, std::pair{"all", "T"},
                                     std::pair{"broken", "#nothing"}}) {
        // Running a saved search must print byte for byte what typing its text prints, including
        // the empty result of "#nothing".
        const Outcome saved = l.run({"search", "m", "--saved", name});
        const Outcome typed = l.run({"search", "m", "--", text});
        EXPECT_EQ(saved.code, 0) << name;
        EXPECT_EQ(saved.out, typed.out) << name;
    }
    EXPECT_EQ(l.run({"search", "m", "--saved", "剧情"}).out, l.t1 + "\n");
    const Outcome unknown = l.run({"search", "m", "--saved", "nope"});
    EXPECT_EQ(unknown.code, 1);
    EXPECT_EQ(unknown.err, "没有这个保存的搜索: nope\n");
    // --saved together with a typed text is a usage error (exit 2).
    EXPECT_EQ(l.run({"search", "m", "--saved", "all", "--", "T"}).code, 2);

    EXPECT_EQ(l.run({"saved", "m", "--remove", "all"}).code, 0);
    // Removing a name that is no longer there fails with exit 1.
    EXPECT_EQ(l.run({"saved", "m", "--remove", "all"}).code, 1);
    EXPECT_EQ(l.run({"saved", "m"}).out, "剧情\t#lbDrama\t1\nbroken\t#nothing\t0\n");
    // --add without a "--" text is a usage error.
    EXPECT_EQ(l.run({"saved", "m", "--add", "x"}).code, 2);
    EXPECT_EQ(l.run({"saved", "nope"}).code, 1);
}

// A search that cannot run is a failure with a message, never an empty list
// or a count of 0; the most terms a search takes still work.
TEST(VeskctlResume, ASearchThatFailsSaysSo)
{
    Library l;
    // Repeats the term after a single leading '#': terms(2) is "#lbDrama lbDrama".
    auto terms = [](int n) {
        std::string text = "#";
        for (int i = 0; i < n; ++i)
            text += (i ? " " : "") + std::string("lbDrama");
        return text;
    };
    // 64 terms is the most allowed and still finds T1.
    EXPECT_EQ(l.run({"search", "m", "--", terms(64)}).out, l.t1 + "\n");
    // 65 or more terms fail with exit 1, an empty stdout and a message on stderr, instead of
    // printing no matches.
    for (const int n : {65, 999}) {
        const Outcome failed = l.run({"search", "m", "--", terms(n)});
        EXPECT_EQ(failed.code, 1) << n;
        EXPECT_EQ(failed.out, "");
        EXPECT_EQ(failed.err, "搜索失败: 搜索条件太多: 最多64个\n");
    }
    // Saving accepts a text that cannot run; only running it fails.
    ASSERT_EQ(l.run({"saved", "m", "--add", "many", "--", terms(999)}).code, 0);
    ASSERT_EQ(l.run({"saved", "m", "--add", "drama", "--", "#lbDrama"}).code, 0);
    // Listing still prints every row but shows "-" as the count of the one that fails. The run
    // exits 1, and stderr names the failing search.
    const Outcome saved = l.run({"saved", "m"});
    EXPECT_EQ(saved.code, 1);
    EXPECT_EQ(saved.out, "many\t" + terms(999) + "\t-\ndrama\t#lbDrama\t1\n");
    EXPECT_EQ(saved.err, "搜索失败: many: 搜索条件太多: 最多64个\n");
    EXPECT_EQ(l.run({"search", "m", "--saved", "many"}).code, 1);
}
