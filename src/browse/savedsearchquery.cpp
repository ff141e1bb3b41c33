/*
 * Counts what a search finds by wrapping the search's own SQL in a count, and gives each saved
 * search of a library its current count.
 */
#include "browse/savedsearchquery.h"

#include "storage/cataloguedb.h"

namespace vesk
{

int64_t countSearch(CatalogueDb &db, const std::string &text, const std::string &library,
                    const std::string &folderFilter, const SortState &sort, std::string *error)
{
    // The very query the search runs, counted: the two can never disagree.
    const SearchQuery q = buildSearchQuery(text, {}, library, folderFilter, sort);
    if (!q.error.empty() && error)
        *error = q.error;
    // Without SQL the count is 0; a build error, if there was one, is already in *error.
    if (q.sql.empty())
        return 0;
    bool ok = false;
    // A failed prepare replaces any build error with the database's message.
    Statement st = db.prepare("select count(*) from (" + q.sql + ")", &ok);
    if (!ok) {
        if (error)
            *error = db.errorMessage();
        return 0;
    }
    st.bindAll(q.values);
    return st.step() ? st.columnInt(0) : 0;
}

std::vector<SavedSearchCount> savedSearchCounts(CatalogueDb &db, const std::string &library,
                                                const SortState &sort)
{
    std::vector<SavedSearchCount> out;
    for (SavedSearch &s : savedSearches(db, library)) {
        std::string error;
        // Each search has its own error string, so one failing search leaves the others' counts
        // untouched.
        const int64_t count = countSearch(db, s.text, library, {}, sort, &error);
        out.push_back({std::move(s), count, std::move(error)});
    }
    return out;
}

} // namespace vesk
