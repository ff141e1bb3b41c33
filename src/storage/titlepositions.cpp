/*
 * Keeps the playback position of each file of a title, per library, in one table that is created
 * on the first store. storeFilePosition refuses values isStorablePosition rejects and deletes the
 * row once isFinished says the file was watched through. Otherwise it inserts or updates the row
 * with a stamp that orders the continue-watching view. The readers share readPositions and return
 * nothing while the table is absent, and the clear functions treat an absent table as success.
 */
#include "storage/titlepositions.h"

#include "storage/cataloguedb.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace vesk
{

namespace
{

constexpr const char *kTable = "play_positions";

// Keys are bound as text with their exact bytes, as only_code is, so the
// two compare equal in a join.
bool ensureTable(CatalogueDb &db)
{
    if (db.tableExists(kTable))
        return true;
    return db.execute("create table if not exists play_positions (library Text Not Null, "
                      "title Text Not Null, file Text Not Null, position Double Not Null, "
                      "duration Double Not Null, stamp Integer Not Null, "
                      "primary key(library, title, file))");
}

int64_t wallClockMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Milliseconds are all a position needs; the rest is noise from the decoder.
double roundedSeconds(double seconds)
{
    // Negative input becomes 0; 12.34567 becomes 12.346.
    return std::round(std::max(0.0, seconds) * 1000.0) / 1000.0;
}

// where and order are pasted into the statement text, so only the fixed fragments below are passed
// in; values are bound to the placeholders in order.
std::vector<FilePosition> readPositions(CatalogueDb &db, const std::string &where,
                                        const std::vector<std::string> &values,
                                        const std::string &order)
{
    std::vector<FilePosition> out;
    if (!db.tableExists(kTable))
        return out;
    Statement st = db.prepare("select title, file, position, duration, stamp from play_positions "
                              "where " + where + " order by " + order);
    st.bindAll(values);
    while (st.step()) {
        FilePosition p;
        p.title = st.columnBytes(0);
        p.file = st.columnBytes(1);
        p.position = st.columnDouble(2);
        p.duration = st.columnDouble(3);
        p.stamp = st.columnInt(4);
        out.push_back(std::move(p));
    }
    return out;
}

} // namespace

// A position slightly past the end, up to the overshoot allowance, passes here, and
// storeFilePosition then clamps it to the duration.
bool isStorablePosition(double position, double duration)
{
    // the comparisons are false for NaN as well
    return std::isfinite(position) && std::isfinite(duration) &&
           duration >= kShortestPositionDuration && duration <= kLongestPositionDuration &&
           position >= 0 && position <= duration + kPositionOvershootSeconds;
}

bool isResumable(double position, double duration)
{
    // A position from the minimum up to the share of the duration resumes, one past that share is
    // finished instead, and one below the minimum is neither. At exactly the share it still
    // resumes, because this test uses <= and isFinished uses >.
    return duration > 0 && position >= kResumeMinimumSeconds &&
           position <= kResumeMaximumShare * duration;
}

bool isFinished(double position, double duration)
{
    return duration > 0 && position > kResumeMaximumShare * duration;
}

double resumeStart(double position)
{
    // Starts the lead time early, but never before 0.
    return std::max(0.0, position - kResumeLeadSeconds);
}

PositionWrite storeFilePosition(CatalogueDb &db, const std::string &library,
                                const std::string &title, const std::string &file,
                                double position, double duration, std::string *error)
{
    if (!isStorablePosition(position, duration)) {
        if (error)
            *error = kPositionOutOfRange;
        return PositionWrite::Failed;
    }
    // Clamping before isFinished lets an overshoot count as the end of the file.
    position = std::min(position, duration);
    auto failed = [&] {
        if (error)
            *error = catalogueWriteFailure(db.lastErrorCode(), db.errorMessage());
        return PositionWrite::Failed;
    };
    // The table is made even when the write turns out to be a delete, so the delete has a table to
    // run on.
    if (!ensureTable(db))
        return failed();
    if (isFinished(position, duration)) {
        if (!db.run("delete from play_positions where library=? and title=? and file=?",
                    {library, title, file}))
            return failed();
        return PositionWrite::Cleared;
    }
    // The stamp orders the continue-watching view. It is the wall clock, but
    // always past every stamp already there, so two writes in the same
    // millisecond (or a clock set back) still keep their order.
    Statement st = db.prepare(
        "insert into play_positions (library, title, file, position, duration, stamp) values "
        "(?, ?, ?, ?, ?, max(?, coalesce((select max(stamp) from play_positions), 0) + 1)) "
        "on conflict(library, title, file) do update set position=excluded.position, "
        "duration=excluded.duration, stamp=excluded.stamp");
    st.bind(1, library).bind(2, title).bind(3, file);
    // Rounding applies only to what is stored; the checks above used the unrounded values.
    st.bindDouble(4, roundedSeconds(position)).bindDouble(5, roundedSeconds(duration));
    // Example: with a highest stored stamp of 1000 and the clock at 990, the row gets 1001. On
    // conflict the updated row takes the new stamp, so it moves to the front of libraryPositions.
    st.bindInt(6, wallClockMs());
    if (!st.exec())
        return failed();
    return PositionWrite::Stored;
}

std::optional<FilePosition> filePosition(CatalogueDb &db, const std::string &library,
                                         const std::string &title, const std::string &file)
{
    // The primary key allows at most one such row, so the order argument has no effect here.
    std::vector<FilePosition> found =
        readPositions(db, "library=? and title=? and file=?", {library, title, file}, "file");
    if (found.empty())
        return std::nullopt;
    return std::move(found.front());
}

std::vector<FilePosition> titlePositions(CatalogueDb &db, const std::string &library,
                                         const std::string &title)
{
    return readPositions(db, "library=? and title=?", {library, title}, "file");
}

std::vector<FilePosition> libraryPositions(CatalogueDb &db, const std::string &library)
{
    // Newest stamp first, which is the continue-watching order.
    return readPositions(db, "library=?", {library}, "stamp desc");
}

bool clearFilePosition(CatalogueDb &db, const std::string &library, const std::string &title,
                       const std::string &file, std::string *error)
{
    // No table means no positions, so there is nothing to clear and the table is not created.
    if (!db.tableExists(kTable))
        return true;
    if (db.run("delete from play_positions where library=? and title=? and file=?",
               {library, title, file}))
        return true;
    if (error)
        *error = catalogueWriteFailure(db.lastErrorCode(), db.errorMessage());
    return false;
}

bool clearTitlePositions(CatalogueDb &db, const std::string &library, const std::string &title,
                         std::string *error)
{
    if (!db.tableExists(kTable))
        return true;
    if (db.run("delete from play_positions where library=? and title=?", {library, title}))
        return true;
    if (error)
        *error = catalogueWriteFailure(db.lastErrorCode(), db.errorMessage());
    return false;
}

void renameLibraryPositions(CatalogueDb &db, const std::string &from, const std::string &to)
{
    // The result of run is not reported to the caller.
    if (db.tableExists(kTable))
        db.run("update play_positions set library=? where library=?", {to, from});
}

void removeLibraryPositions(CatalogueDb &db, const std::string &library)
{
    if (db.tableExists(kTable))
        db.run("delete from play_positions where library=?", {library});
}

} // namespace vesk
