/*
 * Keeps named search texts per library in one table, which is created only when the first search
 * is added. The readers and the whole-library functions check that the table exists first, and
 * give empty results or do nothing when it is absent, so a catalogue that never saved a search is
 * left untouched. Add, rename and remove validate their input and look the name up through
 * savedSearchText before running one statement. Each returns an empty string on success, else a
 * message to show.
 */
#include "storage/savedsearchstore.h"

#include "storage/cataloguedb.h"

#include <algorithm>

namespace vesk
{

namespace
{

constexpr const char *kTable = "saved_searches";

// Checking first means the usual case, an existing table, runs no create statement.
bool ensureTable(CatalogueDb &db)
{
    if (db.tableExists(kTable))
        return true;
    return db.execute("create table if not exists saved_searches (library Text Not Null, "
                      "name Text Not Null, text Text Not Null, primary key(library, name))");
}

// A line break or a tab would split the name or the text in veskctl's lines.
bool oneLine(const std::string &text)
{
    return std::none_of(text.begin(), text.end(),
                        [](char c) { return c == '\n' || c == '\r' || c == '\t'; });
}

std::string writeFailure(CatalogueDb &db)
{
    return catalogueWriteFailure(db.lastErrorCode(), db.errorMessage());
}

// A table that does not exist yet reads as no name taken, because savedSearchText returns nothing
// then.
bool nameTaken(CatalogueDb &db, const std::string &library, const std::string &name)
{
    return savedSearchText(db, library, name).has_value();
}

} // namespace

std::vector<SavedSearch> savedSearches(CatalogueDb &db, const std::string &library)
{
    std::vector<SavedSearch> out;
    if (!db.tableExists(kTable))
        return out;
    // Rows come back in rowid order, which is the order of their inserts; a rename updates the row
    // in place, so a renamed search keeps its place in the list.
    Statement st =
        db.prepare("select name, text from saved_searches where library=? order by rowid");
    st.bind(1, library);
    while (st.step())
        out.push_back({st.columnBytes(0), st.columnBytes(1)});
    return out;
}

std::optional<std::string> savedSearchText(CatalogueDb &db, const std::string &library,
                                           const std::string &name)
{
    if (!db.tableExists(kTable))
        return std::nullopt;
    Statement st = db.prepare("select text from saved_searches where library=? and name=?");
    st.bind(1, library).bind(2, name);
    if (!st.step())
        return std::nullopt;
    return st.columnBytes(0);
}

std::string addSavedSearch(CatalogueDb &db, const std::string &library, const std::string &name,
                           const std::string &text)
{
    // Input is checked before ensureTable, so a refused add never creates the table.
    if (name.empty())
        return kSavedSearchNameMissing;
    if (text.empty())
        return kSavedSearchTextMissing;
    if (!oneLine(name) || !oneLine(text))
        return kSavedSearchControlCharacter;
    if (!ensureTable(db))
        return writeFailure(db);
    // Checked here so that a duplicate gets the readable message; otherwise the primary key on
    // (library, name) would make the insert fail with a write failure.
    if (nameTaken(db, library, name))
        return kSavedSearchNameTaken;
    if (!db.run("insert into saved_searches (library, name, text) values (?, ?, ?)",
                {library, name, text}))
        return writeFailure(db);
    return {};
}

std::string renameSavedSearch(CatalogueDb &db, const std::string &library,
                              const std::string &from, const std::string &to)
{
    if (to.empty())
        return kSavedSearchNameMissing;
    if (!oneLine(to))
        return kSavedSearchControlCharacter;
    if (!nameTaken(db, library, from))
        return kSavedSearchMissing + from;
    // Compared after the existence check: renaming a missing search to its own name still reports
    // it missing, while an existing one renamed to itself succeeds without writing.
    if (from == to)
        return {};
    if (nameTaken(db, library, to))
        return kSavedSearchNameTaken;
    if (!db.run("update saved_searches set name=? where library=? and name=?", {to, library, from}))
        return writeFailure(db);
    return {};
}

std::string removeSavedSearch(CatalogueDb &db, const std::string &library, const std::string &name)
{
    if (!nameTaken(db, library, name))
        return kSavedSearchMissing + name;
    if (!db.run("delete from saved_searches where library=? and name=?", {library, name}))
        return writeFailure(db);
    return {};
}

// The result of run is not reported; with no table there is nothing to move.
void renameLibrarySearches(CatalogueDb &db, const std::string &from, const std::string &to)
{
    if (db.tableExists(kTable))
        db.run("update saved_searches set library=? where library=?", {to, from});
}

void removeLibrarySearches(CatalogueDb &db, const std::string &library)
{
    if (db.tableExists(kTable))
        db.run("delete from saved_searches where library=?", {library});
}

} // namespace vesk
