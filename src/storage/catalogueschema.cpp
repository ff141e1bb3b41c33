/*
 * Turns the column specification texts into ColumnDef lists and keeps each library's bookkeeping:
 * a row in data_list (only_code is its name, then folders, view, title and subtitle indices) and a
 * table "local_" + name holding its titles. Each name passes isSafeIdentifier() before it becomes
 * part of SQL text, and values are bound parameters. Renaming or removing a library also renames
 * or removes what the position, saved-search and folder-time stores keep under that name.
 */
#include "storage/catalogueschema.h"

#include "storage/foldertimes.h"
#include "storage/savedsearchstore.h"
#include "storage/titlepositions.h"

#include <algorithm>
#include <charconv>

namespace vesk {

const char *const kDataListSpec = "only_code|10|4096\r\nmovie_目录|10|4096\r\nmovie_视图|10|"
                                  "4096\r\nmovie_片名|10|4096\r\nmovie_副片名|10|4096\r\n";

const char *const kLibraryTableSpec =
    "only_code|10|4096\r\nmovie_片名|10|4096\r\nmovie_编码|10|4096\r\nmovie_日期|10|4096\r\n"
    "movie_时长|10|4096\r\nmovie_大小|10|4096\r\nmovie_导演|10|4096\r\nmovie_发行|10|4096\r\n"
    "movie_制作|10|4096\r\nmovie_系列|10|4096\r\nmovie_类别|10|4096\r\nmovie_演员|10|4096\r\n"
    "movie_国家|10|4096\r\nmovie_语言|10|4096\r\nmovie_年份|10|4096\r\nmovie_类型|10|4096\r\n"
    "movie_编剧|10|4096\r\nmovie_评分|10|4096\r\nmovie_点赞|10|4096\r\nmovie_评论|10|4096\r\n"
    "movie_源简|10|4096\r\nmovie_中简|10|4096\r\nmovie_磁力|10|4096\r\nmovie_推荐|10|4096\r\n"
    "movie_封面|10|4096\r\nmovie_预览|10|4096\r\nmovie_预告|10|4096\r\nmovie_卖家|10|4096\r\n"
    "movie_售价|10|4096\r\nmovie_网址|10|4096\r\nmovie_来源|10|4096\r\nmovie_img|10|4096\r\n"
    "movie_uc|10|4096\r\nmovie_gid|10|4096\r\nstate_更新|10|4096\r\nstate_创建|10|4096\r\n"
    "state_观看|10|4096\r\nstate_进度|10|4096\r\nstate_时长|10|4096\r\nstate_收藏|10|4096\r\n"
    "state_已看|10|4096\r\nstate_高清|10|4096\r\nstate_字幕|10|4096\r\nfile_路径|10|4096\r\n"
    "file_目录|10|4096\r\nfile_大小|10|4096\r\nfile_时长|10|4096\r\nfile_格式|10|4096\r\n"
    "file_高清|10|4096";


// Takes leading decimal digits with an optional minus sign: "12abc" gives 12, while empty text,
// "+5", "abc" or a value beyond int range give fallback.
static int toInt(std::string_view text, int fallback)
{
    int value = fallback;
    auto res = std::from_chars(text.data(), text.data() + text.size(), value);
    return res.ec == std::errc() ? value : fallback;
}

std::vector<ColumnDef> columnsFromSpec(std::string_view spec)
{
    std::vector<ColumnDef> columns;
    // A trailing "\r\n", as in kDataListSpec, adds no line; any line without exactly three '|'
    // fields is dropped.
    for (const std::string &line : splitText(spec, "\r\n")) {
        const auto fields = splitText(line, "|");
        if (fields.size() != 3)
            continue;
        auto &c = columns.emplace_back();
        c.name = fields[0];
        // Unparsable type or size fall back to 11 and 255, the ColumnDef defaults.
        c.typeCode = toInt(fields[1], 11);
        c.size = toInt(fields[2], 255);
        // Attributes 5 is primary key (1) plus not null (4); in data_list this is what makes a
        // second row with the same library name fail to insert.
        c.attributes = c.name == "only_code" ? 5 : 0;
    }
    return columns;
}

const std::vector<std::string> &libraryColumns()
{
    // Parsed once on first use; a function-local static is initialised once even when threads race
    // to the first call.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const ColumnDef &c : columnsFromSpec(kLibraryTableSpec))
            out.push_back(c.name);
        return out;
    }();
    return names;
}

int libraryColumnIndex(std::string_view name)
{
    const auto &cols = libraryColumns();
    auto it = std::find(cols.begin(), cols.end(), name);
    return it == cols.end() ? -1 : static_cast<int>(it - cols.begin());
}

std::string joinFolders(const std::vector<std::string> &folders)
{
    // Exact-byte de-duplication keeping each first occurrence: {"a","b","a"} joins to "a||b"; no
    // folders give empty text.
    std::vector<std::string> kept;
    for (const std::string &f : folders)
        if (std::find(kept.begin(), kept.end(), f) == kept.end())
            kept.push_back(f);
    std::string joined;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i)
            joined += "||";
        joined += kept[i];
    }
    return joined;
}

std::vector<std::string> splitFolders(const std::string &text) { return splitText(text, "||"); }

// No check here; every caller in this file has passed the name through isSafeIdentifier() before
// the result goes into SQL text.
std::string libraryTable(const std::string &name) { return "local_" + name; }

namespace {
const char *const kNameTaken = "已存在相同媒体库名,请更名重试";
const char *const kNameMissing = "请填写媒体库名";
} // namespace

bool LibraryCatalogue::ensureDataList()
{
    if (!m_db.isOpen())
        return false;
    if (m_db.tableExists("data_list"))
        return true;
    return m_db.createTable("data_list", columnsFromSpec(kDataListSpec));
}

LibraryCatalogue::CreateResult LibraryCatalogue::createLibraryTable(const std::string &name)
{
    // An unsafe name fails before any SQL is built.
    if (!isSafeIdentifier(name))
        return CreateResult::Failed;
    const std::string table = libraryTable(name);
    if (m_db.tableExists(table))
        return CreateResult::Exists;
    return m_db.createTable(table, columnsFromSpec(kLibraryTableSpec)) ? CreateResult::Created
                                                                       : CreateResult::Failed;
}

bool LibraryCatalogue::libraryTableExists(const std::string &name)
{
    return isSafeIdentifier(name) && m_db.tableExists(libraryTable(name));
}

bool LibraryCatalogue::writeLibraryFields(const LibraryRecord &record)
{
    // The indices are stored as decimal text, which readLibrary parses back with toInt; a name
    // without a row matches nothing, and SQLite does not count that as an error.
    return m_db.run("update data_list set movie_目录=?, movie_视图=?, movie_片名=?, "
                    "movie_副片名=? where only_code=?",
                    {joinFolders(record.folders), std::to_string(record.viewIndex),
                     std::to_string(record.titleIndex), std::to_string(record.subtitleIndex),
                     record.name});
}

std::string LibraryCatalogue::createLibrary(const LibraryRecord &record)
{
    if (record.name.empty())
        return kNameMissing;
    // Exists and Failed both end here, so an unsafe name also shows the taken-name message.
    if (createLibraryTable(record.name) != CreateResult::Created)
        return kNameTaken;
    // only_code is the primary key, so a leftover row under this name fails the insert even though
    // the table was just created.
    if (!m_db.run("insert into data_list (only_code) values (?)", {record.name}))
        return kNameTaken;
    writeLibraryFields(record);
    return {};
}

std::string LibraryCatalogue::saveLibrary(const std::string &currentName,
                                          const LibraryRecord &record)
{
    if (record.name.empty())
        return kNameMissing;
    // When either name is unsafe or renameTable refuses, the method returns before data_list or
    // the other stores are touched.
    if (record.name != currentName) {
        if (!isSafeIdentifier(record.name) || !isSafeIdentifier(currentName) ||
            !m_db.renameTable(libraryTable(currentName), libraryTable(record.name)))
            return kNameTaken;
        // The old row is deleted rather than updated; the insert below brings it back with a new,
        // highest rowid, so a renamed library moves to the end of libraryNames().
        m_db.run("delete from data_list where only_code=?", {currentName});
        // what the person kept about the library goes with its name
        renameLibraryPositions(m_db, currentName, record.name);
        renameLibrarySearches(m_db, currentName, record.name);
        renameLibraryFolderTimes(m_db, currentName, record.name);
    }
    // For an unchanged name the key is already there; the failed insert is expected.
    m_db.run("insert into data_list (only_code) values (?)", {record.name});
    writeLibraryFields(record);
    return {};
}

bool LibraryCatalogue::removeLibrary(const std::string &name)
{
    // These stores are cleared first and for any name, safe or not, so they go even when the table
    // cannot be dropped.
    removeLibraryPositions(m_db, name);
    removeLibrarySearches(m_db, name);
    removeLibraryFolderTimes(m_db, name);
    if (!isSafeIdentifier(name))
        return m_db.run("delete from data_list where only_code=?", {name});
    // The row is deleted even when the drop fails; true only when both succeed.
    const bool dropped = m_db.dropTable(libraryTable(name));
    const bool deleted = m_db.run("delete from data_list where only_code=?", {name});
    return dropped && deleted;
}

bool LibraryCatalogue::resetLibrary(const std::string &name)
{
    if (!isSafeIdentifier(name))
        return false;
    // Empties the titles only; the table, its data_list row and the stores keyed by its name stay.
    return m_db.execute("delete from " + libraryTable(name));
}

std::vector<std::string> LibraryCatalogue::libraryNames()
{
    std::vector<std::string> names;
    // New rows get a rowid above the largest, so libraries list in the order they were created or
    // last renamed.
    Statement st = m_db.prepare("select only_code from data_list order by rowid");
    while (st.step())
        names.push_back(st.columnBytes(0));
    return names;
}

std::optional<LibraryRecord> LibraryCatalogue::readLibrary(const std::string &name)
{
    // select * returns data_list's columns in kDataListSpec order, which indices 0 to 4 below
    // follow.
    Statement st = m_db.prepare("select * from data_list where only_code = ?");
    st.bind(1, name);
    if (!st.step())
        return std::nullopt;
    LibraryRecord r;
    r.name = st.columnBytes(0);
    r.folders = splitFolders(st.columnText(1));
    // A NULL or non-numeric index reads as 0; a NULL folder field gives no folders.
    r.viewIndex = toInt(st.columnText(2), 0);
    r.titleIndex = toInt(st.columnText(3), 0);
    r.subtitleIndex = toInt(st.columnText(4), 0);
    return r;
}

int64_t LibraryCatalogue::titleCount(const std::string &name)
{
    if (!isSafeIdentifier(name))
        return 0;
    Statement st = m_db.prepare("select count(*) from " + libraryTable(name));
    return st.step() ? st.columnInt(0) : 0;
}

} // namespace vesk

namespace vesk {

bool removeFolderFromLibrary(CatalogueDb &db, const std::string &library, const std::string &folder)
{
    LibraryCatalogue libraries(db);
    const auto record = libraries.readLibrary(library);
    if (!record)
        return false;
    // Unlike joinFolders there is no de-duplication: each kept folder gets a "||" prefix and the
    // first one is stripped, so {"a","b","a"} without "a" writes "b", and removing every folder
    // writes empty text.
    std::string joined;
    for (const std::string &f : record->folders)
        if (f != folder)
            joined += "||" + f;
    if (joined.rfind("||", 0) == 0)
        joined.erase(0, 2);
    return db.run("update data_list set movie_目录=? where only_code=?", {joined, library});
}

} // namespace vesk
