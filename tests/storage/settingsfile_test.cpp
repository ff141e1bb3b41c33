/*
 * Tests the settings file and the helpers around it, each test in a fresh test::TestHome: defaults
 * when no file exists, UTF-8 writes that read back, GBK and damaged input, and a file that is
 * neither UTF-8 nor GBK. The snapshot encoders for edit, check and combo boxes are round-tripped,
 * and gbkByteLength is checked against counted bytes.
 */
#include "core/datafolder.h"
#include "storage/settingsfile.h"
#include "support/testhome.h"

#include <gtest/gtest.h>

using namespace vesk;
namespace snap = vesk::snapshot;

TEST(SettingsFile, DefaultsWithoutAFile)
{
    test::TestHome home;
    SettingsFile file(settingsPath());
    const InitSettings s = readInitSettings(file);
    EXPECT_EQ(s.sortField, "state_创建");
    EXPECT_EQ(s.sortDirection, "DESC");
    EXPECT_EQ(s.library, "local_电影");
    EXPECT_EQ(s.coverScale, 25);
    EXPECT_EQ(s.volume, 100); // a first start plays with sound
    EXPECT_EQ(s.width, 1000);
    EXPECT_EQ(s.height, 718);
    EXPECT_TRUE(s.panelPinned);
    // Reading the defaults creates no file; only a write makes one.
    EXPECT_FALSE(std::filesystem::exists(settingsPath()));
}

TEST(SettingsFile, WritesUtf8AtomicallyAndReadsBack)
{
    test::TestHome home;
    {
        SettingsFile file(settingsPath());
        InitSettings s;
        s.library = "动画";
        s.panelPinned = false;
        s.width = 1300;
        s.volume = 0; // muted on purpose, not the default
        ASSERT_TRUE(writeInitSettings(file, s));
        ASSERT_TRUE(file.write("图片路径", "目录", "/a||/b"));
    }
    // Once the writes are done, no ".tmp" file is left beside the settings file.
    EXPECT_FALSE(std::filesystem::exists(settingsPath() + ".tmp"));
    SettingsFile again(settingsPath());
    const InitSettings s = readInitSettings(again);
    EXPECT_EQ(s.library, "动画");
    EXPECT_FALSE(s.panelPinned);
    EXPECT_EQ(s.width, 1300);
    EXPECT_EQ(s.volume, 0);
    EXPECT_EQ(again.read("图片路径", "目录"), "/a||/b");
    // A key that is not in the file returns the default passed in.
    EXPECT_EQ(again.read("图片路径", "没有", "dflt"), "dflt");
}

TEST(SettingsFile, ReadsGbkAndSurvivesCorruptFiles)
{
    test::TestHome home;
    // "[初始化]\n数据库名=电影\n" in GBK
    test::writeFile(settingsPath(),
                    "[\xb3\xf5\xca\xbc\xbb\xaf]\r\n\xca\xfd\xbe\xdd\xbf\xe2\xc3\xfb=\xb5\xe7\xd3\xb0\r\n");
    EXPECT_EQ(readInitSettings(SettingsFile(settingsPath())).library, "电影");

    // The length argument of 30 keeps the leading NUL byte, which the const char* constructor
    // alone would stop at.
    test::writeFile(settingsPath(), std::string("\x00\xff\xfe[[[=\n=x\n[初始化\n封面比例=abc\n", 30));
    const InitSettings s = readInitSettings(SettingsFile(settingsPath()));
    // "abc" does not parse as a number, so the default of 25 stays.
    EXPECT_EQ(s.coverScale, 25);
    EXPECT_EQ(s.sortField, "state_创建");
    // the next write replaces the corrupt file with a clean one
    SettingsFile file(settingsPath());
    ASSERT_TRUE(file.write("初始化", "封面比例", "30"));
    EXPECT_EQ(readInitSettings(SettingsFile(settingsPath())).coverScale, 30);
}

TEST(SettingsFile, ReadsGbkWhoseTextGrowsThreefold)
{
    test::TestHome home;
    // "[初始化]\n数据库名=" and forty euro signs, each one byte (0x80) in GBK
    // and three in UTF-8.
    test::writeFile(settingsPath(), "[\xb3\xf5\xca\xbc\xbb\xaf]\n\xca\xfd\xbe\xdd\xbf\xe2\xc3\xfb=" +
                                        std::string(40, '\x80') + "\n");
    std::string euros;
    for (int i = 0; i < 40; ++i)
        euros += "€";
    EXPECT_EQ(readInitSettings(SettingsFile(settingsPath())).library, euros);
    // 1000 single bytes become 3000 bytes of UTF-8, so the conversion must not size its output by
    // the input.
    EXPECT_EQ(gbkToUtf8(std::string(1000, '\x80')).size(), 3000u);
}

TEST(SettingsFile, AFileThatIsNeitherUtf8NorGbkReadsTheSameAfterASave)
{
    test::TestHome home;
    // UTF-8 with two damaged bytes in a value and one in a comment.
    test::writeFile(settingsPath(),
                    "[初始化]\n数据库名=电影\n备注=\xb2\xe2\n; \xff\n");
    SettingsFile file(settingsPath());
    EXPECT_EQ(readInitSettings(file).library, "电影");
    // Each damaged byte reads back as one U+FFFD.
    EXPECT_EQ(file.read("初始化", "备注"), "\uFFFD\uFFFD");
    ASSERT_TRUE(file.write("初始化", "封面比例", "30"));

    // The save writes the replacement characters themselves, so the whole file is valid UTF-8
    // afterwards and reads the same as before.
    EXPECT_TRUE(isValidUtf8(test::readFile(settingsPath())));
    SettingsFile again(settingsPath());
    EXPECT_EQ(again.read("初始化", "备注"), "\uFFFD\uFFFD");
    EXPECT_EQ(readInitSettings(again).library, "电影");
    EXPECT_EQ(readInitSettings(again).coverScale, 30);
}

TEST(Snapshot, EditBoxRoundTripsLineBreaksAndQuotes)
{
    const std::string text = "line \"one\"\nline two\n\n=end";
    const std::string stored = snap::encodeEdit(text);
    EXPECT_EQ(stored, "line #引号one#引号><br><line two><br><><br><=end");
    EXPECT_EQ(snap::decodeEdit(stored), text);
    // A CR LF pair gives one break marker, not two.
    EXPECT_EQ(snap::encodeEdit("a\r\nb"), "a><br><b");
}

TEST(Snapshot, CheckBoxAnythingButFalseIsChecked)
{
    EXPECT_EQ(snap::encodeCheck(true), "真");
    EXPECT_EQ(snap::encodeCheck(false), "假");
    // Only the exact "假" reads as unchecked; "0" and "false" still count as checked.
    for (const char *v : {"真", "0", "false", "1"})
        EXPECT_TRUE(snap::decodeCheck(v)) << v;
    EXPECT_FALSE(snap::decodeCheck("假"));
}

TEST(Snapshot, ComboBoxFormRoundTrips)
{
    snap::ComboState state{{{"电影", 0}, {"a \"b\"", 7}, {"x<|>y", 2}}, 1, "a \"b\""};
    const std::string stored = snap::encodeCombo(state);
    // The stored form holds no double quote, even though item texts and the shown text contain
    // them.
    EXPECT_EQ(stored.find('"'), std::string::npos);
    const snap::ComboState back = snap::decodeCombo(stored);
    ASSERT_EQ(back.items.size(), 3u);
    EXPECT_EQ(back.items[0].text, "电影");
    EXPECT_EQ(back.items[1].text, "a \"b\"");
    EXPECT_EQ(back.items[1].value, 7);
    EXPECT_EQ(back.items[2].text, "x"); // text left of the first "<|>"
    EXPECT_EQ(back.items[2].value, 2);
    EXPECT_EQ(back.selected, 1);
    EXPECT_EQ(back.shown, "a \"b\"");

    // An empty list with selection -1 survives the round trip.
    const snap::ComboState none = snap::decodeCombo(snap::encodeCombo({{}, -1, ""}));
    EXPECT_TRUE(none.items.empty());
    EXPECT_EQ(none.selected, -1);
}

TEST(TextMeasure, GbkByteLength)
{
    EXPECT_EQ(gbkByteLength("abc"), 3);
    // Each of the four CJK characters counts two bytes: 4 × 2 = 8.
    EXPECT_EQ(gbkByteLength("保存成功"), 8);
    // "复制" gives 4 bytes and ":ABC-123" gives 8 one-byte characters, so 12 in all.
    EXPECT_EQ(gbkByteLength("复制:ABC-123"), 12);
}
