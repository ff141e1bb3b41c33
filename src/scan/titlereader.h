#pragma once
// Everything ImportTitle learns about one title folder without touching the
// catalogue: the .nfo elements, the picture roles and the cache copies,
// encoded in memory. Safe to run on many threads at once; the catalogue
// writes and the cache-file writes happen later, in title order.

#include "core/datafolder.h"
#include "core/filesave.h"

#include <cstddef>
#include <optional>
#include <sys/stat.h>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// Local date-time "YYYY-MM-DD HH:MM:SS".
std::string nowText();
// The folder's creation time (statx birth time, else modification time) in
// the nowText() form; "1970-01-01 00:00:00" when it cannot be read.
std::string folderCreationText(const std::string &folder);

// Text between the first `open` and the first `close` after it (plain,
// case-sensitive search, nothing decoded); empty when either is missing.
std::string textBetween(std::string_view text, std::string_view open, std::string_view close);
// Integer of the leading digits; 0 when there are none.
long long leadingInteger(std::string_view text);
// The genre list rule: per line, the stretch from the first "<tag>" to the
// last "</tag>" (case ignored), then the text between the exact tags inside
// it, decoded as XML text, each followed by "/".
std::string joinedElementList(std::string_view text, std::string_view tag);
// The same rule over the inside of each <actor> element for "<name>": the
// names of actors only.
std::string actorList(std::string_view text);
// The first <set>'s <name> when it has one (Kodi's form), else its own text.
std::string seriesOf(std::string_view text);
// The rating rule: <rating>, else <value> when its integer is below 1, "0"
// when still below 1.
std::string ratingOf(std::string_view nfoText);

struct NfoFields {
    std::string code, title, plot, premiered, runtime, series, studio, publisher, director,
        rating, genres, actors;
};
NfoFields readNfoText(std::string_view text);

// The cache bucket for a code: its upper-cased first character when that is
// one of the cache letters, else "OTHER".
std::string bucketFor(std::string_view code);
// A code or name usable as one file name: no "/", no NUL, not "." or "..", not empty.
bool isSafeFileName(std::string_view name);
// The longest file name the file systems take, in bytes.
inline constexpr std::size_t kMaxFileNameBytes = 255;
// The file name that stands for stem + extension in the picture caches and
// picture folders: that name itself when it fits in kMaxFileNameBytes, else
// the longest start of stem that fits, cut between two UTF-8 characters,
// then "~" and 16 hexadecimal digits of a hash of the whole stem, then the
// extension. Every writer and reader of those names goes through it, so a
// picture written under a shortened name is found again.
std::string pictureFileName(std::string_view stem, std::string_view extension);

// Decodes a picture and returns it re-encoded as JPEG quality 75, scaled to
// targetWidth wide (height truncated) when wider than maxWidth. nullopt when
// the bytes are not a picture.
std::optional<std::string> encodeCachePicture(const std::string &bytes, int maxWidth,
                                              int targetWidth);

// An .nfo longer than this is no metadata file: only its start is read.
inline constexpr std::size_t kNfoReadLimit = 4u << 20;
// A picture file longer than this is not read at all.
inline constexpr std::size_t kPictureFileLimit = 64u << 20;
// What all cache-picture decodes of the process together may hold in memory;
// a picture that would need more alone is not decoded.
inline constexpr std::size_t kPictureDecodeBudget = 160u << 20;

// How reading a cache picture from a file went.
enum class PictureRead { Done, Unreadable, TooLarge };
// encodeCachePicture() straight from a file by its byte path, decoded as it
// is read (the file's bytes are never held whole). Pictures longer than
// kPictureFileLimit, or whose decoding would take more than
// kPictureDecodeBudget, are refused as TooLarge; decodes running at the same
// time wait for each other's memory to be given back.
std::optional<std::string> encodeCachePictureFile(const std::string &path, int maxWidth,
                                                  int targetWidth, PictureRead *read = nullptr);

// Reads a whole file by its byte path; nullopt when it cannot be read, or
// when it is longer than maxBytes (*tooLarge is then set).
std::optional<std::string> readWholeFile(const std::string &path,
                                         std::size_t maxBytes = kPictureFileLimit,
                                         bool *tooLarge = nullptr);
// readWholeFile for a file about to be replaced: *identity gets the stat of
// the file read (taken before the read). With followLinks false a symbolic
// link is not read: nullopt with *isLink set.
std::optional<std::string> readWholeFileWithIdentity(const std::string &path, std::size_t maxBytes,
                                                     struct stat &identity, bool followLinks,
                                                     bool *tooLarge = nullptr,
                                                     bool *isLink = nullptr);
// The same with path relative to the folder open as dirFd.
std::optional<std::string> readWholeFileWithIdentityAt(int dirFd, const std::string &path,
                                                       std::size_t maxBytes,
                                                       struct stat &identity, bool followLinks,
                                                       bool *tooLarge = nullptr,
                                                       bool *isLink = nullptr);
// The first maxBytes of a file at most; *cut is set when there was more.
std::optional<std::string> readFileStart(const std::string &path, std::size_t maxBytes,
                                         bool *cut = nullptr);

struct PreparedTitle {
    std::string key;      // the title folder, ending with "/"
    bool hasNfo = false;
    NfoFields nfo;        // with code and title already settled (fallbacks applied)
    std::string created;  // folder creation time, nowText() form
    bool subtitled = false;
    std::string fanartCachePath, posterCachePath; // empty when no cache file is due
    std::optional<std::string> fanartJpeg, posterJpeg; // encoded cache pictures
    // Files too large to be read as they are (an .nfo of which only the
    // start was read, a picture left out), one line each, worth telling.
    std::vector<std::string> oversized;
};

// The line for an .nfo of which only the first kNfoReadLimit bytes were read.
std::string nfoCutText(const std::string &path);
// The line for a picture too large to be decoded.
std::string pictureTooLargeText(const std::string &path);

// Reads the title folder (key = folder with trailing "/") as ImportTitle
// does; decodes, scales and encodes the pictures but writes nothing.
PreparedTitle prepareTitle(const std::string &folder, const CacheFolders &caches);
// The columns part of prepareTitle() for a title folder whose .nfo text
// (nullopt: none) is in hand: no folder listing, no pictures. A re-read after
// an edit of the .nfo alone, which changes neither the code nor a picture.
// created, when not empty, is the folder's creation time as stored (the
// folder is not asked again).
PreparedTitle prepareTitleText(const std::string &folder,
                               const std::optional<std::string> &nfoText,
                               const std::string &created = {});
// The first cache picture that could not be written, and why (errno).
struct CacheWriteFailure {
    std::string path;
    int error = 0;
    explicit operator bool() const { return error != 0; }
};

// Writes the prepared cache pictures (atomically). A picture that could not be
// decoded writes nothing and leaves any earlier cache file as it was. Stops at
// the first picture the disk refuses and says which one: that cache file is
// left as it was.
CacheWriteFailure writeCachePictures(const PreparedTitle &title);

} // namespace vesk
