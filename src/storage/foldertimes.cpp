/*
 * Keeps, per library, what a refresh saw of each directory in folder_times and loads it back into
 * a FolderTimes. readFolderTimes adds rows in path-byte order into one shared path buffer and then
 * calls finish(), which must follow the last add before subtreeEnd() is read; find()
 * binary-searches that same order. The table is created only by the first write that has something
 * to write.
 */
#include "storage/foldertimes.h"

#include "storage/cataloguedb.h"

namespace vesk
{

namespace
{

constexpr const char *kTable = "folder_times";

// Without a rowid the rows are stored in key order: reading one library is
// one run through the table, already sorted by path.
bool ensureTable(CatalogueDb &db)
{
    if (db.tableExists(kTable))
        return true;
    return db.execute("create table if not exists folder_times (library Text Not Null, "
                      "path Text Not Null, mtime Integer Not Null, device Integer Not Null, "
                      "inode Integer Not Null, mode Integer Not Null, flags Integer Not Null, "
                      "primary key(library, path)) without rowid");
}

} // namespace

std::ptrdiff_t FolderTimes::find(std::string_view p) const
{
    // Lower-bound search: with "/a/","/b/" and p "/ab/", lo stops at 1 and "/b/" differs, so -1.
    std::size_t lo = 0, hi = m_records.size();
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (path(mid) < p)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < m_records.size() && path(lo) == p ? static_cast<std::ptrdiff_t>(lo) : -1;
}

void FolderTimes::add(std::string_view p, const FolderTimeRecord &record)
{
    // Offsets are 32 bits: 4 GB of paths is far beyond any library.
    m_records.push_back({static_cast<uint32_t>(m_paths.size()), static_cast<uint32_t>(p.size()),
                         record});
    // The offset was taken before this append, so it points at the path's first byte; path(i)
    // rebuilds its view from offsets, so reallocating m_paths leaves nothing dangling.
    m_paths.append(p);
}

void FolderTimes::finish()
{
    // A record's descendants are the records after it that start with its
    // path; a stack of open ancestors finds where each run ends in one pass.
    const std::size_t n = m_records.size();
    // Records still open after the loop keep n. Example: "/a/","/a/b/","/c/" give ends 2, 2, 3,
    // since "/c/" closes both earlier ones; the trailing "/" keeps "/ab/" out of "/a/"'s run.
    m_subtreeEnd.assign(n, n);
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string_view p = path(i);
        while (!open.empty() && !p.starts_with(path(open.back()))) {
            m_subtreeEnd[open.back()] = i;
            open.pop_back();
        }
        open.push_back(i);
    }
}

FolderTimes readFolderTimes(CatalogueDb &db, const std::string &library, std::size_t expected)
{
    FolderTimes out;
    if (db.tableExists(kTable)) {
        // With expected 800 this reserves 900 records and 86400 path bytes; expected 0 reserves
        // nothing.
        out.reserve(expected + expected / 8, (expected + expected / 8) * 96);
        // Text compares by its bytes (the BINARY collation), the order find() expects.
        Statement st = db.prepare("select path, mtime, device, inode, mode, flags from "
                                  "folder_times where library=? order by path");
        st.bind(1, library);
        while (st.step()) {
            FolderTimeRecord r;
            r.mtimeNs = st.columnInt(1);
            // device and inode were bound through int64 casts; casting back restores values above
            // INT64_MAX bit for bit.
            r.device = static_cast<uint64_t>(st.columnInt(2));
            r.inode = static_cast<uint64_t>(st.columnInt(3));
            r.mode = static_cast<uint32_t>(st.columnInt(4));
            r.flags = static_cast<uint32_t>(st.columnInt(5));
            // add() copies the bytes before the next step() invalidates columnView's result.
            out.add(st.columnView(0), r);
        }
    }
    // Runs even with no table, so subtreeEnd matches the empty record list.
    out.finish();
    return out;
}

bool writeFolderTimes(CatalogueDb &db, const std::string &library,
                      const std::vector<std::pair<std::string, FolderTimeRecord>> &changed,
                      const std::vector<std::string> &gone)
{
    // Returning before ensureTable means a refresh with no changes never creates the table.
    if (changed.empty() && gone.empty())
        return true;
    if (!ensureTable(db))
        return false;
    bool ok = true;
    // The (library, path) key makes this overwrite an earlier record of the same directory.
    Statement put = db.prepare("insert or replace into folder_times (library, path, mtime, "
                               "device, inode, mode, flags) values (?,?,?,?,?,?,?)");
    for (const auto &[path, r] : changed) {
        put.reset();
        put.bind(1, library).bind(2, path).bindInt(3, r.mtimeNs);
        put.bindInt(4, static_cast<int64_t>(r.device)).bindInt(5, static_cast<int64_t>(r.inode));
        put.bindInt(6, r.mode).bindInt(7, r.flags);
        // The first refused write stops the inserts and, through ok, skips every delete.
        if (!put.exec()) {
            ok = false;
            break;
        }
    }
    Statement del = db.prepare("delete from folder_times where library=? and path=?");
    for (std::size_t i = 0; ok && i < gone.size(); ++i) {
        del.reset();
        del.bind(1, library).bind(2, gone[i]);
        ok = del.exec();
    }
    return ok;
}

void renameLibraryFolderTimes(CatalogueDb &db, const std::string &from, const std::string &to)
{
    // Until a first write has made the table there is nothing to rename or remove.
    if (db.tableExists(kTable))
        db.run("update folder_times set library=? where library=?", {to, from});
}

void removeLibraryFolderTimes(CatalogueDb &db, const std::string &library)
{
    if (db.tableExists(kTable))
        db.run("delete from folder_times where library=?", {library});
}

} // namespace vesk
