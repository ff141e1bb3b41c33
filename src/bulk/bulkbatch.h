#pragma once
// Runs a batch of edits over many titles: each title's own .nfo rewritten
// (each new file written beside the old one, the journal and the new files
// flushed, then each put in place in one step),
// then the rows re-read from the new text in one catalogue transaction, the
// person's marks kept. Written against a small host so the window, veskctl
// and the tests drive the same code.

#include "bulk/bulkedit.h"
#include "bulk/bulkjournal.h"
#include "core/filesave.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace vesk
{

class CatalogueDb;

// Why a title was left out (shown with the title's folder).
inline constexpr const char *kBulkNfoLink = "nfo文件是符号链接,未修改";
inline constexpr const char *kBulkNfoReadOnly = "nfo文件只读,未修改";
inline constexpr const char *kBulkTitleMissing = "媒体库中没有该影片";
inline constexpr const char *kBulkChangedSince = "nfo文件在批量修改后已被修改,未撤销";
inline constexpr const char *kBulkNothingToUndo = "没有可撤销的批量修改";

// The files of a batch are written in rounds of this many titles; a stop
// asked for ends the batch at the end of a round.
inline constexpr std::size_t kBulkStopEvery = 16;

class BulkHost
{
public:
    virtual ~BulkHost() = default;
    // done of total titles handled; text is a one-line progress text.
    virtual void progress(std::size_t done, std::size_t total, const std::string &text) = 0;
    // Asked every kBulkStopEvery titles: true stops the batch after the files
    // written so far (their rows are still re-read, the journal covers them).
    virtual bool stopRequested() { return false; }
};

struct BulkSkip {
    std::string key;
    std::string reason;
};

// What a batch or an undo leaves for after its report: its files' new names
// are flushed to the disk, then their old versions (set aside under
// temporary names) are removed. A report need not wait for either: the files
// are in place and their rows saved, and a power cut meanwhile leaves each
// file old or new. finish() does it, and so does the end of the object.
class BulkCleanup
{
public:
    BulkCleanup() = default;
    BulkCleanup(BulkCleanup &&) = default;
    BulkCleanup &operator=(BulkCleanup &&other) noexcept
    {
        finish();
        flush = std::move(other.flush);
        oldFiles = std::move(other.oldFiles);
        return *this;
    }
    ~BulkCleanup() { finish(); }
    void finish()
    {
        if (flush)
            flush->flush();
        flush.reset();
        oldFiles.clear();
    }

    std::unique_ptr<FileSystemFlush> flush; // the file systems written to
    std::vector<StagedFile> oldFiles;
};

struct BulkOutcome {
    std::size_t titles = 0; // titles whose file or marks changed
    std::size_t files = 0;  // .nfo files written (restored, for an undo)
    std::vector<BulkSkip> skipped;
    std::vector<std::string> changedKeys; // rows re-read, for an in-place update of the wall
    bool stopped = false;
    // Set when the batch could not run or its rows could not be saved (the
    // journal could not be written, the catalogue was busy or refused).
    std::string failure;
    std::string library;
    // Done when the outcome goes, or by its caller once it has reported.
    BulkCleanup cleanup;
};

// What a batch would change, without changing anything: the titles and the
// files, and the titles it would skip with their reasons.
struct BulkPreview {
    std::size_t titles = 0;
    std::size_t files = 0;
    std::vector<BulkSkip> skipped;
};
BulkPreview previewBulk(CatalogueDb &db, const std::string &library,
                        const std::vector<std::string> &keys, const std::vector<BulkEdit> &edits);

// A one-line text for the edits ("添加类别: Drama").
std::string describeBulkEdits(const std::vector<BulkEdit> &edits);

// Runs the edits over the titles keyed by keys (folders ending with "/") of
// library. A title whose .nfo cannot be edited (none, unreadable, not UTF-8,
// UTF-16, read-only, several hard links, a symbolic link, changed by another
// program during the batch) is skipped with its reason, the others are done.
// Titles nothing changes for are left alone and not counted. The journal at
// journalPath is replaced only when the batch changes something.
BulkOutcome runBulk(CatalogueDb &db, const std::string &library,
                    const std::vector<std::string> &keys, const std::vector<BulkEdit> &edits,
                    BulkHost &host, const std::string &journalPath = bulkJournalPath());

// Undoes the batch of the journal: each file the batch wrote goes back to its
// bytes unless it changed since (then it is skipped with kBulkChangedSince),
// the marks go back where they still hold the batch's values, and the rows
// are re-read. The journal is removed when the undo is saved, unless a file
// could not be read or written back (then a later undo tries it again).
BulkOutcome undoLastBulk(CatalogueDb &db, BulkHost &host,
                         const std::string &journalPath = bulkJournalPath());
// The same with the journal at journalPath already read.
BulkOutcome undoLastBulk(CatalogueDb &db, BulkHost &host, const BulkJournal &journal,
                         const std::string &journalPath = bulkJournalPath());

// True while a journal of a batch is there to undo.
bool hasBulkUndo(const std::string &journalPath = bulkJournalPath());

} // namespace vesk
