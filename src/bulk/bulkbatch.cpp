#include "bulk/bulkbatch.h"

#include "core/filesave.h"
#include "core/parallelfor.h"
#include "detail/nfoeditor.h"
#include "scan/folderwalker.h"
#include "scan/titlereader.h"
#include "scan/titlewriter.h"
#include "storage/catalogueschema.h"
#include "storage/cataloguedb.h"

#include <algorithm>
#include <atomic>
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

// A descriptor closed when it goes.
struct ClosesFd {
    int fd = -1;
    ClosesFd() = default;
    ClosesFd(const ClosesFd &) = delete;
    ClosesFd &operator=(const ClosesFd &) = delete;
    ~ClosesFd()
    {
        if (fd >= 0)
            close(fd);
    }
};

// One title of a batch as planned before anything is written.
struct Planned {
    BulkJournalEntry entry;
    Marks before;
    NfoSnapshot snapshot;
    std::string newText;
    PreparedTitle row;     // the row re-read from newText (a batch only, not a preview)
    std::string refusal;   // why the title is skipped
    StagedFile staged;     // its new file, once written (a batch only)
};

// Reads every title and works out its change. The files are read and edited
// on a few threads, the marks on one more. A preview writes nothing; a
// batch (stage given) also writes each new file beside its old one there and
// then, while its text is at hand, and stops at the end of a round when its
// host asks: titles not reached are left out, neither done nor skipped.
std::vector<Planned> plan(CatalogueDb &db, const std::string &library,
                          const std::vector<std::string> &keys,
                          const std::vector<BulkEdit> &edits, std::vector<BulkSkip> &skipped,
                          BulkHost *host, const std::function<void(Planned &, int folderFd)> &stage,
                          bool *stopped)
{
    std::vector<Planned> titles;
    titles.reserve(keys.size());
    std::set<std::string> seen;
    for (const std::string &k : keys) {
        std::string key = withTrailingSlash(k);
        if (!seen.insert(key).second)
            continue;
        Planned p;
        p.entry.key = std::move(key);
        titles.push_back(std::move(p));
    }
    // The marks are read on a thread of their own, in one read transaction,
    // while the files are: a title's file is read once its row is known (a
    // folder that is no title of the library is never touched).
    std::atomic<std::size_t> marked{0};
    std::jthread marking([&] {
        MarkReader marks(db, library);
        Savepoint reading(db, "批量读取");
        for (std::size_t i = 0; i < titles.size(); ++i) {
            Planned &p = titles[i];
            p.before = marks.read(p.entry.key);
            if (!p.before.found)
                p.refusal = kBulkTitleMissing;
            marked.store(i + 1, std::memory_order_release);
            marked.notify_all();
        }
        reading.release();
    });
    std::size_t reached = titles.size();
    if (editsNfo(edits)) {
        const std::size_t total = titles.size();
        reached = parallelFor(
            total, stage ? kBulkStopEvery : 64, [&](std::size_t i) {
                for (std::size_t known = marked.load(std::memory_order_acquire); known <= i;
                     known = marked.load(std::memory_order_acquire))
                    marked.wait(known);
                Planned &p = titles[i];
                if (!p.refusal.empty())
                    return;
                // A batch keeps the title folder open from the read to the
                // write: each file in it is reached without the whole path.
                ClosesFd folder;
                p.snapshot = readNfoForEdit(p.entry.key, stage ? &folder.fd : nullptr);
                if (!p.snapshot.refusal.empty())
                    p.refusal = p.snapshot.refusal;
                else if (p.snapshot.symlink)
                    p.refusal = kBulkNfoLink;
                else if (!p.snapshot.writable)
                    p.refusal = kBulkNfoReadOnly;
                if (!p.refusal.empty())
                    return;
                p.newText = applyBulkEdits(p.snapshot.bytes, edits);
                if (p.newText == p.snapshot.bytes)
                    return;
                p.entry.fileEdited = true;
                p.entry.nfoPath = p.snapshot.target;
                if (stage) {
                    p.entry.newHash = bulkHash(p.newText);
                    stage(p, folder.fd >= 0 ? folder.fd : AT_FDCWD);
                }
            },
            [&](std::size_t done) {
                if (!host)
                    return true;
                host->progress(done, total, (stage ? "正在批量修改 " : "正在读取nfo文件 ") +
                                                std::to_string(done) + "/" +
                                                std::to_string(total));
                if (stage && done < total && host->stopRequested())
                    *stopped = true;
                return !(stopped && *stopped);
            });
    }

    marking.join();
    std::vector<Planned> out;
    out.reserve(reached);
    for (std::size_t i = 0; i < reached; ++i) {
        Planned &p = titles[i];
        if (!p.refusal.empty()) {
            skipped.push_back({p.entry.key, p.refusal});
            continue;
        }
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

std::string count(std::size_t done, std::size_t total)
{
    return std::to_string(done) + "/" + std::to_string(total);
}

// What saveStaged does for a batch or an undo, in its order.
struct StagedSteps {
    // While the new files reach the disk: the rows' texts (may be empty).
    std::function<void()> prepare;
    // Once they are there: a failure returned puts nothing in place (may be
    // empty).
    std::function<std::string()> ready;
    // Puts the files in place; true when one was refused.
    std::function<bool()> putInPlace;
    // Writes the rows of every title staged; false when the disk refused.
    std::function<bool(RowWriter &, const std::string &now)> write;
    // Writes back the rows of the titles whose file putInPlace refused (the
    // rows commit while the files go in place, so theirs committed too);
    // false when the disk refused.
    std::function<bool(RowWriter &, const std::string &now)> restore;
};

// Puts the staged files of a batch or an undo in place and saves their rows
// in one transaction (a kill leaves the rows as they were, and the next
// refresh reads the files). The waits overlap: the rows are made and written
// while the new files reach the disk (all of them before the first is put in
// place: a power cut leaves each file old or new), and the transaction
// commits while the files go in place. A title whose file was refused then
// gets its row back in a second, small transaction. When the rows cannot be
// written no file is put in place. The new names reach the disk after the
// report (BulkCleanup). Empty on success, else the failure to show.
std::string saveStaged(CatalogueDb &db, const std::string &library, const char *name,
                       const FileSystemFlush &flush, const StagedSteps &steps)
{
    int flushError = 0;
    std::string flushFolder;
    std::jthread flushing([&] { flushError = flush.flush(&flushFolder); });
    if (steps.prepare)
        steps.prepare();
    const std::string now = nowText();
    auto writeRows = [&](Savepoint &savepoint,
                         const std::function<bool(RowWriter &, const std::string &)> &write) {
        if (!savepoint.isOpen())
            return catalogueWriteFailure(savepoint.errorCode(), savepoint.errorMessage());
        RowWriter rows(db, library);
        if (!write(rows, now))
            return "数据库写入失败: " + db.errorMessage();
        return std::string();
    };
    std::optional<Savepoint> savepoint(std::in_place, db, name);
    std::string failure = writeRows(*savepoint, steps.write);
    flushing.join();
    // New files that may not have reached the disk replace nothing.
    if (failure.empty() && flushError != 0)
        failure = saveFailureText(flushFolder, flushError);
    if (failure.empty() && steps.ready)
        failure = steps.ready();
    if (!failure.empty())
        return failure;
    // A commit that fails now leaves the files new and the rows old, as a
    // kill would: the next refresh reads the files.
    int committed = 0;
    std::jthread committing([&] { committed = savepoint->release(); });
    const bool refused = steps.putInPlace();
    committing.join();
    if (committed != 0)
        return catalogueWriteFailure(savepoint->errorCode(), savepoint->errorMessage());
    if (refused && steps.restore) {
        savepoint.emplace(db, name);
        failure = writeRows(*savepoint, steps.restore);
        if (failure.empty() && savepoint->release() != 0)
            failure = catalogueWriteFailure(savepoint->errorCode(), savepoint->errorMessage());
    }
    return failure;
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
    const std::vector<Planned> planned =
        plan(db, library, keys, edits, preview.skipped, nullptr, {}, nullptr);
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
    // Each new file is written beside its old one as soon as it is edited.
    outcome.cleanup.flush = std::make_unique<FileSystemFlush>();
    FileSystemFlush &flush = *outcome.cleanup.flush;
    std::vector<Planned> planned = plan(
        db, library, keys, edits, outcome.skipped, &host,
        [&flush](Planned &p, int folderFd) {
            // A save killed before its rename left its temporary beside the
            // file (each title its own folder: a link's target was refused).
            if (p.snapshot.temporaries)
                removeStaleTemporaries(folderOfPath(p.snapshot.target));
            p.refusal = stageNfoEdit(p.snapshot, p.newText, p.staged, folderFd);
            if (p.refusal.empty())
                flush.wrote(p.snapshot.identity.st_dev, p.snapshot.target);
        },
        &outcome.stopped);
    if (planned.empty())
        return outcome;
    // The journal reaches the disk before the first file is replaced: a
    // batch killed half-way can still be undone. It is written, put in place
    // and flushed on its own thread while the new files are flushed and the
    // rows written (one flush serves its bytes and its name), and taken back
    // when the batch places no file. Where the file system cannot swap names
    // (nor take it back) it goes in place only once the rows are written.
    int journalError = 0;
    StagedFile journalFile;
    FileSystemFlush journalFlush;
    std::jthread journaling([&] {
        BulkJournal journal;
        journal.library = library;
        journal.description = describeBulkEdits(edits);
        journal.entries.reserve(planned.size());
        for (const Planned &p : planned) {
            journal.entries.push_back(p.entry);
            if (p.entry.fileEdited)
                journal.entries.back().oldBytes = p.snapshot.bytes;
        }
        journalError = stageBulkJournal(journalPath, journal, journalFile);
        struct stat folder {};
        if (journalError == 0 && stat(folderOfPath(journalPath).c_str(), &folder) == 0)
            journalFlush.wrote(folder.st_dev, journalPath);
        if (journalError == 0)
            journalFile.commit({}, true);
        if (journalError == 0)
            journalError = journalFlush.flush();
    });

    StagedSteps steps;
    steps.prepare = [&] {
        parallelFor(planned.size(), 64, [&](std::size_t i) {
            Planned &p = planned[i];
            if (p.entry.fileEdited)
                p.row = prepareTitleText(p.entry.key, p.newText, p.before.created);
        });
    };
    // Once the rows could be written, the journal is in place (and on the
    // disk) before the first file goes.
    steps.ready = [&]() -> std::string {
        journaling.join();
        if (journalError == 0 && !journalFile.placed()) {
            journalError = journalFile.commit();
            if (journalError == 0)
                journalError = journalFlush.flush();
        }
        return journalError ? saveFailureText(journalPath, journalError) : std::string();
    };
    steps.putInPlace = [&] {
        // Each file unless it changed since the read.
        std::atomic<bool> refused{false};
        parallelFor(planned.size(), 64, [&](std::size_t i) {
            Planned &p = planned[i];
            if (!p.entry.fileEdited)
                return;
            p.refusal = commitNfoEdit(p.snapshot, p.staged);
            if (!p.refusal.empty())
                refused.store(true);
        });
        return refused.load();
    };
    steps.write = [&](RowWriter &rows, const std::string &now) {
        for (const Planned &p : planned) {
            const BulkJournalEntry &e = p.entry;
            if (e.fileEdited && !rows.reread(p.row, now))
                return false;
            if (e.marksEdited &&
                !rows.marks(e.key, e.newFavourite, e.newWatched,
                            e.newWatched == e.oldWatched ? e.oldWatchedAt
                            : isTrue(e.newWatched)       ? now
                                                         : std::string()))
                return false;
        }
        return true;
    };
    // A title whose file changed since the read keeps its row and marks.
    steps.restore = [&](RowWriter &rows, const std::string &now) {
        for (const Planned &p : planned) {
            const BulkJournalEntry &e = p.entry;
            if (p.refusal.empty())
                continue;
            if (e.fileEdited &&
                !rows.reread(prepareTitleText(e.key, p.snapshot.bytes, p.before.created), now))
                return false;
            if (e.marksEdited && !rows.marks(e.key, e.oldFavourite, e.oldWatched, e.oldWatchedAt))
                return false;
        }
        return true;
    };
    outcome.failure = saveStaged(db, library, "批量修改", flush, steps);
    if (journaling.joinable())
        journaling.join();
    // A batch that placed no file keeps the last one's undo.
    if (!outcome.failure.empty() &&
        std::none_of(planned.begin(), planned.end(),
                     [](const Planned &p) { return p.staged.placed(); }))
        journalFile.undoCommit();
    if (journalFile.placed())
        outcome.cleanup.oldFiles.push_back(std::move(journalFile));
    for (Planned &p : planned) {
        if (!p.refusal.empty()) {
            outcome.skipped.push_back({p.entry.key, p.refusal});
            continue;
        }
        if (p.entry.fileEdited && p.staged.placed()) {
            ++outcome.files;
            outcome.cleanup.oldFiles.push_back(std::move(p.staged));
        }
        if (outcome.failure.empty())
            outcome.changedKeys.push_back(p.entry.key);
    }
    if (!outcome.failure.empty())
        return outcome;
    outcome.titles = outcome.changedKeys.size();
    host.progress(planned.size(), planned.size(),
                  "批量修改完成 " + count(outcome.titles, planned.size()));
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
    // What became of each file, worked out on a few threads; the old bytes
    // of the files to put back are written beside them.
    struct FileUndo {
        bool reread = false;
        bool wrote = false; // its old bytes are staged beside it
        bool retry = false;
        std::string refusal;
        NfoSnapshot current;
        StagedFile staged;
        PreparedTitle row;
    };
    std::vector<FileUndo> files(total);
    parallelFor(
        total, 64, [&](std::size_t i) {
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
                f.current.path = f.current.target = e.nfoPath;
                f.current.bytes = std::move(*current);
                f.current.identity = st;
                f.current.writable = isWritableFile(e.nfoPath, st);
                f.refusal = stageNfoEdit(f.current, e.oldBytes, f.staged);
                f.wrote = f.refusal.empty();
                f.retry = !f.refusal.empty();
            }
            if (f.reread || f.wrote)
                f.row = prepareTitleText(e.key, e.oldBytes, now[i].created);
        },
        [&](std::size_t done) {
            host.progress(done, total, "正在撤销批量修改 " + count(done, total));
            return true;
        });
    // As for the batch: the old bytes reach the disk before they go in place,
    // and the rows are written meanwhile.
    outcome.cleanup.flush = std::make_unique<FileSystemFlush>();
    FileSystemFlush &flush = *outcome.cleanup.flush;
    for (std::size_t i = 0; i < total; ++i)
        if (files[i].wrote)
            flush.wrote(files[i].current.identity.st_dev, journal.entries[i].nfoPath);
    // Only marks that still hold what the batch set: a mark the person
    // changed since stays.
    std::vector<char> putMarksBack(total, 0);
    for (std::size_t i = 0; i < total; ++i) {
        const BulkJournalEntry &e = journal.entries[i];
        putMarksBack[i] = e.marksEdited && now[i].found &&
                          (isTrue(now[i].favourite) == isTrue(e.newFavourite) ||
                           isTrue(now[i].watched) == isTrue(e.newWatched));
    }
    auto rowReread = [&](const FileUndo &f) { return f.reread || (f.wrote && f.refusal.empty()); };
    StagedSteps steps;
    steps.putInPlace = [&] {
        std::atomic<bool> refused{false};
        parallelFor(total, 64, [&](std::size_t i) {
            FileUndo &f = files[i];
            if (!f.wrote)
                return;
            f.refusal = commitNfoEdit(f.current, f.staged);
            if (!f.refusal.empty()) {
                f.retry = true;
                refused.store(true);
            }
        });
        return refused.load();
    };
    steps.write = [&](RowWriter &rows, const std::string &time) {
        for (std::size_t i = 0; i < total; ++i) {
            const BulkJournalEntry &e = journal.entries[i];
            if (rowReread(files[i]) && !rows.reread(files[i].row, time))
                return false;
            if (!putMarksBack[i])
                continue;
            const Marks &m = now[i];
            const bool favouriteHolds = isTrue(m.favourite) == isTrue(e.newFavourite);
            const bool watchedHolds = isTrue(m.watched) == isTrue(e.newWatched);
            if (!rows.marks(e.key, favouriteHolds ? e.oldFavourite : m.favourite,
                            watchedHolds ? e.oldWatched : m.watched,
                            watchedHolds ? e.oldWatchedAt : m.watchedAt))
                return false;
        }
        return true;
    };
    // A file that could not be put back keeps the batch's row.
    steps.restore = [&](RowWriter &rows, const std::string &time) {
        for (std::size_t i = 0; i < total; ++i) {
            const FileUndo &f = files[i];
            if (f.wrote && !f.refusal.empty() &&
                !rows.reread(prepareTitleText(journal.entries[i].key, f.current.bytes,
                                              now[i].created),
                             time))
                return false;
        }
        return true;
    };
    outcome.failure = saveStaged(db, journal.library, "撤销批量修改", flush, steps);

    // A file that could not be read or written back (read-only for now, a
    // disk away) keeps the journal, so that the undo can be tried again; a
    // file changed since the batch is the person's and is never put back.
    bool retryLater = false;
    for (std::size_t i = 0; i < total; ++i) {
        FileUndo &f = files[i];
        const BulkJournalEntry &e = journal.entries[i];
        if (!f.refusal.empty())
            outcome.skipped.push_back({e.key, f.refusal});
        retryLater = retryLater || f.retry;
        if (f.staged.placed()) {
            ++outcome.files;
            outcome.cleanup.oldFiles.push_back(std::move(f.staged));
        }
        if (rowReread(f) || putMarksBack[i])
            outcome.changedKeys.push_back(e.key);
    }
    if (!outcome.failure.empty()) {
        outcome.changedKeys.clear();
        return outcome;
    }
    outcome.titles = outcome.changedKeys.size();
    // Undone once: a second undo would find nothing of its own to put back,
    // unless a file is still waiting for its old bytes (files put back already
    // hold them then, and are only re-read again).
    if (!retryLater)
        std::remove(journalPath.c_str());
    host.progress(total, total, "撤销完成 " + count(outcome.titles, total));
    return outcome;
}

} // namespace vesk
