#pragma once
// Keeps library tables current while the program runs: one inotify
// descriptor with a watch per directory of the library trees, on a thread of
// its own. Changes are gathered per folder and acted on once the folder has
// been quiet for a settle time (a copy in progress is never imported half):
//
// - a folder that arrives is imported as an add refresh of that folder would;
// - a folder deleted or moved out is pruned as a prune refresh would, with the
//   same guard (an unplugged disk, a bare mount point or an unlistable
//   library folder never removes rows), in the same run as the arrivals, so a
//   title moved inside the library keeps its marks;
// - a changed .nfo or picture re-reads the title with its marks kept.
//
// The work itself goes through RefreshEngine on a catalogue connection of the
// watcher's own, so the window (or veskctl) writing at the same time is just
// another writer: the watcher waits for the lock and, failing that, tries
// again later without a word.
//
// Watches are taken only from half of the free inotify watches. Beyond that,
// and for network and FUSE mounts (which send no events for changes made
// elsewhere), folders are checked by their modification times instead.

#include "core/datafolder.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vesk {

struct WatchedLibrary {
    std::string name;                 // without "local_"
    std::vector<std::string> folders; // the library's folders
};

enum class WatchChange { Imported, Removed, Reread };

// Told what the watcher did. Called on the watcher's thread.
class WatchHost {
public:
    virtual ~WatchHost() = default;
    // One title row was added, removed or re-read.
    virtual void changed(WatchChange change, const std::string &library,
                         const std::string &key) = 0;
    // Something the person should know once: the watch budget was too small,
    // the kernel refused a watch, a folder is checked by its times.
    virtual void note(const std::string &text) = 0;
};

struct WatchOptions {
    bool skipWithoutNfo = false;
    // How long a folder's files must keep still before it is acted on.
    int settleMs = 2000;
    // Network and FUSE folders are checked by their times this often.
    int remoteCheckMs = 10 * 60 * 1000;
    // Local folders left without a watch (beyond the budget, or refused by
    // the kernel) are checked by their times this often.
    int localCheckMs = 60 * 1000;
    // The mount table is read this often: a disk mounted later is checked.
    int mountCheckMs = 2000;
    // A busy catalogue is tried again after this long.
    int retryMs = 1000;
    // The free inotify watches; negative reads them from /proc (tests inject
    // a small number to cut the budget short).
    long freeWatches = -1;
    // Which folders count as network or FUSE folders; empty uses statfs.
    std::function<bool(const std::string &)> isRemote;
    // False while another refresh of this program runs: the watcher's work
    // waits for it. Empty means always.
    std::function<bool()> mayWrite;
};

// What the watcher holds now (tests and the settings page).
struct WatchStatus {
    bool running = false;
    std::size_t directories = 0; // local directories of the libraries at start
    long budget = 0;             // watches it allowed itself
    std::size_t watches = 0;     // watches held now
    std::size_t timeChecked = 0; // folders checked by their times
    bool reduced = false;        // the budget was too small for every folder
    std::vector<std::string> notes;
};

class FolderWatcher {
public:
    FolderWatcher(std::string cataloguePath, CacheFolders caches, WatchHost &host);
    ~FolderWatcher();
    FolderWatcher(const FolderWatcher &) = delete;
    FolderWatcher &operator=(const FolderWatcher &) = delete;

    // Takes its watches (on the calling thread, so the notes are known when
    // it returns) and starts the watcher's thread. False when inotify cannot
    // be had at all or the catalogue cannot be opened; every folder is then
    // checked by its times... or not at all when the catalogue is the cause.
    bool start(std::vector<WatchedLibrary> libraries, WatchOptions options);
    // Ends the thread; the work in hand is finished first.
    void stop();
    [[nodiscard]] bool isRunning() const;

    // As if the kernel's event queue had overflowed: every library is
    // checked again (tests).
    void simulateOverflow();

    [[nodiscard]] WatchStatus status() const;

    class Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

} // namespace vesk
