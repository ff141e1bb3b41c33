/*
 * Gathers what the folder watcher plans with, from /proc and the file system: the per-user inotify
 * limit and the watches this user's processes already hold, whether a folder's file system is
 * remote by its statfs type, a depth-first census of the library directories, the unescaped mount
 * points with the raw mountinfo text, and the raised limit and notes shown to the person. The
 * census asks the remote predicate only at roots and device boundaries. No state is kept between
 * calls.
 */
#include "scan/watchbudget.h"

#include "core/datafolder.h"
#include "scan/folderwalker.h"
#include "scan/watchfolders.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <unordered_set>

namespace vesk {

namespace {

// Reads the first number of a /proc file; an unreadable file or text that is not a number gives 0,
// so a missing limit makes freeWatches() 0.
long readLong(const char *path)
{
    std::ifstream in(path);
    long value = 0;
    if (!(in >> value))
        return 0;
    return value;
}

// The "inotify wd:" lines of one process's inotify descriptors.
long watchesOf(const std::string &pid)
{
    long count = 0;
    const std::string fdDir = "/proc/" + pid + "/fd/";
    DIR *dir = opendir(fdDir.c_str());
    if (!dir)
        return 0;
    while (dirent *entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        // An inotify descriptor links to the short target anon_inode:inotify, so 64 bytes are
        // enough; a longer target is cut short and then fails the comparison.
        char target[64];
        const ssize_t n =
            readlink((fdDir + entry->d_name).c_str(), target, sizeof(target) - 1);
        if (n <= 0)
            continue;
        target[n] = '\0';
        if (std::strcmp(target, "anon_inode:inotify") != 0)
            continue;
        // Each watch on the descriptor is one fdinfo line beginning "inotify wd:"; a process whose
        // fdinfo cannot be read gives no lines and counts 0.
        std::ifstream info("/proc/" + pid + "/fdinfo/" + entry->d_name);
        std::string line;
        while (std::getline(info, line))
            if (line.rfind("inotify wd:", 0) == 0)
                ++count;
    }
    closedir(dir);
    return count;
}

// Mount points in mountinfo escape blanks and a few others as \ooo.
std::string unescapeOctal(const std::string &text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only a backslash with at least three characters after it, the first a digit, is decoded:
        // "\040" becomes byte 32, a space, and i skips the three digits.
        if (text[i] == '\\' && i + 3 < text.size() &&
            std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
            out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 3), nullptr, 8)));
            i += 3;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

} // namespace

InotifyWatches inotifyWatches()
{
    InotifyWatches w;
    w.limit = readLong("/proc/sys/fs/inotify/max_user_watches");
    const uid_t me = getuid();
    DIR *proc = opendir("/proc");
    if (!proc)
        return w;
    while (dirent *entry = readdir(proc)) {
        if (!std::isdigit(static_cast<unsigned char>(entry->d_name[0])))
            continue;
        struct stat st {};
        const std::string pid = entry->d_name;
        // The limit is per user: other users' watches do not count against it.
        if (stat(("/proc/" + pid).c_str(), &st) != 0 || st.st_uid != me)
            continue;
        w.inUse += watchesOf(pid);
    }
    closedir(proc);
    return w;
}

bool isRemoteFileSystem(const std::string &folder)
{
    struct statfs fs {};
    if (statfs(folder.c_str(), &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x6969UL:      // NFS
    case 0x517BUL:      // SMB
    case 0xFF534D42UL:  // CIFS
    case 0xFE534D42UL:  // SMB2
    case 0x65735546UL:  // FUSE
    case 0x01021997UL:  // 9p
    case 0x00C36400UL:  // Ceph
    case 0x5346414FUL:  // AFS
    case 0x6B414653UL:  // kAFS
    case 0x73757245UL:  // Coda
    case 0x564CUL:      // NCP
    case 0x47504653UL:  // GPFS
    case 0x0BD00BD0UL:  // Lustre
    case 0x013111A8UL:  // IBRIX
    case 0x19830326UL:  // FhGFS / BeeGFS
        return true;
    default:
        return false;
    }
}

std::vector<CensusDir> takeCensus(const std::vector<std::string> &roots,
                                  const std::function<bool(const std::string &)> &remote)
{
    std::vector<CensusDir> out;
    std::unordered_set<std::string> seenInodes; // dev:ino, against link cycles
    struct Pending {
        std::string path;
        dev_t parentDev;
        bool parentRemote;
        bool root;
        std::size_t parentIndex;
    };
    // An explicit stack keeps deep trees off the call stack; roots are pushed in reverse so the
    // first root is popped and listed first.
    std::vector<Pending> stack;
    for (auto it = roots.rbegin(); it != roots.rend(); ++it)
        stack.push_back({withTrailingSlash(*it), 0, false, true, SIZE_MAX});
    while (!stack.empty()) {
        Pending p = std::move(stack.back());
        stack.pop_back();
        struct stat st {};
        if (stat(p.path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            continue;
        // A directory reached twice, by a link or a bind mount, has the same dev:ino key and is
        // skipped the second time, which also ends link cycles.
        if (!seenInodes.insert(std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino)).second)
            continue;
        CensusDir dir;
        dir.path = p.path;
        dir.root = p.root;
        // remote is asked only for roots and at device boundaries: with /lib/ on a local disk and
        // /lib/nas/ mounted from a server, /lib/nas/ has another st_dev and is asked, while
        // /lib/nas/a/ inherits its answer.
        dir.remote = (p.root || st.st_dev != p.parentDev) ? remote(p.path) : p.parentRemote;
        const std::size_t index = out.size();
        std::vector<std::string> children;
        if (DIR *d = opendir(p.path.c_str())) {
            while (dirent *entry = readdir(d)) {
                const char *name = entry->d_name;
                if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
                    continue;
                bool isDir = entry->d_type == DT_DIR;
                // DT_UNKNOWN comes from file systems that leave d_type unset; such entries and
                // links need a stat, which follows the link, to learn whether they lead to a
                // directory.
                if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
                    struct stat cs {};
                    isDir = stat((p.path + name).c_str(), &cs) == 0 && S_ISDIR(cs.st_mode);
                }
                if (isDir)
                    children.push_back(p.path + name + "/");
                else if (!dir.title && (hasExtensionIn(name, kVideoExtensionText) ||
                                        hasExtensionIn(name, "nfo")))
                    dir.title = true;
            }
            closedir(d);
        }
        // The parent was pushed to out before its children were stacked, so parentIndex is valid
        // here; SIZE_MAX marks a root, which has no parent to mark.
        if (dir.title && p.parentIndex != SIZE_MAX)
            out[p.parentIndex].holder = true;
        const bool dirRemote = dir.remote;
        out.push_back(std::move(dir));
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back({std::move(*it), st.st_dev, dirRemote, false, index});
    }
    return out;
}

MountTable readMountTable()
{
    MountTable table;
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    while (std::getline(in, line)) {
        table.text += line;
        table.text += '\n';
        std::istringstream fields(line);
        std::string id, parent, devNumbers, root, point;
        if (fields >> id >> parent >> devNumbers >> root >> point)
            table.points.insert(withTrailingSlash(unescapeOctal(point)));
    }
    return table;
}

long suggestedWatchLimit(const InotifyWatches &now, std::size_t directories)
{
    // Room for the watches in use, two per directory and 8192 more: inUse 3000 and 10000
    // directories want 31192, rounded up to 32768; never below the current limit.
    const long wanted = now.inUse + 2 * static_cast<long>(directories) + 8192;
    const long rounded = (wanted + 8191) / 8192 * 8192;
    return std::max(rounded, now.limit);
}

std::string reducedWatchNote(std::size_t directories, long budget, long suggestedLimit)
{
    // The note gives the directory count, the budget (half the free watches) and the sysctl value,
    // and says only library folders and parents of title folders keep a watch.
    return "媒体库共有" + std::to_string(directories) + "个目录,空闲的 inotify 监视只够监视" +
           std::to_string(budget) +
           "个(空闲数的一半):已只监视媒体库目录和存放影片目录的上一级目录,影片目录改为按修改时间检查。"
           "提高上限: sysctl fs.inotify.max_user_watches=" +
           std::to_string(suggestedLimit);
}

std::string refusedWatchNote(long suggestedLimit)
{
    return "系统拒绝了新的 inotify 监视(已达上限):其余目录改为按修改时间检查。提高上限: sysctl "
           "fs.inotify.max_user_watches=" +
           std::to_string(suggestedLimit);
}

std::string remoteFolderNote(const std::string &folder, int minutes)
{
    return "网络或 FUSE 目录收不到其他机器的改动通知,每" + std::to_string(minutes) +
           "分钟按修改时间检查一次:" + folder;
}

} // namespace vesk
