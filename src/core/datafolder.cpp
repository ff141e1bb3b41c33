/*
 * Finds the run directory (a set VESK_HOME, then the executable's folder if it holds 配置, then
 * XDG_DATA_HOME, then HOME) and builds the data, catalogue and settings paths from it.
 * prepareDataFolder creates the folder tree, an empty catalogue file and the letter buckets. The
 * remaining functions return fixed lists, check whether the data folder can be written, and build
 * the error texts.
 */
#include "core/datafolder.h"

#include "core/text.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace vesk {

namespace {

std::string executableFolder()
{
    std::error_code ec;
    // On failure this returns an empty string, so runDirectory skips the executable check.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return {};
    return exe.parent_path().string();
}

bool isFolder(const std::string &path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates exactly this one folder when it is missing.
bool ensureFolder(const std::string &path)
{
    if (::mkdir(path.c_str(), 0755) == 0)
        return true;
    // mkdir also reports EEXIST when a plain file has that name; isFolder makes that case fail.
    return errno == EEXIST && isFolder(path);
}

} // namespace

std::string runDirectory()
{
    // An empty VESK_HOME counts as unset.
    if (const char *home = std::getenv("VESK_HOME"); home && *home)
        return home;
    const std::string exeDir = executableFolder();
    if (!exeDir.empty() && isFolder(exeDir + "/配置"))
        return exeDir;
    if (const char *xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::string(xdg) + "/vesk";
    const char *home = std::getenv("HOME");
    // With HOME unset, the result is the path "/.local/share/vesk" from the root.
    return std::string(home ? home : "") + "/.local/share/vesk";
}

std::string dataFolder() { return runDirectory() + "/配置"; }
std::string cataloguePath() { return dataFolder() + "/VESK.db"; }

std::string settingsPath()
{
    std::error_code ec;
    // A failed create is ignored; the path comes back either way.
    std::filesystem::create_directories(dataFolder(), ec);
    return dataFolder() + "/VESK配置.ini";
}

const std::vector<std::string> &cacheLetters()
{
    // Built once on the first call: 2 + 10 + 26 = 38 entries.
    static const std::vector<std::string> letters = [] {
        std::vector<std::string> out{"-", "_"};
        for (char c = '0'; c <= '9'; ++c)
            out.emplace_back(1, c);
        for (char c = 'A'; c <= 'Z'; ++c)
            out.emplace_back(1, c);
        return out;
    }();
    return letters;
}

const std::vector<std::string> &ignoredPathWords()
{
    static const std::vector<std::string> words{"https:", " ", "www.example.com", "video"};
    return words;
}

const std::vector<std::string> &videoExtensions()
{
    static const std::vector<std::string> exts = splitText(kVideoExtensionText, "|");
    return exts;
}

CacheFolders cacheFolders()
{
    const std::string base = dataFolder();
    return {base + "/fanart/", base + "/poster/", base + "/preview/", base + "/actor/"};
}

bool prepareDataFolder()
{
    const std::string run = runDirectory();
    std::error_code ec;
    // This error is ignored; ensureFolder on the data folder decides the result.
    std::filesystem::create_directories(run, ec);
    const std::string data = dataFolder();
    if (!ensureFolder(data))
        return false;
    // A missing cache folder does not change the return value.
    for (const char *sub : {"/fanart", "/poster", "/actor", "/preview"})
        ensureFolder(data + sub);

    // An empty file is an empty database to SQLite; an existing one is never touched.
    const std::string db = cataloguePath();
    // O_EXCL makes open fail on an existing file, so a catalogue already there is not opened for
    // writing.
    const int fd = ::open(db.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0)
        ::close(fd);

    const CacheFolders caches = cacheFolders();
    // 38 letters times three caches gives 114 buckets; OTHER exists only for fanart and poster.
    for (const std::string &letter : cacheLetters()) {
        ensureFolder(caches.fanart + letter);
        ensureFolder(caches.poster + letter);
        ensureFolder(caches.preview + letter);
    }
    ensureFolder(caches.fanart + "OTHER");
    ensureFolder(caches.poster + "OTHER");
    return true;
}

int dataFolderWriteError()
{
    // access() answers EROFS for a read-only mount even to root, whom the
    // permission bits do not stop.
    return ::access(dataFolder().c_str(), W_OK) == 0 ? 0 : errno;
}

std::string dataFolderWriteErrorText(int error)
{
    // EROFS adds " (只读文件系统)"; EACCES gives just the prefix and the path.
    return "数据目录不可写: " + dataFolder() + (error == EROFS ? " (只读文件系统)" : "");
}

std::string catalogueOpenFailureText(const std::string &message)
{
    return "无法打开数据库: " + cataloguePath() + " (" + message + ")";
}

} // namespace vesk
