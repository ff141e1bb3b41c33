/*
 * Answers the folder watcher's questions about one folder on disk with plain POSIX calls: whether
 * a file name carries one of a set of extensions, a folder's parent, its subfolders, its time and
 * inode, and an order-independent signature of its files' names, sizes and times. No function
 * keeps state; a folder that cannot be opened gives an empty or zero answer.
 */
#include "scan/watchfolders.h"

#include "core/datafolder.h"
#include "scan/folderwalker.h"

#include <cstring>
#include <dirent.h>
#include <functional>
#include <sys/stat.h>

namespace vesk
{

bool hasExtensionIn(std::string_view name, std::string_view extensions)
{
    std::size_t start = 0;
    while (start < extensions.size()) {
        std::size_t bar = extensions.find('|', start);
        if (bar == std::string_view::npos)
            bar = extensions.size();
        // Each '|'-separated piece becomes a dotted suffix, so "mkv|avi" tries ".mkv" then ".avi";
        // the name must be longer than the suffix, so ".mkv" alone does not count.
        const std::string suffix = "." + std::string(extensions.substr(start, bar - start));
        if (name.size() > suffix.size()) {
            const int at = static_cast<int>(name.size() - suffix.size()) + 1;
            if (findTextNoCase(name, suffix, at) == at)
                return true;
        }
        start = bar + 1;
    }
    return false;
}

bool isMetadataFile(const std::string &name)
{
    return hasExtensionIn(name, kTitleFileExtensions);
}

bool isVideoFile(const std::string &name)
{
    return hasExtensionIn(name, kVideoExtensionText);
}

std::string parentOf(const std::string &dir)
{
    // dir ends with "/"
    if (dir.size() < 2)
        return {};
    // The search starts before the trailing slash: "/a/b/" finds the slash at 2 and gives "/a/".
    const std::size_t slash = dir.rfind('/', dir.size() - 2);
    return slash == std::string::npos ? std::string() : dir.substr(0, slash + 1);
}

uint64_t sizeSignature(const std::string &dir, int depth)
{
    uint64_t sig = 1469598103934665603ULL;
    DIR *d = opendir(dir.c_str());
    if (!d)
        return 0;
    while (dirent *e = readdir(d)) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, ".."))
            continue;
        const std::string path = dir + e->d_name;
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0)
            continue;
        uint64_t h = std::hash<std::string>{}(path);
        if (S_ISDIR(st.st_mode)) {
            // Subfolders more than eight levels down add only their path hash, not their contents.
            if (depth < 8)
                h ^= sizeSignature(path + "/", depth + 1);
        } else {
            h ^= static_cast<uint64_t>(st.st_size) * 1099511628211ULL;
            h ^= static_cast<uint64_t>(st.st_mtim.tv_sec) * 31 +
                 static_cast<uint64_t>(st.st_mtim.tv_nsec);
        }
        // Each entry's hash is added rather than chained, so any listing order gives the same sum;
        // lstat means a link is hashed by the link's own size and time.
        sig += h * 0x9E3779B97F4A7C15ULL; // order-free: enumeration order may change
    }
    closedir(d);
    return sig;
}

DirTimes dirTimes(const std::string &path)
{
    DirTimes t;
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        t.mtime = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
        t.inode = st.st_ino;
        t.ok = true;
    }
    return t;
}

std::set<std::string> subfolders(const std::string &dir, bool *listed)
{
    std::set<std::string> out;
    DIR *d = opendir(dir.c_str());
    if (listed)
        *listed = d != nullptr;
    if (!d)
        return out;
    while (dirent *e = readdir(d)) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, ".."))
            continue;
        bool isDir = e->d_type == DT_DIR;
        if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
            struct stat st {};
            isDir = stat((dir + e->d_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        if (isDir)
            out.insert(dir + e->d_name + "/");
    }
    closedir(d);
    return out;
}

} // namespace vesk
