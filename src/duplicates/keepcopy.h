#pragma once
// Keeping one copy of a group: the other titles' rows go, their favourite
// and watched marks and play positions come to the kept title where it has
// none, and, only when every file of another title is proven (full hash)
// the same as a file of the kept one, that title's files go to the desktop's
// trash, from where they can be restored. Nothing is deleted for good.
//
// A folder is trashed whole only when it holds nothing but its own title:
// a library folder itself, a folder that holds another catalogued title
// (nested below it, the kept one included) or the kept title's own folder
// (one folder in two libraries) is never moved; then only the title's own
// video files and .nfo files directly in it go to the trash.

#include "duplicates/duplicatefinder.h"

#include <atomic>
#include <string>
#include <vector>

namespace vesk
{

class CatalogueDb;

struct KeepStep {
    DuplicateTitle title;
    bool sameFiles = false;              // every file proven equal to one of the kept title's
    bool wholeFolder = false;            // the folder goes as one; else trashPaths
    std::vector<std::string> trashPaths; // empty: only the row goes
};

struct KeepPlan {
    DuplicateTitle kept;
    std::vector<KeepStep> others;
    bool stopped = false;
};

// Works out what keeping title `keep` (an index into titles) of the group
// does. Reads whole files to prove them equal: run it off the UI thread.
// libraryFolders: every folder of every library.
KeepPlan planKeep(const std::vector<DuplicateTitle> &titles, const DuplicateGroup &group, int keep,
                  const std::vector<std::string> &libraryFolders,
                  const std::atomic<bool> *stop = nullptr);

// Every folder of every library, each ending with "/".
std::vector<std::string> allLibraryFolders(CatalogueDb &db);

// The confirmation's text: what goes to the trash and which rows go.
std::string keepConfirmationText(const KeepPlan &plan);

struct KeepOutcome {
    int trashed = 0; // titles whose files went to the trash
    int rowsRemoved = 0;
    int marksCarried = 0; // titles whose marks came to the kept one
    std::vector<std::string> failures;
};

// Carries the marks, moves the proven copies to the trash and removes the
// rows. A title whose files could not all be moved keeps its row.
KeepOutcome applyKeep(CatalogueDb &db, const KeepPlan &plan);

} // namespace vesk
