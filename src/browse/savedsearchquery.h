#pragma once
// Saved searches as the walls and veskctl see them: each one's results are
// exactly what typing its text finds, and its count is the number of them.

#include "browse/viewquery.h"
#include "storage/savedsearchstore.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vesk
{

class CatalogueDb;

// How many titles runSearch would find for the text, without reading them.
// A search that fails counts 0 and *error gets why (runSearch's error).
int64_t countSearch(CatalogueDb &db, const std::string &text, const std::string &library,
                    const std::string &folderFilter, const SortState &sort,
                    std::string *error = nullptr);

struct SavedSearchCount {
    SavedSearch search;
    int64_t count = 0;
    std::string error; // set when the search fails: the count means nothing then
};
// The library's saved searches in the order they were saved, each with the
// number of titles it finds now (no folder filter, as a click on it shows).
std::vector<SavedSearchCount> savedSearchCounts(CatalogueDb &db, const std::string &library,
                                                const SortState &sort);

} // namespace vesk
