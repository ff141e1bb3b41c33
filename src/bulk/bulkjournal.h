#pragma once
// The journal of the last batch: for each title, the .nfo bytes before it and
// a hash of the bytes it wrote, and the marks before and after. It is on the
// disk (flushed) before the first file is replaced, so the batch can be
// undone after a crash or a kill too. The next batch replaces it.

#include "core/filesave.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk
{

struct BulkJournalEntry {
    std::string key;          // the title folder, ending with "/"
    bool fileEdited = false;  // the .nfo is to be replaced
    std::string nfoPath;      // the file replaced (a link's target, never the link)
    std::string oldBytes;     // its bytes before the batch
    std::string newHash;      // bulkHash() of the bytes the batch writes
    bool marksEdited = false; // the marks below are to be set
    std::string oldFavourite, oldWatched, oldWatchedAt; // before
    std::string newFavourite, newWatched;               // what the batch sets
};

struct BulkJournal {
    std::string library;
    std::string description; // what the batch did, for the person
    std::vector<BulkJournalEntry> entries;
};

// 配置/上次批量修改.journal
std::string bulkJournalPath();

// A hash of bytes that tells the batch's own text from any other.
std::string bulkHash(std::string_view bytes);

// Writes the journal beside path, not yet flushed to the disk (the caller's
// flush of the file system serves it and the batch's files at once);
// staged.commit() then puts it in place, and the journal it replaces goes
// with staged. 0, or the errno of the step that failed.
int stageBulkJournal(const std::string &path, const BulkJournal &journal, StagedFile &staged);
// nullopt when there is none, or it is not a complete journal of this program.
std::optional<BulkJournal> readBulkJournal(const std::string &path);

} // namespace vesk
