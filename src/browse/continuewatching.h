#pragma once
// The continue-watching view: the titles of a library with a position to
// resume from, the one watched last first, each with the part watched last.

#include "browse/viewquery.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vesk
{

class CatalogueDb;

struct InProgressTitle {
    std::string key;  // the title folder's only_code
    std::string file; // the part watched last among those with a resumable position
    double position = 0;
    double duration = 0;
    // How far into that part, 0..1.
    [[nodiscard]] double fraction() const { return duration > 0 ? position / duration : 0; }
};

// Titles still in the library with a resumable position, or with a later
// part that has begun (the ones before it were played to their ends), the
// last watched first; folderFilter narrows them to keys that contain it, as the library
// view does.
std::vector<InProgressTitle> inProgressTitles(CatalogueDb &db, const std::string &library,
                                              const std::string &folderFilter = {});
// How many titles inProgressTitles lists (without a folder), counted by
// SQLite without reading them: one short read, however many positions.
int64_t inProgressCount(CatalogueDb &db, const std::string &library);
// The same as a view of keys; not ok when the library has no table.
ViewResult loadInProgressView(CatalogueDb &db, const std::string &library,
                              const std::string &folderFilter = {});

// The subtitle of a tile in the continue-watching view: where the title
// stands ("00:41:10 / 01:30:00"), or for a title of several parts the part
// watched last and where it stands ("CD2 · 00:10:00").
std::string progressCaption(const InProgressTitle &title, bool severalParts);

} // namespace vesk
