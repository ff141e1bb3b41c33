/*
 * Runs the single-row UPDATE and DELETE statements that set a title's favourite and watched marks
 * and remove its row, folding the prepare, execute and row-count outcomes into a MarkResult. Each
 * public function first checks the library name with isSafeIdentifier because the table name is
 * pasted into the SQL, while the key and values are bound. Toggles read the current mark and then
 * write its opposite through the setters, as two separate statements.
 */
#include "library/titlerow.h"

#include "scan/titlereader.h"
#include "storage/cataloguedb.h"
#include "storage/catalogueschema.h"

namespace vesk
{

namespace {

// A missing row or failed step returns an empty string, which callers treat as not "真".
std::string readMark(CatalogueDb &db, const std::string &table, const char *column,
                     const std::string &key)
{
    Statement st = db.prepare(std::string("select ") + column + " from " + table +
                              " where only_code = ?");
    st.bind(1, key);
    return st.step() ? st.columnText(0) : std::string();
}

} // namespace

MarkResult writeTitleRow(CatalogueDb &db, const std::string &sql,
                         const std::vector<std::string> &values)
{
    MarkResult result;
    bool prepared = false;
    Statement st = db.prepare(sql, &prepared);
    // A statement that did not prepare returns before binding, with the database's code and
    // message turned into popup text by catalogueWriteFailure.
    if (!prepared) {
        result.failure = catalogueWriteFailure(db.lastErrorCode(), db.errorMessage());
        return result;
    }
    st.bindAll(values);
    if (!st.exec()) {
        result.failure = catalogueWriteFailure(db.lastErrorCode(), db.errorMessage());
        return result;
    }
    // After a successful exec, zero changes means the WHERE matched no row; that is reported as
    // rowMissing, not as a SQL failure.
    if (db.changes() == 0)
        return titleRowMissing();
    result.written = true;
    return result;
}

MarkResult titleRowMissing()
{
    MarkResult result;
    result.rowMissing = true;
    result.failure = kMarkTitleMissing;
    return result;
}

namespace {

MarkResult writeMark(CatalogueDb &db, const std::string &sql,
                     const std::vector<std::string> &values, bool on)
{
    MarkResult result = writeTitleRow(db, sql, values);
    // The requested state is copied onto the result whether or not the write happened.
    result.on = on;
    return result;
}

} // namespace

MarkResult setFavourite(CatalogueDb &db, const std::string &library, const std::string &key,
                        bool on)
{
    // An unusable library name is reported like a missing row, so the caller shows
    // kMarkTitleMissing.
    if (!isSafeIdentifier(library))
        return titleRowMissing();
    return writeMark(db, "update " + libraryTable(library) + " set state_收藏=? where only_code=?",
                     {on ? "真" : "假", key}, on);
}

MarkResult setWatched(CatalogueDb &db, const std::string &library, const std::string &key,
                      bool on)
{
    if (!isSafeIdentifier(library))
        return titleRowMissing();
    // One statement: the mark and its time land together or not at all.
    return writeMark(db,
                     "update " + libraryTable(library) +
                         " set state_已看=?, state_观看=? where only_code=?",
                     {on ? "真" : "假", on ? nowText() : std::string(), key}, on);
}

MarkResult toggleFavourite(CatalogueDb &db, const std::string &library, const std::string &key)
{
    if (!isSafeIdentifier(library))
        return titleRowMissing();
    // Any stored text other than "真", including the empty text of an absent row, turns the mark
    // on; the write that follows then finds no row and reports it missing.
    const bool on = readMark(db, libraryTable(library), "state_收藏", key) != "真";
    return setFavourite(db, library, key, on);
}

MarkResult toggleWatched(CatalogueDb &db, const std::string &library, const std::string &key)
{
    if (!isSafeIdentifier(library))
        return titleRowMissing();
    const bool on = readMark(db, libraryTable(library), "state_已看", key) != "真";
    return setWatched(db, library, key, on);
}

bool removeTitleRow(CatalogueDb &db, const std::string &library, const std::string &key,
                    std::string *error)
{
    // Here an unusable library gives false with a message shaped like SQLite's own "no such
    // table", rather than a missing-row result.
    if (!isSafeIdentifier(library)) {
        if (error)
            *error = "no such table: " + libraryTable(library);
        return false;
    }
    return db.run("delete from " + libraryTable(library) + " where only_code=?", {key}, error);
}

} // namespace vesk
