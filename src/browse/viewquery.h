#pragma once
// The queries behind the cover walls: the library view, the watched and
// favourite views, the search language, and the sort orders. Window-free so
// that veskctl and the tests run the same code.

#include "storage/cataloguedb.h"

#include <string>
#include <vector>

namespace vesk {

struct SortState {
    std::string column = "state_创建";
    std::string direction = "DESC";
    // Empty values fall back to "movie_日期" and "DESC" when a query is built.
    [[nodiscard]] std::string effectiveColumn() const;
    [[nodiscard]] std::string effectiveDirection() const;
};

// The four menu entries of "列表排序", in menu order.
struct SortOrder {
    const char *entry;   // "加入日期"
    const char *column;  // "state_创建"
    const char *caption; // "按加入日期排序"
};
const std::vector<SortOrder> &sortOrders();
// Caption of the sort button for a column; unknown columns read "按加入日期排序".
std::string sortCaption(const std::string &column);
// The menu entry that carries the direction mark for a column ("加入日期" for unknown ones).
std::string markedSortEntry(const std::string &column);
// A new column keeps the direction; the same column flips it. Unknown entries change nothing.
SortState chooseSort(const SortState &current, const std::string &entry);

struct DisplaySettings {
    std::string viewCode, titleChoice, subtitleChoice; // empty without a data_list row
};
DisplaySettings readDisplaySettings(CatalogueDb &db, const std::string &library);

struct ViewResult {
    bool ok = false; // false when the query failed (missing table, bad sort column)
    std::vector<std::string> keys;
    // Why a search failed, for a message: a text with too many terms or a
    // query SQLite refused. Empty for a search that simply finds nothing.
    std::string error;
};

// The library view: every title, or those whose key contains folderFilter.
ViewResult loadView(CatalogueDb &db, const std::string &library, const std::string &folderFilter,
                    const SortState &sort);
enum class MarkView { Watched = 1, Favourites = 2 };
ViewResult loadMarkedView(CatalogueDb &db, const std::string &library, MarkView which,
                          const SortState &sort);

// A prefixed search ("#", "*") takes at most this many terms: far more than
// anyone types, and far below SQLite's limit on the depth of an expression.
inline constexpr int kMaxSearchTerms = 64;
// The message of a text over the limit.
std::string tooManyTermsText();

// A search text turned into SQL with bound values. Empty sql means the text
// has no usable condition (it finds nothing), or, with error set, that it
// cannot be searched.
struct SearchQuery {
    std::string sql;
    std::vector<std::string> values;
    std::string error;
};
SearchQuery buildSearchQuery(const std::string &text, const std::string &column,
                             const std::string &library, const std::string &folderFilter,
                             const SortState &sort);
ViewResult runSearch(CatalogueDb &db, const std::string &text, const std::string &library,
                     const std::string &folderFilter, const SortState &sort);

} // namespace vesk
