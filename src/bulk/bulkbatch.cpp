#include "bulk/bulkbatch.h"

#include "core/filesave.h"
#include "core/parallelfor.h"
#include "detail/nfoeditor.h"
#include "scan/folderwalker.h"
#include "scan/titlereader.h"
#include "scan/titlewriter.h"
#include "storage/catalogueschema.h"
#include "storage/cataloguedb.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <set>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk
{

namespace
{

struct Marks {
    bool found = false;
    std::string favourite, watched, watchedAt;
    std::string created; // the row's folder creation time
};

class MarkReader
{
public:
    MarkReader(CatalogueDb &db, const std::string &library)
    {
        if (isSafeIdentifier(library))
            m_select = db.prepare("select state_收藏, state_已看, state_观看, state_创建 from " +
                                  libraryTable(library) + " where only_code=?");
    }
    Marks read(const std::string &key)
    {
        Marks m;
        if (!m_select.isValid())
            return m;
        m_select.reset();
        m_select.bind(1, key);
        if (m_select.step()) {
            m.found = true;
            m.favourite = m_select.columnText(0);
            m.watched = m_select.columnText(1);
            m.watchedAt = m_select.columnText(2);
            m.created = m_select.columnText(3);
        }
        return m;
    }

private:
    Statement m_select;
};

// The marks a title ends with after the edits, in order.
void applyMarks(const std::vector<BulkEdit> &edits, std::string &favourite, std::string &watched)
{
    for (const BulkEdit &e : edits) {
        if (e.action == BulkAction::Favourite || e.action == BulkAction::Unfavourite)
            favourite = e.action == BulkAction::Favourite ? "真" : "假";
        if (e.action == BulkAction::Watched || e.action == BulkAction::Unwatched)
            watched = e.action == BulkAction::Watched ? "真" : "假";
    }
}

bool isTrue(const std::string &mark)
{
    return mark == "真";
}

// One title of a batch as planned before anything is written.
struct Planned {
    BulkJournalEntry entry;
    Marks before;
    NfoSnapshot snapshot;
    std::string newText;
    PreparedTitle row;     // the row re-read from newText (a batch only, not a preview)
    std::string refusal;   // why the title is skipped
    bool attempted = false; // its file was written, or refused (not reached after a stop)
};

// Reads every title and works out its change; nothing is written. The files
// are read and edited on a few threads; the catalogue is read here.
std::vector<Planned> plan(CatalogueDb &db, const std::string &library,
                          const std::vector<std::string> &keys,
                          const std::vector<BulkEdit> &edits, std::vector<BulkSkip> &skipped,
                          BulkHost *host, bool prepareRows)
{
    std::vector<Planned> titles;
    titles.reserve(keys.size());
    MarkReader marks(db, library);
    std::set<std::string> seen;
    // One read transaction for all the marks, not one per title.
    Savepoint reading(db, "批量读取");
    for (const std::string &k : keys) {
        std::string key = withTrailingSlash(k);
        if (!seen.insert(key).second)
            continue;
        Planned p;
        p.before = marks.read(key);
        p.entry.key = std::move(key);
        if (!p.before.found)
            p.refusal = kBulkTitleMissing;
        titles.push_back(std::move(p));
    }
    reading.release();

    if (editsNfo(edits)) {
        parallelFor(
            titles.size(), 64, ParallelWork::Computing,
            [&](std::size_t i) {
                Planned &p = titles[i];
                if (!p.refusal.empty())
                    return;
                p.snapshot = readNfoForEdit(p.entry.key);
                if (!p.snapshot.refusal.empty())
                    p.refusal = p.snapshot.refusal;
                else if (p.snapshot.symlink)
                    p.refusal = kBulkNfoLink;
                else if ((p.snapshot.identity.st_mode & 0222) == 0 ||
                         access(p.snapshot.target.c_str(), W_OK) != 0)
                    p.refusal = kBulkNfoReadOnly;
                if (!p.refusal.empty())
                    return;
                p.newText = applyBulkEdits(p.snapshot.bytes, edits);
                if (p.newText == p.snapshot.bytes)
                    return;
                p.entry.fileEdited = true;
                p.entry.nfoPath = p.snapshot.target;
                p.entry.newHash = bulkHash(p.newText);
                if (prepareRows)
                    p.row = prepareTitleText(p.entry.key, p.newText, p.before.created);
            },
            [&](std::size_t done) {
                if (host)
                    host->progress(0, titles.size(),
                                   "正在读取nfo文件 " + std::to_string(done) + "/" +
                                       std::to_string(titles.size()));
                return true;
            });
    }

    std::vector<Planned> out;
    out.reserve(titles.size());
    for (Planned &p : titles) {
        if (!p.refusal.empty()) {
            skipped.push_back({p.entry.key, p.refusal});
            continue;
        }
        if (p.entry.fileEdited)
            p.entry.oldBytes = p.snapshot.bytes;
        std::string favourite = p.before.favourite, watched = p.before.watched;
        applyMarks(edits, favourite, watched);
        if (isTrue(favourite) != isTrue(p.before.favourite) ||
            isTrue(watched) != isTrue(p.before.watched)) {
            p.entry.marksEdited = true;
            p.entry.oldFavourite = p.before.favourite;
            p.entry.oldWatched = p.before.watched;
            p.entry.oldWatchedAt = p.before.watchedAt;
            p.entry.newFavourite = favourite;
            p.entry.newWatched = watched;
        }
        if (p.entry.fileEdited || p.entry.marksEdited)
            out.push_back(std::move(p));
    }
    return out;
}

// The rows of one batch, written with statements prepared once.
class RowWriter
{
public:
    RowWriter(CatalogueDb &db, const std::string &library)
        : m_db(db), m_titles(db, library), m_valid(isSafeIdentifier(library))
    {
        if (!m_valid)
            return;
        const std::string table = libraryTable(library);
        m_favourite = db.prepare("update " + table + " set state_收藏=? where only_code=?");
        m_watched =
            db.prepare("update " + table + " set state_已看=?, state_观看=? where only_code=?");
    }
    // Writes the row re-read from the new .nfo text, the marks kept. False
    // only when the disk refused (a statement that fails otherwise is skipped).
    bool reread(const PreparedTitle &row, const std::string &now)
    {
        if (!m_titles.isValid())
            return true;
        return m_titles.writeColumns(row, now, true) || !m_db.writeRefused();
    }
    bool marks(const std::string &key, const std::string &favourite, const std::string &watched,
               const std::string &watchedAt)
    {
        if (!m_valid)
            return true;
        m_favourite.reset();
        m_favourite.bindAll({favourite, key});
        m_watched.reset();
        m_watched.bindAll({watched, watchedAt, key});
        return (m_favourite.exec() && m_watched.exec()) || !m_db.writeRefused();
    }

private:
    CatalogueDb &m_db;
    TitleWriter m_titles;
    bool m_valid;
    Statement m_favourite, m_watched;
};

// Flushes every file system the batch wrote to, once: a flush per file (a
// disk write each) would cost the batch more than all its other work. A kill
// needs no flush (each file is renamed into place complete); this is for a
// power cut, and the journal was flushed before the first file anyway.
class FileSystemFlush
{
public:
    // path was written on the file system of device.
    void wrote(dev_t device, const std::string &path)
    {
        if (m_devices.insert(device).second)
            m_folders.push_back(folderOfPath(path));
    }
    void flush() const
    {
        for (const std::string &folder : m_folders) {
            const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd >= 0) {
                syncfs(fd);
                close(fd);
            }
        }
    }

private:
    std::set<dev_t> m_devices;
    std::vector<std::string> m_folders;
};

std::string count(std::size_t done, std::size_t total)
{
    return std::to_string(done) + "/" + std::to_string(total);
}

// Writes the rows of a batch or an undo in one transaction (a kill leaves
// them all as they were, and the next refresh reads the files) while the
// files written reach the disk. write returns false when the disk refused.
// Empty on success, else the failure to show.
std::string saveRows(CatalogueDb &db, const std::string &library, const char *name,
                     const FileSystemFlush &flush,
                     const std::function<bool(RowWriter &, const std::string &now)> &write)
{
    std::jthread flushing([&flush] { flush.flush(); });
    Savepoint savepoint(db, name);
    if (!savepoint.isOpen())
        return catalogueWriteFailure(savepoint.errorCode(), savepoint.errorMessage());
    RowWriter rows(db, library);
    if (!write(rows, nowText()))
        return "数据库写入失败: " + db.errorMessage();
    if (savepoint.release() != 0)
        return catalogueWriteFailure(savepoint.errorCode(), savepoint.errorMessage());
    return {};
}

} // namespace

std::string describeBulkEdits(const std::vector<BulkEdit> &edits)
{
    std::string text;
    for (const BulkEdit &e : edits) {
        if (!text.empty())
            text += ", ";
        switch (e.action) {
        case BulkAction::AddGenre: text += "添加类别: " + e.value; break;
        case BulkAction::RemoveGenre: text += "移除类别: " + e.value; break;
        case BulkAction::AddActor: text += "添加演员: " + e.value; break;
        case BulkAction::RemoveActor: text += "移除演员: " + e.value; break;
        case BulkAction::RenameActor: text += "演员改名: " + e.value + " -> " + e.newValue; break;
        case BulkAction::SetSeries: text += "设置系列: " + e.value; break;
        case BulkAction::ClearSeries: text += "清除系列"; break;
        case BulkAction::Favourite: text += "收藏"; break;
        case BulkAction::Unfavourite: text += "取消收藏"; break;
        case BulkAction::Watched: text += "标为已看"; break;
        case BulkAction::Unwatched: text += "标为未看"; break;
        }
    }
    return text;
}

BulkPreview previewBulk(CatalogueDb &db, const std::string &library,
                        const std::vector<std::string> &keys, const std::vector<BulkEdit> &edits)
{
    BulkPreview preview;
    const std::vector<Planned> planned = plan(db, library, keys, edits, preview.skipped, nullptr, false);
    preview.titles = planned.size();
    for (const Planned &p : planned)
        preview.files += p.entry.fileEdited;
    return preview;
}

BulkOutcome runBulk(CatalogueDb &db, const std::string &library,
                    const std::vector<std::string> &keys, const std::vector<BulkEdit> &edits,
                    BulkHost &host, const std::string &journalPath)
{
    BulkOutcome outcome;
    outcome.library = library;
    for (const BulkEdit &e : edits)
        if (std::string refusal = bulkEditRefusal(e); !refusal.empty()) {
            outcome.failure = refusal;
            return outcome;
        }
    std::vector<Planned> planned = plan(db, library, keys, edits, outcome.skipped, &host, true);
    if (planned.empty())
        return outcome;

    // The journal reaches the disk before the first file is replaced: a batch
    // killed half-way can still be undone.
    BulkJournal journal;
    journal.library = library;
    journal.description = describeBulkEdits(edits);
    for (const Planned &p : planned)
        journal.entries.push_back(p.entry);
    int error = 0;
    if (!writeBulkJournal(journalPath, journal, &error)) {
        outcome.failure = saveFailureText(journalPath, error);
        return outcome;
    }
    journal = {};

    // The files are written on a few threads, a title's file by one of them:
    // much of a write is the file system's wait, not this program's work.
    const std::size_t total = planned.size();
    parallelFor(
        total, kBulkStopEvery, ParallelWork::Waiting,
        [&](std::size_t i) {
            Planned &p = planned[i];
            p.attempted = true;
            if (!p.entry.fileEdited)
                return;
            // A save killed before its rename left its temporary beside the
            // file (each title its own folder: a link's target was refused).
            if (p.snapshot.temporaries)
                removeStaleTemporaries(folderOfPath(p.snapshot.target));
            p.refusal = writeNfoEdit(p.snapshot, p.newText, false);
        },
        [&](std::size_t done) {
            host.progress(done, total, "正在批量修改 " + count(done, total));
            if (done < total && host.stopRequested())
                outcome.stopped = true;
            return !outcome.stopped;
        });

    std::vector<const Planned *> done;
    done.reserve(total);
    FileSystemFlush flush;
    for (const Planned &p : planned) {
        if (!p.attempted)
            continue;
        if (!p.refusal.empty()) {
            outcome.skipped.push_back({p.entry.key, p.refusal});
            continue;
        }
        if (p.entry.fileEdited) {
            flush.wrote(p.snapshot.identity.st_dev, p.snapshot.target);
            ++outcome.files;
        }
        done.push_back(&p);
    }
    outcome.failure = saveRows(db, library, "批量修改", flush, [&](RowWriter &rows,
                                                                 const std::string &now) {
        for (const Planned *p : done) {
            const BulkJournalEntry &e = p->entry;
            if (e.fileEdited && !rows.reread(p->row, now))
                return false;
            if (e.marksEdited &&
                !rows.marks(e.key, e.newFavourite, e.newWatched,
                            e.newWatched == e.oldWatched ? e.oldWatchedAt
                            : isTrue(e.newWatched)       ? now
                                                         : std::string()))
                return false;
        }
        return true;
    });
    if (!outcome.failure.empty())
        return outcome;
    for (const Planned *p : done)
        outcome.changedKeys.push_back(p->entry.key);
    outcome.titles = done.size();
    host.progress(total, total, "批量修改完成 " + count(outcome.titles, total));
    return outcome;
}

bool hasBulkUndo(const std::string &journalPath)
{
    struct stat st {};
    return stat(journalPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

BulkOutcome undoLastBulk(CatalogueDb &db, BulkHost &host, const std::string &journalPath)
{
    const std::optional<BulkJournal> journal = readBulkJournal(journalPath);
    if (!journal) {
        BulkOutcome outcome;
        outcome.failure = kBulkNothingToUndo;
        return outcome;
    }
    return undoLastBulk(db, host, *journal, journalPath);
}

BulkOutcome undoLastBulk(CatalogueDb &db, BulkHost &host, const BulkJournal &journal,
                         const std::string &journalPath)
{
    BulkOutcome outcome;
    outcome.library = journal.library;
    const std::size_t total = journal.entries.size();
    // The rows as they are now, in one read transaction: the marks to put
    // back, and the creation time the re-read keeps.
    std::vector<Marks> now(total);
    {
        MarkReader marks(db, journal.library);
        Savepoint reading(db, "撤销读取");
        for (std::size_t i = 0; i < total; ++i)
            now[i] = marks.read(journal.entries[i].key);
        reading.release();
    }
    // What became of each file, worked out on a few threads.
    struct FileUndo {
        bool reread = false;
        bool wrote = false;
        bool retry = false;
        std::string refusal;
        dev_t device = 0;
        PreparedTitle row;
    };
    std::vector<FileUndo> files(total);
    parallelFor(
        total, 64, ParallelWork::Waiting,
        [&](std::size_t i) {
            const BulkJournalEntry &e = journal.entries[i];
            FileUndo &f = files[i];
            if (!e.fileEdited)
                return;
            struct stat st {};
            std::optional<std::string> current =
                readWholeFileWithIdentity(e.nfoPath, kNfoReadLimit, st, true);
            if (!current) {
                f.refusal = kNfoUnreadable;
                f.retry = true;
            } else if (*current == e.oldBytes) {
                f.reread = true; // never replaced (a stopped or killed batch), or undone before
            } else if (bulkHash(*current) != e.newHash) {
                f.refusal = kBulkChangedSince;
            } else {
                NfoSnapshot s;
                s.path = s.target = e.nfoPath;
                s.bytes = std::move(*current);
                s.identity = st;
                f.refusal = writeNfoEdit(s, e.oldBytes, false);
                f.wrote = f.reread = f.refusal.empty();
                f.retry = !f.refusal.empty();
                f.device = st.st_dev;
            }
            if (f.reread)
                f.row = prepareTitleText(e.key, e.oldBytes, now[i].created);
        },
        [&](std::size_t done) {
            host.progress(done, total, "正在撤销批量修改 " + count(done, total));
            return true;
        });

    struct Done {
        const BulkJournalEntry *entry;
        const FileUndo *file;
        bool marks;
        const Marks *now;
    };
    std::vector<Done> done;
    FileSystemFlush flush;
    // A file that could not be read or written back (read-only for now, a
    // disk away) keeps the journal, so that the undo can be tried again; a
    // file changed since the batch is the person's and is never put back.
    bool retryLater = false;
    for (std::size_t i = 0; i < total; ++i) {
        const BulkJournalEntry &e = journal.entries[i];
        const FileUndo &f = files[i];
        Done d{&e, &f, false, &now[i]};
        if (!f.refusal.empty())
            outcome.skipped.push_back({e.key, f.refusal});
        retryLater = retryLater || f.retry;
        if (f.wrote) {
            flush.wrote(f.device, e.nfoPath);
            ++outcome.files;
        }
        if (e.marksEdited) {
            // Only marks that still hold what the batch set: a mark the person
            // changed since stays.
            d.marks = d.now->found && (isTrue(d.now->favourite) == isTrue(e.newFavourite) ||
                                       isTrue(d.now->watched) == isTrue(e.newWatched));
        }
        if (f.reread || d.marks)
            done.push_back(d);
    }

    outcome.failure = saveRows(db, journal.library, "撤销批量修改", flush,
                               [&](RowWriter &rows, const std::string &time) {
        for (const Done &d : done) {
            const BulkJournalEntry &e = *d.entry;
            if (d.file->reread && !rows.reread(d.file->row, time))
                return false;
            if (!d.marks)
                continue;
            const Marks &m = *d.now;
            const bool favouriteHolds = isTrue(m.favourite) == isTrue(e.newFavourite);
            const bool watchedHolds = isTrue(m.watched) == isTrue(e.newWatched);
            if (!rows.marks(e.key, favouriteHolds ? e.oldFavourite : m.favourite,
                            watchedHolds ? e.oldWatched : m.watched,
                            watchedHolds ? e.oldWatchedAt : m.watchedAt))
                return false;
        }
        return true;
    });
    if (!outcome.failure.empty())
        return outcome;
    for (const Done &d : done)
        outcome.changedKeys.push_back(d.entry->key);
    outcome.titles = done.size();
    // Undone once: a second undo would find nothing of its own to put back,
    // unless a file is still waiting for its old bytes (files put back already
    // hold them then, and are only re-read again).
    if (!retryLater)
        std::remove(journalPath.c_str());
    host.progress(total, total, "撤销完成 " + count(outcome.titles, total));
    return outcome;
}

} // namespace vesk
