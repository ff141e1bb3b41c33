#pragma once
// Finds the titles kept more than once across all libraries: by code, by
// file (the same bytes) and by picture (the same film in another encode).
// A group is a set of titles joined by matches; the parts of one
// multi-part title never match each other, nor do the files of one title,
// nor a pair the person marked as not being copies.

#include "duplicates/codekey.h"
#include "duplicates/hashstore.h"

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace vesk
{

class CatalogueDb;

struct VideoFile {
    std::string path;
    std::int64_t size = 0;
    std::int64_t mtime = 0; // nanoseconds
};

struct DuplicateTitle {
    std::string library;
    std::string key; // the title folder, ending with "/"
    std::string code;
    CodeKey codeKey;
    std::vector<VideoFile> files; // the parts, in order
    [[nodiscard]] TitleRef ref() const { return {library, key}; }
    [[nodiscard]] std::int64_t totalSize() const;
};

enum class DuplicateKind { Code, File, Picture };

struct DuplicateGroup {
    DuplicateKind kind = DuplicateKind::Code;
    std::string key;         // the shared code, quick hash or picture hash
    std::vector<int> titles; // indices into the titles, in library and key order
};

using ApartPairs = std::set<std::pair<TitleRef, TitleRef>>;

// The titles of the named libraries (all when empty), in catalogue order.
// withFiles lists each title folder's video files with their sizes and times.
std::vector<DuplicateTitle>
loadDuplicateTitles(CatalogueDb &db, const std::vector<std::string> &libraries, bool withFiles);

std::vector<DuplicateGroup> groupByCode(const std::vector<DuplicateTitle> &titles,
                                        const ApartPairs &apart = {});
// Reads the quick hash of every file whose size another title's file shares.
std::vector<DuplicateGroup> groupByFile(const std::vector<DuplicateTitle> &titles,
                                        const ApartPairs &apart = {});
// Uses the stored hashes that are current (same size and time as the file);
// files without one, or shorter than kShortestPictureVideo, take no part.
std::vector<DuplicateGroup>
groupByPicture(const std::vector<DuplicateTitle> &titles,
               const std::unordered_map<std::string, StoredHash> &hashes, int distance,
               double maxDurationDifference, const ApartPairs &apart = {});

// The stored hash of the file when it is still the file it was made from.
const StoredHash *currentHash(const std::unordered_map<std::string, StoredHash> &hashes,
                              const VideoFile &file);

struct DuplicateReport {
    std::vector<DuplicateTitle> titles;
    std::vector<DuplicateGroup> groups;
};

// All of one kind over every library, with the pairs kept apart left out.
// Code matching reads no files; the other two list the title folders.
DuplicateReport findDuplicates(CatalogueDb &db, DuplicateKind kind, int distance,
                               double maxDurationDifference);

// Size and modification time of a file; false when it is not a regular file.
bool statVideoFile(const std::string &path, VideoFile &file);
// The video files of the title folder (its parts), each statted.
std::vector<VideoFile> listVideoFiles(const std::string &folder);

} // namespace vesk
