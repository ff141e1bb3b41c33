#pragma once
// Finds the title folders of a library's folders the way a recursive walk
// does (the same folders, the same link rules), remembering each directory's
// time in the catalogue (storage/foldertimes) so that the next add refresh
// lists again only the directories whose time, device, inode or mode
// changed: a folder added, removed or renamed anywhere changes the time of
// the directory that holds it. Directories on file systems whose directory
// times cannot be trusted (FAT, exFAT, FUSE, network mounts, unknown types)
// are always listed.

#include "storage/foldertimes.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vesk
{

// What a directory held when it was last listed (FolderTimeRecord::flags).
enum FolderTimeFlag : uint32_t {
    kHoldsVideo = 1,
    kHoldsNfo = 2,
    // Listed again every time: a link may change what it leads to without
    // its folder's time changing; a time too close to the listing may hide a
    // change made within the clock's step; a folder that could not be listed
    // or was not entered (reached twice, or a link's rules) has no listing.
    kListAgain = 4,
};

// A directory modified less than this before a scan began is listed again
// by the next one: two changes within one step of a coarse file system
// clock (a second on ext3, a jiffy elsewhere) can carry the same time.
inline constexpr int64_t kUnsureTimeNs = 2'000'000'000;

// statfs types whose directories get a new modification time whenever an
// entry is added, removed or renamed, kept to the nanosecond or second.
bool trustsFolderTimes(long fileSystemType);

struct TitleScanOptions {
    bool skipWithoutNfo = false;
    // List every directory (an overwrite, a forced full check); the stored
    // times are renewed all the same.
    bool full = false;
    // As WalkOptions::linkRoots: where a link leaving the file system may lead.
    std::vector<std::string> linkRoots;
    const std::atomic<bool> *stop = nullptr;
    // Every kWalkProgressFolders directories looked at, with the count so far.
    std::function<void(std::size_t folders)> progress;
    // The statfs type of a directory (tests inject one); empty asks statfs.
    std::function<long(const std::string &dir)> fileSystemType;
    // With at least this many known folders and no full listing, a second
    // thread stats the later half of them while the scan works.
    std::size_t preStatFrom = 4096;
};

struct TitleScanResult {
    std::vector<std::string> titleFolders; // in walk order, without repeats
    std::size_t foldersSeen = 0;           // directories looked at
    std::size_t foldersListed = 0;         // of them, listed (opened and read)
    bool stopped = false;
    // New or changed records, and the paths gone since the last scan; empty
    // both when the scan was stopped (a part of the tree proves nothing gone).
    std::vector<std::pair<std::string, FolderTimeRecord>> changed;
    std::vector<std::string> gone;
};

// The title folders under folders (ending with "/"), against the records of
// the last scan (readFolderTimes). Writes nothing.
TitleScanResult scanTitleFolders(const std::vector<std::string> &folders,
                                 const FolderTimes &known, const TitleScanOptions &options);

} // namespace vesk
