#pragma once
// The catalogue database: one SQLite connection over 配置/VESK.db and its
// statements. Values and keys are always bound parameters; only table and
// column names, which pass isSafeIdentifier() first, are ever part of SQL text.
//
// The connection is opened in serialised mode, so the refresh worker and the
// UI thread may use it at the same time; each query owns its own Statement.
//
// Another process (veskctl, or a second window on the same data folder) may
// write the same file at the same time. Every connection waits kBusyTimeoutMs
// for another's lock, and every transaction this layer opens takes the write
// lock at its start (BEGIN IMMEDIATE), where waiting is always possible.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace vesk {

// SQLite type words by type code (1 Byte ... 12 Text, anything else empty).
std::string_view sqlTypeWord(int typeCode);

struct ColumnDef {
    std::string name;
    int typeCode = 11;
    int size = 255;
    int attributes = 0; // 1 primary key, 2 auto-increment, 4 not null, 8 unique
    std::string defaultValue;
    std::string check;
};

// Builds "create table NAME (col type(size) attrs,...,Unique(..),primary key(..))".
std::string buildCreateTableSql(std::string_view table, const std::vector<ColumnDef> &columns,
                                std::string_view uniqueColumns = {},
                                std::string_view primaryKey = {});

// True when every character is an ASCII letter, digit, '_' or '$', or a byte of
// a non-ASCII character: what SQLite accepts in an unquoted name. Empty is false.
bool isSafeIdentifier(std::string_view name);

// How long a statement waits for another connection's write lock before it
// fails with SQLITE_BUSY. Long enough to outlast one batch of a refresh in
// another process (it commits every kRefreshBatchMs) many times over; short
// enough that a window waiting on the UI thread says "失败" instead of hanging.
inline constexpr int kBusyTimeoutMs = 5000;
// While waiting, the lock is tried again every kBusyPollMs. SQLite's own
// time-out sleeps up to 100 ms between tries and keeps missing the short gap
// a refresh in another process leaves between two batches; a short, even
// step always lands in it.
inline constexpr int kBusyPollMs = 2;

// True for the result codes that mean another connection holds the lock
// (SQLITE_BUSY, SQLITE_LOCKED and their extended forms).
bool isBusyCode(int code);

// The popup text for a write the catalogue refused: busy codes say that
// another program is writing; anything else gives SQLite's message.
std::string catalogueWriteFailure(int code, const std::string &message);

class Statement {
public:
    Statement() = default;
    Statement(sqlite3_stmt *handle) : m_handle(handle) {}
    ~Statement() { finalize(); }
    Statement(Statement &&other) noexcept : m_handle(other.m_handle) { other.m_handle = nullptr; }
    Statement &operator=(Statement &&other) noexcept;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    [[nodiscard]] bool isValid() const { return m_handle != nullptr; }

    // Binds are 1-based, as in SQLite. Text is bound as its exact bytes.
    Statement &bind(int index, std::string_view text);
    Statement &bindNull(int index);
    Statement &bindInt(int index, int64_t value);
    Statement &bindDouble(int index, double value);
    // Binds every value in order from index 1.
    Statement &bindAll(const std::vector<std::string> &values);

    // True while a row is ready; false at the end, on error and when empty.
    bool step();
    // Runs to the end; true when the statement finished without error.
    bool exec();
    // Resets so the statement can run again with new binds.
    void reset();

    // The column's text as stored (UTF-8); empty for NULL.
    [[nodiscard]] std::string columnText(int index) const;
    // The column's bytes as stored, byte for byte; empty for NULL.
    [[nodiscard]] std::string columnBytes(int index) const;
    // The same bytes without a copy; valid until the next step, reset or finalize.
    [[nodiscard]] std::string_view columnView(int index) const;
    [[nodiscard]] bool columnIsNull(int index) const;
    [[nodiscard]] int64_t columnInt(int index) const;
    [[nodiscard]] double columnDouble(int index) const;
    [[nodiscard]] int columnCount() const;
    [[nodiscard]] std::string columnName(int index) const;

    // count(*) over this statement's SQL with its parameters expanded; 0 on failure.
    [[nodiscard]] int64_t rowCount() const;

    int finalize();
    sqlite3_stmt *handle() const { return m_handle; }

private:
    sqlite3_stmt *m_handle = nullptr;
};

class CatalogueDb {
public:
    CatalogueDb() = default;
    ~CatalogueDb();
    CatalogueDb(const CatalogueDb &) = delete;
    CatalogueDb &operator=(const CatalogueDb &) = delete;

    // Opens an existing file read-write, without creating it (flags 2). A file
    // that is not a database, is damaged at its start or can only be read
    // fails the open (errorMessage() says why) and is left as it was.
    // mapForReading reads the file through a memory map: full-table views and
    // searches of large libraries take half the time, at the price of the
    // mapped file counting in the process's resident memory. The window uses
    // it; veskctl does not.
    bool open(const std::string &path, bool mapForReading = false);
    void close();
    [[nodiscard]] bool isOpen() const { return m_db != nullptr; }
    sqlite3 *handle() const { return m_db; }

    // Runs SQL with no row callback. On failure the message goes to *error.
    bool execute(const std::string &sql, std::string *error = nullptr);
    // Prepares the whole text; *ok tells whether SQLite accepted it.
    Statement prepare(const std::string &sql, bool *ok = nullptr);
    // prepare + bindAll + exec.
    bool run(const std::string &sql, const std::vector<std::string> &values,
             std::string *error = nullptr);

    bool tableExists(const std::string &name);
    bool createTable(const std::string &name, const std::vector<ColumnDef> &columns,
                     std::string_view uniqueColumns = {}, std::string_view primaryKey = {},
                     std::string *error = nullptr);
    bool dropTable(const std::string &name);
    bool renameTable(const std::string &oldName, const std::string &newName);

    int beginSavepoint(const std::string &name);
    int releaseSavepoint(const std::string &name);
    int rollbackToSavepoint(const std::string &name);

    // Rows changed by the last statement on this connection.
    int changes() const;
    // SQLite's message for the last failure on this connection ("file is not
    // a database", "database or disk is full"); after a failed open, why.
    std::string errorMessage() const;
    // True when the last failure on this connection was the disk refusing a
    // write (full, an I/O error, read-only) rather than the statement itself.
    // SQLite may have rolled the whole transaction back by then.
    [[nodiscard]] bool writeRefused() const;

    // The (extended) result code of the last failure on this connection.
    int lastErrorCode() const;

private:
    sqlite3 *m_db = nullptr;
    std::string m_openError;
    std::chrono::steady_clock::time_point m_busySince; // the busy handler's current wait
};

// A savepoint that rolls back and releases unless release() was called.
// When no transaction is open yet, it opens one with BEGIN IMMEDIATE first and
// commits it on release: the write lock is taken at once (waiting out another
// writer through the busy time-out) instead of at the first write, where a
// reader that must become a writer after another connection committed gets
// SQLITE_BUSY without any wait. isOpen() is false when the lock could not be
// had; errorCode() and errorMessage() then say why.
class Savepoint {
public:
    Savepoint(CatalogueDb &db, std::string name);
    ~Savepoint();
    Savepoint(const Savepoint &) = delete;
    Savepoint &operator=(const Savepoint &) = delete;
    [[nodiscard]] bool isOpen() const { return m_open; }
    [[nodiscard]] int errorCode() const { return m_errorCode; }
    // Keeps the changes: 0 (SQLITE_OK) on success; with a transaction of its
    // own, the commit. When the release fails the changes are rolled back,
    // and errorCode() and errorMessage() say why (a busy or full catalogue).
    int release();
    [[nodiscard]] const std::string &errorMessage() const { return m_error; }

private:
    void rollback();

    CatalogueDb &m_db;
    std::string m_name;
    std::string m_error;
    bool m_open = false;
    bool m_ownsTransaction = false;
    int m_errorCode = 0;
};

} // namespace vesk
