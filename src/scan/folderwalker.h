#pragma once
// Lists the files under a folder by extension, and the small path operations
// the scanning code classifies with. Paths are byte strings: Linux file names
// need not be valid UTF-8, and such names must still walk, key and import.
// Folder paths derived here end with "/".

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

inline constexpr const char *kTitleFileExtensions = "jpg|png|nfo";
inline constexpr const char *kPictureExtensions = "jpg|png";
inline constexpr const char *kDetailFileExtensions =
    "MP4|MKV|AVI|WMV|ISO|RMVB|FLV|TS|M4V|RM|VOB|MOV|DIVX|MTS|MPEG|JPG|PNG|NFO";

// How a recursive walk treats links, and how it reports and stops.
struct WalkOptions {
    // Folders a link may lead into when it leaves the file system the walked
    // folder lies on (a refresh's other library folders). Any other link to
    // another file system (a link to "/proc", to a network share) is not
    // followed.
    std::vector<std::string> linkRoots;
    // Ends the walk when it becomes true (set by another thread or a signal
    // handler); the files found so far stay in the output.
    const std::atomic<bool> *stop = nullptr;
    // Called every kWalkProgressFolders folders read, with the count so far.
    std::function<void(std::size_t foldersRead)> progress;
    // Set to true when a folder read holds one of this program's save
    // temporaries (a save killed before its rename left it).
    bool *temporarySeen = nullptr;
    // A walk of one folder (not recursive) leaves it open here for the
    // caller to read further and close (-1 when it could not be opened).
    int *folderFd = nullptr;
};
inline constexpr std::size_t kWalkProgressFolders = 200;

// Files under folder whose extension is in extensions ("A|B|C", no dots, any
// case). Within a folder: all files of the first extension (in enumeration
// order), then the second, ...; then, when recursive, each sub-folder depth
// first. Non-recursive walks empty `out` first; recursive walks append. When
// nothing at all is found a second pass runs (see the source). Returns
// out.size().
//
// Links: every real folder is read at most once per pass (known by device
// and inode), however many links lead to it, so no arrangement of links can
// loop or multiply the work. Folders reached through a link are walked after
// every folder reached without one, so a title keeps the path it really has.
// A link to the walked folder or to a folder holding it (a link to "/") is
// not followed, nor one that leaves the walked folder's file system, unless
// it leads under one of options.linkRoots.
std::size_t walkFolder(const std::string &folder, std::string_view extensions, bool recursive,
                       std::vector<std::string> &out);
std::size_t walkFolder(const std::string &folder, std::string_view extensions, bool recursive,
                       std::vector<std::string> &out, const WalkOptions &options);

// The path with a closing "/" (an empty path stays empty).
std::string withTrailingSlash(std::string path);

// The name endings for an extension list ("A|B|C"), lower-cased: "." +
// extension each, or, with dotOnlyWhenMissing, a dot only in front of an
// extension that lacks one.
std::vector<std::string> nameSuffixes(std::string_view list, bool dotOnlyWhenMissing);
// name ends with suffix (already lower case), ASCII letters in any case.
bool endsWithNoCase(std::string_view name, std::string_view suffix);

// Every entry of the folder open as fd but "." and "..", with the type the
// file system gives (DT_UNKNOWN where it gives none); the listing ends early
// when the folder can no longer be read.
void listFolderEntries(int fd, const std::function<void(const char *name, unsigned char type)> &each);
// type, or where it is DT_UNKNOWN the entry's own type looked up without
// following a link (DT_DIR, DT_LNK or DT_REG); DT_UNKNOWN when it is gone.
unsigned char entryType(int fd, const char *name, unsigned char type);

// The real path of path, "/" at its end; empty when it cannot be resolved.
std::string realFolder(const std::string &path);

bool fileExists(const std::string &path);
bool folderExists(const std::string &path);

// What a listing of a folder finds: no folder there, a folder that cannot be
// listed, an empty one, or one with at least one entry.
enum class FolderListing { Missing, Unlistable, Empty, HasEntries };
FolderListing folderListing(const std::string &path);
// The path itself when it is an existing folder, else the path cut after its
// last "/" (kept); empty when there is no "/".
std::string folderOfPath(const std::string &path);
// Last component; empty when the path ends with "/". Without keepExtension
// the extension (as extensionOf gives it) is cut off.
std::string fileNameOf(const std::string &path, bool keepExtension);
// From the last "." of the last component on, dot included; empty when none.
std::string extensionOf(const std::string &path);
// Last component with its extension; a folder's own name for "…/name/".
std::string displayNameOf(const std::string &path);
// 1-based position of part in text after ASCII lower-casing both, searching
// from start (1 when 0); -1 when absent or either is empty.
int findTextNoCase(std::string_view text, std::string_view part, int start = 1);

} // namespace vesk
