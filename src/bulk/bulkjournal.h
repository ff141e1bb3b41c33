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

// Writes the journal through a temporary file and a rename, flushed to the
// disk. With oldJournal the journal it replaces is kept aside there (see
// StagedFile), to be removed later. False (with *error) when it could not be
// written.
bool writeBulkJournal(const std::string &path, const BulkJournal &journal, int *error = nullptr,
                      StagedFile *oldJournal = nullptr);
// nullopt when there is none, or it is not a complete journal of this program.
std::optional<BulkJournal> readBulkJournal(const std::string &path);

} // namespace vesk
