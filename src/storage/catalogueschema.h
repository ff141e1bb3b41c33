#pragma once
// What the catalogue holds: the table data_list (one row per library) and one
// table "local_" + name per library with the 49 title columns.

#include "core/text.h"

#include "storage/cataloguedb.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace vesk {

// Column specification text: lines "name|type|size" joined by "\r\n".
extern const char *const kDataListSpec;
extern const char *const kLibraryTableSpec;

// Parses a specification text; lines that do not split into three fields are
// skipped; only_code gets primary key + not null (5).
std::vector<ColumnDef> columnsFromSpec(std::string_view spec);

// The 49 column names of a library table, in "select *" order.
const std::vector<std::string> &libraryColumns();
// Index of a library column by name, or -1.
int libraryColumnIndex(std::string_view name);

// Column indices used across the program.
namespace col {
enum : int {
    OnlyCode = 0, Title = 1, Code = 2, Date = 3, Runtime = 4, Director = 6, Publisher = 7,
    Studio = 8, Series = 9, Genres = 10, Actors = 11, Kind = 15, Rating = 17, Plot = 20,
    Updated = 34, Created = 35, WatchedAt = 36, Position = 37, Duration = 38, Favourite = 39,
    Watched = 40, Hd = 41, Subtitled = 42, FileSize = 45, FileFormat = 47, FileHd = 48,
};
}

struct LibraryRecord {
    std::string name;
    std::vector<std::string> folders;
    int viewIndex = 0;
    int titleIndex = 0;
    int subtitleIndex = 0;
};

// Folders joined by "||" after exact de-duplication (first kept).
std::string joinFolders(const std::vector<std::string> &folders);
// The library's folder text split at "||" (empty pieces between separators
// kept, a trailing separator adds nothing, an empty text gives no folder).
std::vector<std::string> splitFolders(const std::string &text);

std::string libraryTable(const std::string &name);

// Library-level operations over data_list and the "local_" tables. Names
// that fail isSafeIdentifier() are refused as SQLite would refuse them.
class LibraryCatalogue {
public:
    explicit LibraryCatalogue(CatalogueDb &db) : m_db(db) {}

    // Creates data_list when missing. False when the catalogue is not open.
    bool ensureDataList();

    enum class CreateResult { Created, Exists, Failed };
    CreateResult createLibraryTable(const std::string &name);
    bool libraryTableExists(const std::string &name);

    // The editor's Create: table, row, folders, indices. Returns an empty
    // text on success, or the popup message of the failure.
    std::string createLibrary(const LibraryRecord &record);
    // The editor's Save: rename when the name changed, then row, folders,
    // indices. Empty on success, else the failure message.
    std::string saveLibrary(const std::string &currentName, const LibraryRecord &record);
    // Writes folders and the three indices of an existing row.
    bool writeLibraryFields(const LibraryRecord &record);

    bool removeLibrary(const std::string &name);
    bool resetLibrary(const std::string &name);

    std::vector<std::string> libraryNames();
    std::optional<LibraryRecord> readLibrary(const std::string &name);
    int64_t titleCount(const std::string &name);

private:
    CatalogueDb &m_db;
};

} // namespace vesk

namespace vesk {
// Drops one folder from a library's folder list (every exact match); the
// library's rows under it stay. False when the library has no row.
bool removeFolderFromLibrary(CatalogueDb &db, const std::string &library,
                             const std::string &folder);
} // namespace vesk
