#pragma once
// What duplicate finding keeps in the catalogue beside the library tables:
// the picture hash of every video file it has looked at (with the file's
// size and modification time, so a hash is made once and made again only
// when the file changes), and the pairs of titles the person said are not
// copies of each other. Both tables are made on first use; all values bound.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

namespace vesk
{

class CatalogueDb;

struct StoredHash {
    std::int64_t size = 0;
    std::int64_t mtime = 0; // nanoseconds
    double duration = 0;
    std::optional<std::uint64_t> hash; // none: too short or not readable by ffmpeg
};

bool ensureDuplicateTables(CatalogueDb &db);

// Every stored hash by file path.
std::unordered_map<std::string, StoredHash> loadStoredHashes(CatalogueDb &db);
// After ensureDuplicateTables (once, not for every hash).
bool storeHash(CatalogueDb &db, const std::string &path, const StoredHash &hash);

// A title across the libraries: library name, key.
using TitleRef = std::pair<std::string, std::string>;
// The pair in one order, so (a, b) and (b, a) are one entry.
std::pair<TitleRef, TitleRef> orderedPair(const TitleRef &a, const TitleRef &b);

std::set<std::pair<TitleRef, TitleRef>> loadApartPairs(CatalogueDb &db);
bool storeApartPair(CatalogueDb &db, const TitleRef &a, const TitleRef &b);

} // namespace vesk
