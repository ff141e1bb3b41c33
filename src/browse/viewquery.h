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
};

// The library view: every title, or those whose key contains folderFilter.
ViewResult loadView(CatalogueDb &db, const std::string &library, const std::string &folderFilter,
                    const SortState &sort);
enum class MarkView { Watched = 1, Favourites = 2 };
ViewResult loadMarkedView(CatalogueDb &db, const std::string &library, MarkView which,
                          const SortState &sort);

// A search text turned into SQL with bound values. Empty sql means the text
// has no usable condition (it finds nothing).
struct SearchQuery {
    std::string sql;
    std::vector<std::string> values;
};
SearchQuery buildSearchQuery(const std::string &text, const std::string &column,
                             const std::string &library, const std::string &folderFilter,
                             const SortState &sort);
ViewResult runSearch(CatalogueDb &db, const std::string &text, const std::string &library,
                     const std::string &folderFilter, const SortState &sort);

// The outcome of writing a mark. A mark counts as set only when the row was
// written; otherwise `failure` is the popup text (another program kept the
// catalogue busy past the busy time-out, the title is no longer in the
// library, or SQLite's own message).
struct MarkResult {
    bool written = false;
    bool on = false;         // the state now stored (meaningful when written)
    bool rowMissing = false; // the statement ran but found no row for the key
    std::string failure;
};

// Runs one UPDATE of one title row with bound values; written only when
// SQLite finished it and it found the row.
MarkResult writeTitleRow(CatalogueDb &db, const std::string &sql,
                         const std::vector<std::string> &values);

// The message when the title's row is gone (a refresh elsewhere removed it).
inline constexpr const char *kMarkTitleMissing = "未找到该影片,标记未保存";
// The result for a title whose row is not there (or whose library is unusable).
MarkResult titleRowMissing();

// Tile toggles: the new state when written.
MarkResult toggleFavourite(CatalogueDb &db, const std::string &library, const std::string &key);
MarkResult toggleWatched(CatalogueDb &db, const std::string &library, const std::string &key);
// Sets the marks directly (veskctl, the play controller). Watching also
// stamps state_观看 in the same statement; unwatching empties it.
MarkResult setFavourite(CatalogueDb &db, const std::string &library, const std::string &key,
                        bool on);
MarkResult setWatched(CatalogueDb &db, const std::string &library, const std::string &key,
                      bool on);

} // namespace vesk
