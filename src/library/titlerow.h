#pragma once
// Writes to one title's row: its favourite and watched marks, and its
// removal from the catalogue (its files stay). Keys and values are bound,
// never pasted into SQL.

#include <string>
#include <vector>

namespace vesk
{

class CatalogueDb;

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

// Deletes the title's row. False, with the database's message in *error,
// when the statement fails; a key without a row is no failure.
bool removeTitleRow(CatalogueDb &db, const std::string &library, const std::string &key,
                    std::string *error = nullptr);

} // namespace vesk
