#pragma once
// What the folder watcher needs to know before it watches: how many inotify
// watches are still free, which directories the libraries hold and which of
// them live on network or FUSE mounts (whose changes made elsewhere send no
// events), and the mount table, so a disk mounted later is noticed.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace vesk {

// The per-user inotify watch limit and the watches this user's processes
// hold now (counted from /proc/*/fdinfo where readable, else 0).
struct InotifyWatches {
    long limit = 0;
    long inUse = 0;
    [[nodiscard]] long freeWatches() const { return limit > inUse ? limit - inUse : 0; }
};
InotifyWatches inotifyWatches();

// True when the folder lies on a file system whose changes made by other
// machines send no inotify events: NFS, CIFS/SMB, FUSE (sshfs and others),
// 9p, Ceph, AFS and the like (by statfs's f_type).
bool isRemoteFileSystem(const std::string &folder);

// One directory of a library tree.
struct CensusDir {
    std::string path;      // ends with "/"
    bool remote = false;   // on a network or FUSE mount
    bool title = false;    // holds a video file directly
    bool holder = false;   // holds a title folder directly
    bool root = false;     // one of the library's folders
};

// Every directory under the given folders, parents before children. remote
// decides for a folder whose device differs from its parent's (or a root);
// a directory inherits its parent's answer otherwise. Symbolic links to
// directories are followed once; a directory already listed is not entered
// again.
std::vector<CensusDir> takeCensus(const std::vector<std::string> &roots,
                                  const std::function<bool(const std::string &)> &remote);

// The mount points of /proc/self/mountinfo (unescaped), and the file's text,
// whose change says that something was mounted or unmounted.
struct MountTable {
    std::string text;
    std::set<std::string> points;
};
MountTable readMountTable();

// The number sysctl fs.inotify.max_user_watches should be raised to so that
// directories watches fit in half of what is free: rounded up to 8192.
long suggestedWatchLimit(const InotifyWatches &now, std::size_t directories);

// The notes for the person, shown once on the settings page and on the
// stderr of veskctl watch.
std::string reducedWatchNote(std::size_t directories, long budget, long suggestedLimit);
std::string refusedWatchNote(long suggestedLimit);
std::string remoteFolderNote(const std::string &folder, int minutes);

} // namespace vesk
