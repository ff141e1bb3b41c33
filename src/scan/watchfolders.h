#pragma once
// What the folder watcher asks of a folder on disk: which of its files count,
// its subfolders, its time and inode, and a signature of its files that
// changes while a copy into it goes on. Paths are byte strings; folder paths
// end with "/".

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace vesk
{

// True when name ends with "." and one of extensions ("A|B|C", no dots),
// compared without regard to ASCII case; a name that is only the extension
// does not count.
bool hasExtensionIn(std::string_view name, std::string_view extensions);
// An .nfo or a picture: a change to it re-reads the title.
bool isMetadataFile(const std::string &name);
bool isVideoFile(const std::string &name);

// The folder holding dir ("…/a/b/" gives "…/a/"); empty for "/" or a bare name.
std::string parentOf(const std::string &dir);

// A folder's files by name, size and time, subfolders included (8 levels):
// what has to stay the same over the settle time before a folder that no
// event reports on (a folder checked by its times) counts as complete. 0 when
// the folder cannot be listed.
uint64_t sizeSignature(const std::string &dir, int depth = 0);

struct DirTimes {
    int64_t mtime = 0; // nanoseconds
    ino_t inode = 0;
    bool ok = false; // false when dir is no folder
};
DirTimes dirTimes(const std::string &path);

// The folder's subfolders (links to folders included); *listed is false when
// it could not be listed, which must never read as "every subfolder went".
std::set<std::string> subfolders(const std::string &dir, bool *listed = nullptr);

} // namespace vesk
