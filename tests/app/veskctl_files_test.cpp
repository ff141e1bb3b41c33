// veskctl over hostile files: codes too long for a file name, and files far
// too large to be metadata, measured on the real veskctl process.
#include "support/childprocess.h"
#include "support/testhome.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;
namespace fs = std::filesystem;

namespace {

vesk::test::ChildResult veskctl(const std::vector<std::string> &args)
{
    return vesk::test::runChild(VESKCTL_PATH, args);
}

struct Measured {
    int code = -1;
    long maxRssKb = 0;
    std::string err;
};

// Runs veskctl to its end and measures its own peak resident memory.
Measured veskctlMeasured(const std::vector<std::string> &args, const fs::path &errFile)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::vector<char *> argv{const_cast<char *>(VESKCTL_PATH)};
    for (const auto &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    Measured m;
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, VESKCTL_PATH, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status))
        m.code = WEXITSTATUS(status);
    m.maxRssKb = usage.ru_maxrss;
    m.err = vesk::test::readFile(errFile);
    return m;
}

// A file of `size` bytes that takes no room on the disk, starting with head.
void sparseFile(const fs::path &path, const std::string &head, std::uintmax_t size)
{
    vesk::test::writeFile(path, head);
    fs::resize_file(path, size);
}

std::uint32_t crc32(const std::string &bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::string bigEndian(std::uint32_t v)
{
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

std::string pngChunk(const std::string &type, const std::string &data)
{
    return bigEndian(static_cast<std::uint32_t>(data.size())) + type + data +
           bigEndian(crc32(type + data));
}

// A small PNG whose header claims width × height pixels.
std::string pngClaiming(std::uint32_t width, std::uint32_t height)
{
    const std::string header =
        bigEndian(width) + bigEndian(height) + std::string("\x08\x06\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) +
           pngChunk("IDAT", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8)) +
           pngChunk("IEND", "");
}

} // namespace

// A code of 100 CJK characters makes "code.jpg" 304 bytes, longer than a
// file name may be: the title imports all the same, and its cover is found
// under the shortened name the import gave it.
TEST(VeskctlFiles, LongCodeImportsAndItsCoverIsFound)
{
    vesk::test::TestHome home;
    const std::string h = home.root().string();
    const fs::path media = home.scratch("m");
    std::string code;
    for (int i = 0; i < 100; ++i)
        code += "長";
    vesk::test::writeFile(media / "t" / "t.mp4", "");
    vesk::test::writeFile(media / "t" / "t.nfo", "<movie><id>" + code + "</id></movie>");
    vesk::test::writePicture(media / "t" / "cover.jpg", 1000, 600);
    // Without an id the title stands in for the code.
    vesk::test::writeFile(media / "u" / "u.mp4", "");
    vesk::test::writeFile(media / "u" / "u.nfo", "<movie><title>" + code + "片</title></movie>");
    vesk::test::writePicture(media / "u" / "cover.jpg", 500, 300);
    ASSERT_EQ(veskctl({"--home", h, "library", "add", "m", media.string()}).code, 0);
    // The detail page then looks up the cached cover by the code.
    vesk::test::writeFile(home.dataDir() / "VESK配置.ini", "[选择框]\n选择框_从视频目录扫描=真\n");

    const auto refreshed = veskctl({"--home", h, "refresh", "m"});
    ASSERT_EQ(refreshed.code, 0) << refreshed.err;
    EXPECT_EQ(refreshed.err.find("失败"), std::string::npos) << refreshed.err;

    for (const auto &[folder, expected] :
         {std::pair<std::string, std::string>{"t", code}, {"u", code + "片"}}) {
        const std::string key = media.string() + "/" + folder + "/";
        const auto shown = veskctl({"--home", h, "detail", "m", key});
        ASSERT_EQ(shown.code, 0) << shown.err;
        const auto detail = nlohmann::json::parse(shown.out);
        EXPECT_EQ(detail["code"], expected);
        for (const char *role : {"fanart", "poster"}) {
            ASSERT_TRUE(detail[role].is_string()) << role << " of " << folder;
            const fs::path cached = detail[role].get<std::string>();
            EXPECT_EQ(cached.parent_path().parent_path().parent_path(), home.dataDir())
                << cached;
            EXPECT_LE(cached.filename().string().size(), 255u);
            // A readable start of the code, cut between two characters.
            EXPECT_EQ(cached.filename().string().rfind(code.substr(0, 78 * 3), 0), 0u);
            EXPECT_TRUE(fs::is_regular_file(cached)) << cached;
        }
    }
}

// A 1 GB .nfo and a 1 GB picture (sparse: no room taken) and a picture whose
// header claims 30000 × 30000 pixels: the refresh reads the .nfo's start,
// leaves the pictures out, says so, and stays small. The editor refuses to
// rewrite such an .nfo from its start.
TEST(VeskctlFiles, HugeFilesKeepTheRefreshSmall)
{
    vesk::test::TestHome home;
    const std::string h = home.root().string();
    const fs::path media = home.scratch("m");
    const fs::path title = media / "big";
    vesk::test::writeFile(title / "big.mp4", "");
    const std::uintmax_t gigabyte = 1ull << 30;
    sparseFile(title / "big.nfo", "<movie><id>BIG-1</id><title>Big</title>\n", gigabyte);
    sparseFile(title / "fanart.jpg", "\xff\xd8\xff", gigabyte);
    vesk::test::writeFile(title / "poster.png", pngClaiming(30000, 30000));
    ASSERT_EQ(veskctl({"--home", h, "library", "add", "m", media.string()}).code, 0);

    const Measured refresh =
        veskctlMeasured({"--home", h, "refresh", "m"}, home.root() / "refresh.err");
    ASSERT_EQ(refresh.code, 0) << refresh.err;
    EXPECT_LT(refresh.maxRssKb, 300 * 1024) << "peak resident memory in KiB";
    EXPECT_NE(refresh.err.find("nfo文件过大,只读取了开头4MB: " + (title / "big.nfo").string()),
              std::string::npos)
        << refresh.err;
    EXPECT_NE(refresh.err.find("图片过大,已跳过: " + (title / "fanart.jpg").string()),
              std::string::npos);
    EXPECT_NE(refresh.err.find("图片过大,已跳过: " + (title / "poster.png").string()),
              std::string::npos);
    EXPECT_NE(refresh.err.find("过大文件"), std::string::npos);

    const auto shown = veskctl({"--home", h, "show", "m", title.string() + "/"});
    ASSERT_EQ(shown.code, 0) << shown.err;
    const auto row = nlohmann::json::parse(shown.out);
    EXPECT_EQ(row["movie_编码"], "BIG-1");
    EXPECT_EQ(row["movie_片名"], "Big");

    const Measured edit = veskctlMeasured(
        {"--home", h, "edit", "m", title.string() + "/", "1=Small"}, home.root() / "edit.err");
    EXPECT_EQ(edit.code, 1);
    EXPECT_NE(edit.err.find("nfo文件过大"), std::string::npos) << edit.err;
    EXPECT_LT(edit.maxRssKb, 300 * 1024);
    EXPECT_EQ(fs::file_size(title / "big.nfo"), gigabyte);
    std::string head(64, '\0');
    std::FILE *nfo = std::fopen((title / "big.nfo").c_str(), "rb");
    ASSERT_NE(nfo, nullptr);
    head.resize(std::fread(head.data(), 1, head.size(), nfo));
    std::fclose(nfo);
    EXPECT_EQ(head.rfind("<movie><id>BIG-1</id><title>Big</title>\n", 0), 0u);
}
