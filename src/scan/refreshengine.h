#pragma once
// Brings a library table in line with its folders on disk. Written against a
// small host so the logic runs the same under the window, under veskctl and
// in tests without threads.

#include "core/datafolder.h"
#include "storage/cataloguedb.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vesk {

enum class RefreshMode { AddNew = 0, Overwrite = 1, OneFolder = 2, OneTitle = 3 };

// An add or one-folder refresh commits its imports in batches of about this
// long, so another process writing the catalogue (the window marking a title
// while veskctl refreshes) waits for one batch, not for the whole refresh.
inline constexpr int64_t kRefreshBatchMs = 200;
// After each batch the lock stays free this long, several of the waiting
// side's kBusyPollMs, so a writer that waits gets its turn (the preparation
// of the next titles goes on meanwhile).
inline constexpr int kRefreshYieldMs = 10;

// "耗时：" + ms + "毫秒" below 5000 ms, else whole seconds + "秒".
std::string elapsedText(int64_t elapsedMs);
// Milliseconds on a monotonic clock (the refresh's start tick).
int64_t tickCount();

// What the outside file-search program found under one library folder: the
// title folders (ending with "/"), or why it could not be asked. A failure
// ends the refresh with nothing changed: a server's silence is not an empty
// folder, and an overwrite or a prune would drop the rows it did not name.
struct FileSearchResult {
    std::vector<std::string> titleFolders;
    std::string failure;
};
// The lookup: given a library folder and whether only .nfo files count.
using FileSearch =
    std::function<FileSearchResult(const std::string &folder, bool nfoOnly)>;

struct RefreshOptions {
    std::string library;        // without "local_"
    bool pruneMissing = false;  // AddNew only: drop rows whose folder is gone
    bool skipWithoutNfo = false;
    std::string target;         // OneFolder / OneTitle
    // AddNew only, for the folder watcher: walk just these folders (inside
    // the library's) and let the prune look only at rows under them. The
    // guard against unplugged disks still looks at the library's folders.
    std::vector<std::string> onlyUnder;
    // Used instead of walking the disk when set; runs on the refresh's thread.
    FileSearch fileSearch;
    // AddNew: list every folder instead of only those whose time changed
    // since the last refresh (the overwrite always does).
    bool fullWalk = false;
    // The statfs type of a folder, for tests; empty asks the system.
    std::function<long(const std::string &)> fileSystemType;
    // From how many known folders a second thread helps with the stats
    // (TitleScanOptions::preStatFrom); tests lower it.
    std::size_t preStatFrom = 4096;
};

class RefreshHost {
public:
    virtual ~RefreshHost() = default;
    // A title text for the window title: the start text, then one per title.
    virtual void progress(const std::string &text) = 0;
};

// A host for refreshes nobody watches (headless single-title refreshes).
class SilentRefreshHost : public RefreshHost {
public:
    void progress(const std::string &) override {}
};

struct RefreshOutcome {
    bool noFolders = false;   // the library has no folders ("媒体库内未添加文件夹")
    std::size_t titleFolders = 0;
    std::size_t imported = 0; // rows written
    std::size_t removed = 0;  // rows deleted by the prune
    // Folders the prune and the one-folder refresh left alone because they
    // were missing, could not be listed, or were empty while the catalogue
    // holds titles under them (an unplugged disk or its bare mount point).
    // Their rows are kept. Each is worth a popup.
    std::vector<std::string> unavailableFolders;
    std::size_t marksKept = 0; // renamed or moved titles whose marks were carried over
    // Directories the scan looked at, and of them those it had to list (the
    // others were unchanged since the last refresh).
    std::size_t foldersSeen = 0;
    std::size_t foldersListed = 0;
    // Files too large to be read whole: an .nfo of which only the start was
    // read, a picture left out (nfoCutText, pictureTooLargeText). The titles
    // are imported all the same.
    std::vector<std::string> oversized;
    // Titles left out because a cache picture could not be written (a full
    // disk): their rows are not written, so a later refresh imports them.
    std::size_t failed = 0;
    // Set when the refresh failed in part or whole: the first cache picture
    // the disk refused, or why the catalogue could not be written (the disk
    // refused it, or another program held it past the busy time-out). Batches
    // committed before stay; the rest is rolled back. Worth a "失败" popup.
    std::string failure;
    std::string lastText;
};

// The popup message for a folder the refresh skipped.
std::string unavailableFolderText(const std::string &folder);

class RefreshEngine {
public:
    RefreshEngine(CatalogueDb &db, CacheFolders caches);
    // Runs one refresh to its end on the calling thread. Picture work is
    // spread over the cores; catalogue writes stay in title order. The
    // overwrite and the prune run inside one savepoint, their deletes
    // included, so a process killed half-way leaves the rows as they were
    // (and the prune's carried marks need all of it at once). The add and
    // one-folder refreshes only insert whole titles; they commit every
    // kRefreshBatchMs, so a kill keeps the titles of the batches before it.
    RefreshOutcome run(RefreshMode mode, const RefreshOptions &options, RefreshHost &host);

    // The title folders under the given folders, in walk order, duplicates
    // removed. A file search that fails stops the collection, with its
    // failure in *failure. A link under one folder may lead into another of
    // them on another file system. scanned, when given, hears every few
    // hundred folders how many have been read.
    static std::vector<std::string>
    collectTitleFolders(const std::vector<std::string> &folders, const RefreshOptions &options,
                        std::string *failure = nullptr,
                        const std::function<void(std::size_t folders)> &scanned = {});

private:
    CatalogueDb &m_db;
    CacheFolders m_caches;
};

} // namespace vesk
