// MediaReport against the real library's report of clips made with ffmpeg.
#include "player/mediareport.h"

#include "support/clips.h"
#include "support/testhome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace vesk;
namespace fs = std::filesystem;

namespace
{

// The name of a kept line: the text before its ":".
std::vector<std::string> namesOf(const MediaReport &report)
{
    std::vector<std::string> names;
    for (const std::string &line : report.lines)
        names.push_back(line.substr(0, line.find(':')));
    return names;
}

// One report line as the library lays it out: the name padded to 32
// characters, then " : " and the value.
std::string reportLine(const std::string &name, int nameChars, const std::string &value)
{
    return name + std::string(std::size_t(32 - nameChars), ' ') + " : " + value + "\n";
}

} // namespace

TEST(MediaReport, KeepsTheNineKindsOfLinesOfARealClipInReportOrder)
{
    test::TestHome home;
    const fs::path clip = home.scratch("v") / "clip with blanks.mp4";
    ASSERT_TRUE(test::makeClip(clip));

    const MediaReport report = mediaReport(clip.string());
    ASSERT_TRUE(report.readable);
    const std::vector<std::string> expected = {
        "文件路径", "", "格式", "文件大小", "时长", "总体码率", "帧率", // general
        "时长", "画面宽度", "画面高度", "显示比例", "帧率",             // video
        "时长", "帧率",                                                 // audio
    };
    EXPECT_EQ(namesOf(report), expected) << report.text();
    EXPECT_EQ(report.lines[0], "文件路径: " + clip.string());
    EXPECT_EQ(report.lines[2], "格式: MPEG-4");
    EXPECT_EQ(report.lines[9], "画面高度: 240 pixels");
    EXPECT_EQ(report.resolution, "240P");
    EXPECT_EQ(report.text().find("帧率模式"), std::string::npos);
}

TEST(MediaReport, HeightWithAThousandsBlankAndNamesThatAreNotUtf8)
{
    test::TestHome home;
    // "测试" in GBK: a name copied from an old archive
    const fs::path made = home.scratch("v") / "made.mp4";
    const fs::path clip = home.scratch("v") / "\xb2\xe2\xca\xd4.mp4";
    ASSERT_TRUE(test::makeClip(made, 0.2, 1920, 1080));
    fs::rename(made, clip);

    const MediaReport report = mediaReport(clip.string());
    ASSERT_TRUE(report.readable);
    EXPECT_NE(report.text().find("画面高度: 1 080 pixels"), std::string::npos) << report.text();
    EXPECT_EQ(report.resolution, "1080P");
}

TEST(MediaReport, FilterRulesOnALaidOutReport)
{
    // No path line: the result starts with an empty line. Only the first
    // format is kept; 帧率模式 is not the frame rate; a later height wins.
    const std::string text = std::string("General\n") + reportLine("格式", 2, "Matroska") +
                             reportLine("Format version", 14, "Version 4") +
                             reportLine("文件大小", 4, "1.2 GiB") + "\nVideo\n" +
                             reportLine("格式", 2, "HEVC") + reportLine("画面高度", 4, "720 pixels") +
                             reportLine("帧率模式", 4, "Constant") +
                             reportLine("帧率", 2, "23.976 FPS") +
                             reportLine("画面高度", 4, "1 080 pixels");
    const MediaReport report = keepReportLines(text);
    const std::vector<std::string> expected = {"",
                                               "格式: Matroska",
                                               "文件大小: 1.2 GiB",
                                               "画面高度: 720 pixels",
                                               "帧率: 23.976 FPS",
                                               "画面高度: 1 080 pixels"};
    EXPECT_EQ(report.lines, expected);
    EXPECT_EQ(report.resolution, "1080P");
}

TEST(MediaReport, UnreadableAndNonVideoFiles)
{
    test::TestHome home;
    EXPECT_FALSE(mediaReport((home.root() / "missing.mp4").string()).readable);
    EXPECT_FALSE(mediaReport(home.root().string()).readable); // a folder
    // A FIFO named like a video has no writer: reading it would never return.
    const fs::path fifo = home.root() / "pipe.mp4";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(mediaReport(fifo.string()).readable);

    const fs::path notes = home.root() / "notes.mp4";
    test::writeFile(notes, "not a video at all\n");
    const MediaReport report = mediaReport(notes.string());
    EXPECT_TRUE(report.readable);
    EXPECT_EQ(report.resolution, "");
    ASSERT_FALSE(report.lines.empty());
    EXPECT_EQ(report.lines[0], "文件路径: " + notes.string());
}
