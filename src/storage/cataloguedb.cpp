/*
 * Wraps the SQLite C API for the catalogue. Statement owns one prepared statement and turns every
 * call on an empty one into a no-op or zero. CatalogueDb owns the connection, opens it only after
 * proving the file is a writable database, waits out other writers by clock time, and runs SQL,
 * schema changes and savepoints. Savepoint nests a named savepoint in an outer transaction or, at
 * top level, begins an immediate transaction itself and commits or rolls back as a whole.
 */
#include "storage/cataloguedb.h"

#include <sqlite3.h>

#include <chrono>

namespace vesk {

// Code 9 and any unknown code give an empty word, so the column is written without a type.
std::string_view sqlTypeWord(int typeCode)
{
    switch (typeCode) {
    case 1: return "Byte";
    case 2: return "Smallint";
    case 3: return "Integer";
    case 4: return "BigInt";
    case 5: return "Decimal";
    case 6: return "Double";
    case 7: return "Bit";
    case 8: return "DateTime";
    case 10: return "VarChar";
    case 11: return "Blob";
    case 12: return "Text";
    default: return "";
    }
}

// Bits combine: 1|4 gives "Primary Key Not Null"; without bit 1 the text begins with a space,
// following the caller's own space.
static std::string attributeText(int attributes)
{
    std::string text;
    if (attributes & 1)
        text = "Primary Key";
    if (attributes & 2)
        text += " AutoIncrement";
    if (attributes & 4)
        text += " Not Null";
    if (attributes & 8)
        text += " Unique";
    return text;
}

std::string buildCreateTableSql(std::string_view table, const std::vector<ColumnDef> &columns,
                                std::string_view uniqueColumns, std::string_view primaryKey)
{
    // A column named id with type code 3 and attribute 1 gives "id Integer Primary Key"; a nonzero
    // size adds "(n)" after the type, as in VarChar(255).
    std::string sql = "create table ";
    sql += table;
    if (!columns.empty())
        sql += " (";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const ColumnDef &c = columns[i];
        sql += c.name;
        sql += ' ';
        sql += sqlTypeWord(c.typeCode);
        if (c.size != 0)
            sql += "(" + std::to_string(c.size) + ")";
        if (c.attributes != 0)
            sql += " " + attributeText(c.attributes);
        if (!c.defaultValue.empty())
            sql += " Default " + c.defaultValue;
        if (!c.check.empty())
            sql += " Check(" + c.check + ")";
        if (i + 1 < columns.size())
            sql += ',';
    }
    if (!uniqueColumns.empty()) {
        sql += ",Unique(";
        sql += uniqueColumns;
        sql += ')';
    }
    if (!primaryKey.empty()) {
        sql += ",primary key(";
        sql += primaryKey;
        sql += ')';
    }
    if (!columns.empty())
        sql += ')';
    return sql;
}

bool isSafeIdentifier(std::string_view name)
{
    // Accepts ASCII letters, digits, '_' and '$', and lets every non-ASCII byte through; anything
    // else, quotes and spaces included, refuses the name, which callers paste into SQL unquoted.
    if (name.empty())
        return false;
    for (unsigned char c : name) {
        if (c >= 0x80)
            continue;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '_' || c == '$')
            continue;
        return false;
    }
    return true;
}

bool isBusyCode(int code)
{
    // Extended result codes keep the primary code in the low byte, so SQLITE_BUSY_SNAPSHOT and its
    // kind still count as busy.
    const int primary = code & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

std::string catalogueWriteFailure(int code, const std::string &message)
{
    // Busy or locked gives a note asking to try again later; any other failure shows SQLite's
    // message after a fixed prefix.
    if (isBusyCode(code))
        return "数据库正被其他程序写入,未能保存,请稍后再试...";
    return "数据库写入失败: " + message;
}

// ---- Statement ----

Statement &Statement::operator=(Statement &&other) noexcept
{
    // Finalizes the handle held before taking over the other's, which is left null so only this
    // object owns it.
    if (this != &other) {
        finalize();
        m_handle = other.m_handle;
        other.m_handle = nullptr;
    }
    return *this;
}

Statement &Statement::bind(int index, std::string_view text)
{
    if (m_handle)
        sqlite3_bind_text(m_handle, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
    return *this;
}

Statement &Statement::bindNull(int index)
{
    if (m_handle)
        sqlite3_bind_null(m_handle, index);
    return *this;
}

Statement &Statement::bindInt(int index, int64_t value)
{
    if (m_handle)
        sqlite3_bind_int64(m_handle, index, value);
    return *this;
}

Statement &Statement::bindDouble(int index, double value)
{
    if (m_handle)
        sqlite3_bind_double(m_handle, index, value);
    return *this;
}

Statement &Statement::bindAll(const std::vector<std::string> &values)
{
    for (std::size_t i = 0; i < values.size(); ++i)
        bind(static_cast<int>(i + 1), values[i]);
    return *this;
}

bool Statement::step()
{
    if (!m_handle)
        return false;
    // false means no row, whether the rows ran out or the step failed.
    return sqlite3_step(m_handle) == SQLITE_ROW;
}

bool Statement::exec()
{
    if (!m_handle)
        return false;
    int rc;
    // Result rows are stepped through unread, so a statement that returns rows still runs to
    // completion; only SQLITE_DONE counts as success.
    while ((rc = sqlite3_step(m_handle)) == SQLITE_ROW) {
    }
    return rc == SQLITE_DONE;
}

void Statement::reset()
{
    if (m_handle) {
        // Reset alone keeps earlier bindings, so they are cleared too, leaving every parameter
        // NULL for the next use.
        sqlite3_reset(m_handle);
        sqlite3_clear_bindings(m_handle);
    }
}

std::string Statement::columnText(int index) const { return columnBytes(index); }

std::string Statement::columnBytes(int index) const
{
    return std::string(columnView(index));
}

std::string_view Statement::columnView(int index) const
{
    if (!m_handle)
        return {};
    // Reading as a blob gives the stored bytes without text conversion; the view points into
    // SQLite's buffer and lasts only until the next step, reset or finalize. NULL and empty values
    // give an empty view.
    const void *data = sqlite3_column_blob(m_handle, index);
    const int size = sqlite3_column_bytes(m_handle, index);
    if (!data || size <= 0)
        return {};
    return std::string_view(static_cast<const char *>(data), static_cast<std::size_t>(size));
}

bool Statement::columnIsNull(int index) const
{
    return !m_handle || sqlite3_column_type(m_handle, index) == SQLITE_NULL;
}

int64_t Statement::columnInt(int index) const
{
    return m_handle ? sqlite3_column_int64(m_handle, index) : 0;
}

double Statement::columnDouble(int index) const
{
    return m_handle ? sqlite3_column_double(m_handle, index) : 0.0;
}

int Statement::columnCount() const { return m_handle ? sqlite3_column_count(m_handle) : 0; }

std::string Statement::columnName(int index) const
{
    const char *name = m_handle ? sqlite3_column_name(m_handle, index) : nullptr;
    return name ? name : "";
}

int64_t Statement::rowCount() const
{
    if (!m_handle)
        return 0;
    // Counts rows by wrapping this statement's SQL, with bound values written in, in select
    // count(*) and running that separately; this statement's own position is untouched.
    char *expanded = sqlite3_expanded_sql(m_handle);
    if (!expanded)
        return 0;
    std::string sql = std::string("select count(*) from (") + expanded + ")";
    sqlite3_free(expanded);
    sqlite3_stmt *count = nullptr;
    if (sqlite3_prepare_v2(sqlite3_db_handle(m_handle), sql.c_str(), -1, &count, nullptr) !=
        SQLITE_OK) {
        sqlite3_finalize(count);
        return 0;
    }
    int64_t n = 0;
    if (sqlite3_step(count) == SQLITE_ROW)
        n = sqlite3_column_int64(count, 0);
    sqlite3_finalize(count);
    return n;
}

int Statement::finalize()
{
    if (!m_handle)
        return SQLITE_OK;
    const int rc = sqlite3_finalize(m_handle);
    m_handle = nullptr;
    return rc;
}

// ---- CatalogueDb ----

namespace {

// The busy handler: true (try again) until kBusyTimeoutMs have passed since
// the first try of this wait. Counted on the clock, not in tries: on a busy
// machine each short sleep takes longer than asked. The connection is
// serialised, so one wait at a time uses its start time.
int waitWhileBusy(void *startOfWait, int tries)
{
    auto &start = *static_cast<std::chrono::steady_clock::time_point *>(startOfWait);
    const auto now = std::chrono::steady_clock::now();
    // tries 0 is the first call of a new wait, so the clock restarts there; returning 0 makes
    // SQLite give up with SQLITE_BUSY.
    if (tries == 0)
        start = now;
    else if (now - start >= std::chrono::milliseconds(kBusyTimeoutMs))
        return 0;
    sqlite3_sleep(kBusyPollMs);
    return 1;
}

} // namespace

CatalogueDb::~CatalogueDb() { close(); }

bool CatalogueDb::open(const std::string &path, bool mapForReading)
{
    // Reopening closes any earlier connection first; on any failure m_db stays null and
    // m_openError holds the reason.
    close();
    sqlite3 *db = nullptr;
    m_openError.clear();
    const int rc = sqlite3_open_v2(path.c_str(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open may still hand back a handle carrying the message, which must be closed;
        // without one only the code's text is available.
        m_openError = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        return false;
    }
    // SQLite reads the file only at the first statement. Reading the schema
    // now turns a file that is not a database (or a truncated one) into a
    // failed open with SQLite's own message, before anything could write to
    // it. A file SQLite could open only for reading would fail every save
    // later on; it is refused the same way.
    // Another process may hold the write lock right now (veskctl refreshing
    // while the window runs): wait for it, polled as waitWhileBusy says.
    sqlite3_busy_handler(db, waitWhileBusy, &m_busySince);
    int failure = sqlite3_exec(db, "PRAGMA schema_version", nullptr, nullptr, nullptr);
    if (failure != SQLITE_OK)
        m_openError = sqlite3_errmsg(db);
    else if (sqlite3_db_readonly(db, "main") == 1)
        m_openError = sqlite3_errstr(failure = SQLITE_READONLY);
    if (failure != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    m_db = db;
    // The catalogue stays in the rollback-journal mode: WAL would let readers
    // pass a writer, but it needs its -shm and -wal files even to read, so a
    // full disk or a read-only data folder would lose the whole catalogue
    // instead of only its writes. Short write batches keep readers waiting
    // at most a batch.
    sqlite3_extended_result_codes(m_db, 1);
    // Writes still go through the journal either way.
    if (mapForReading)
        sqlite3_exec(m_db, "PRAGMA mmap_size=268435456", nullptr, nullptr, nullptr);
    return true;
}

void CatalogueDb::close()
{
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

bool CatalogueDb::execute(const std::string &sql, std::string *error)
{
    if (!m_db)
        return false;
    char *message = nullptr;
    const int rc = sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &message);
    if (error && message)
        *error = message;
    sqlite3_free(message);
    return rc == SQLITE_OK;
}

Statement CatalogueDb::prepare(const std::string &sql, bool *ok)
{
    sqlite3_stmt *stmt = nullptr;
    int rc = SQLITE_MISUSE;
    if (m_db)
        rc = sqlite3_prepare_v2(m_db, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        stmt = nullptr;
    }
    if (ok)
        *ok = rc == SQLITE_OK && stmt != nullptr;
    return Statement(stmt);
}

bool CatalogueDb::run(const std::string &sql, const std::vector<std::string> &values,
                      std::string *error)
{
    bool ok = false;
    Statement st = prepare(sql, &ok);
    if (!ok) {
        if (error && m_db)
            *error = sqlite3_errmsg(m_db);
        return false;
    }
    st.bindAll(values);
    const bool done = st.exec();
    if (!done && error && m_db)
        *error = sqlite3_errmsg(m_db);
    return done;
}

bool CatalogueDb::tableExists(const std::string &name)
{
    bool ok = false;
    // A failed prepare or step reads as the table being absent.
    Statement st =
        prepare("select count(*) from sqlite_master where type='table' and tbl_name=?", &ok);
    if (!ok)
        return false;
    st.bind(1, name);
    if (!st.step())
        return false;
    return st.columnInt(0) != 0;
}

bool CatalogueDb::createTable(const std::string &name, const std::vector<ColumnDef> &columns,
                              std::string_view uniqueColumns, std::string_view primaryKey,
                              std::string *error)
{
    if (!isSafeIdentifier(name)) {
        if (error)
            *error = "unusable table name";
        return false;
    }
    return execute(buildCreateTableSql(name, columns, uniqueColumns, primaryKey), error);
}

bool CatalogueDb::dropTable(const std::string &name)
{
    // Table names cannot be bound as parameters, so they are checked before being joined into the
    // SQL.
    if (!isSafeIdentifier(name))
        return false;
    return execute("drop table if exists " + name);
}

bool CatalogueDb::renameTable(const std::string &oldName, const std::string &newName)
{
    if (!isSafeIdentifier(oldName) || !isSafeIdentifier(newName))
        return false;
    return execute("alter table " + oldName + " rename to " + newName);
}

int CatalogueDb::beginSavepoint(const std::string &name)
{
    if (!m_db)
        return SQLITE_MISUSE;
    // The name is quoted as an identifier; the savepoint calls return SQLite's code, or
    // SQLITE_MISUSE when no connection is open.
    return sqlite3_exec(m_db, ("SAVEPOINT \"" + name + "\"").c_str(), nullptr, nullptr, nullptr);
}

int CatalogueDb::releaseSavepoint(const std::string &name)
{
    if (!m_db)
        return SQLITE_MISUSE;
    return sqlite3_exec(m_db, ("RELEASE \"" + name + "\"").c_str(), nullptr, nullptr, nullptr);
}

int CatalogueDb::rollbackToSavepoint(const std::string &name)
{
    if (!m_db)
        return SQLITE_MISUSE;
    return sqlite3_exec(m_db, ("ROLLBACK TO \"" + name + "\"").c_str(), nullptr, nullptr,
                        nullptr);
}

std::string CatalogueDb::errorMessage() const
{
    return m_db ? std::string(sqlite3_errmsg(m_db)) : m_openError;
}

// True when the last error is a full disk, an I/O error, a read-only file or a file that cannot be
// opened, as opposed to other failures.
bool CatalogueDb::writeRefused() const
{
    if (!m_db)
        return false;
    switch (sqlite3_errcode(m_db)) {
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
        return true;
    default:
        return false;
    }
}

int CatalogueDb::changes() const { return m_db ? sqlite3_changes(m_db) : 0; }

int CatalogueDb::lastErrorCode() const
{
    return m_db ? sqlite3_extended_errcode(m_db) : SQLITE_MISUSE;
}

// ---- Savepoint ----

Savepoint::Savepoint(CatalogueDb &db, std::string name) : m_db(db), m_name(std::move(name))
{
    // Without a connection the savepoint never opens: m_open stays false and release reports
    // misuse.
    sqlite3 *handle = m_db.handle();
    if (!handle) {
        m_errorCode = SQLITE_MISUSE;
        m_error = m_db.errorMessage();
        return;
    }
    // At top level (autocommit on), an IMMEDIATE transaction is begun first, taking the write lock
    // at the start and waiting through the busy handler, rather than at the first write.
    if (sqlite3_get_autocommit(handle)) {
        m_errorCode = sqlite3_exec(handle, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if (m_errorCode != SQLITE_OK) {
            m_error = m_db.errorMessage();
            return;
        }
        m_ownsTransaction = true;
    }
    // Inside an outer transaction only the named savepoint is begun, giving a nested undo point.
    m_errorCode = m_db.beginSavepoint(m_name);
    m_open = m_errorCode == SQLITE_OK;
    if (!m_open) {
        m_error = m_db.errorMessage();
        // If the savepoint fails, the transaction begun just above is rolled back so no write lock
        // stays held.
        if (m_ownsTransaction) {
            sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
            m_ownsTransaction = false;
        }
    }
}

Savepoint::~Savepoint()
{
    // A savepoint never released is undone when it goes out of scope, so an early return or
    // exception discards its writes.
    if (m_open)
        rollback();
}

void Savepoint::rollback()
{
    // m_open is cleared first, so the destructor never rolls back a second time.
    m_open = false;
    if (m_ownsTransaction) {
        m_ownsTransaction = false;
        sqlite3_exec(m_db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        return;
    }
    // ROLLBACK TO undoes the changes but keeps the savepoint on the stack, so it is then released;
    // the outer transaction stays open.
    m_db.rollbackToSavepoint(m_name);
    m_db.releaseSavepoint(m_name);
}

int Savepoint::release()
{
    if (!m_open) {
        m_error = "savepoint not open";
        return SQLITE_MISUSE;
    }
    if (!m_ownsTransaction) {
        const int rc = m_db.releaseSavepoint(m_name);
        // A failed release rolls back to the savepoint, so its changes do not stay in the outer
        // transaction.
        if (rc != SQLITE_OK) {
            m_error = m_db.errorMessage();
            m_errorCode = rc;
            rollback();
        }
        m_open = false;
        return rc;
    }
    // The whole transaction is ours: COMMIT ends the savepoint with it. When
    // the commit fails (busy, or the disk refuses it) the changes must not
    // linger in an open transaction that holds the catalogue's write lock and
    // lands with some later commit: they are rolled back.
    const int rc = sqlite3_exec(m_db.handle(), "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        m_error = m_db.errorMessage();
        m_errorCode = rc;
        rollback();
        return rc;
    }
    m_open = false;
    m_ownsTransaction = false;
    return rc;
}

} // namespace vesk
