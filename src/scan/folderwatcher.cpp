/*
 * Runs the watcher thread behind FolderWatcher. start builds the libraries, a wake pipe and an
 * inotify descriptor, takes a census of the library trees and splits the directories between
 * inotify watches (capped by m_budget) and time checks, then starts run() on its own thread. run()
 * waits on both descriptors and turns kernel events, periodic time checks and mount-table changes
 * into Pending entries keyed by folder path. workDue hands the entries whose deadline has passed
 * to workLibrary, which runs RefreshEngine and reports key differences to the WatchHost. Other
 * threads touch only m_status (under m_statusMutex) and the atomic flags.
 */
#include "scan/folderwatcher.h"

#include "scan/folderwalker.h"
#include "scan/refreshengine.h"
#include "scan/watchbudget.h"
#include "scan/watchfolders.h"
#include "storage/cataloguedb.h"
#include "storage/catalogueschema.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <set>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace vesk {

namespace {

// Each directory watch reports entries created, deleted, moved in or out, files written or
// modified, and the directory itself deleted or moved. IN_ONLYDIR makes the watch fail on a
// non-directory, and IN_EXCL_UNLINK drops events for children that are already unlinked.
constexpr uint32_t kDirMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                              IN_CLOSE_WRITE | IN_MODIFY | IN_DELETE_SELF | IN_MOVE_SELF |
                              IN_ONLYDIR | IN_EXCL_UNLINK;

// Milliseconds from tickCount; every deadline and next-check time in this file is on this clock.
int64_t nowMs() { return tickCount(); }

// Folder paths end in "/", so this is the test for "at or under": "/m/a/b/" starts with "/m/a/",
// but "/m/ab/" does not.
bool startsWith(const std::string &text, const std::string &prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Work gathered for one folder until it has kept still.
struct Pending {
    // Time at which the folder counts as settled; pending() and bump() push it later, and workDue
    // takes the entry once nowMs() reaches it.
    int64_t deadline = 0;
    bool arrived = false;  // the folder came (created, moved in, mounted)
    bool departed = false; // the folder went (deleted, moved out)
    bool video = false;    // a video file in it changed
    bool metadata = false; // an .nfo or picture in it changed
    bool timed = false;    // found by its times: sizes are compared too
    // sizeSignature taken when the folder was seen by its times; workDue compares it with a fresh
    // one and restarts the settle time when they differ.
    uint64_t signature = 0;
};

// A folder checked by its modification time instead of a watch.
struct TimeChecked {
    // Last times seen by dirTimes; checkTimes lists the folder again only when the mtime or the
    // inode has changed.
    DirTimes times;
    // Subfolders at the last listing, compared with a new listing to find the folders that came
    // and went.
    std::set<std::string> subfolders;
    // Decides which checkTimes pass (the local or the remote interval) looks at this folder.
    bool remote = false;
};

} // namespace

// After start returns, the state is used by the thread in run(). Outside it, only status(),
// simulateOverflow and the atomics are used, along with start and stop while no thread runs.
class FolderWatcher::Impl {
public:
    Impl(std::string cataloguePath, CacheFolders caches, WatchHost &host)
        : m_cataloguePath(std::move(cataloguePath)), m_caches(std::move(caches)), m_host(host)
    {
    }

    // Joins the thread before the members that run() uses are destroyed.
    ~Impl() { stop(); }

    bool start(std::vector<WatchedLibrary> libraries, WatchOptions options);
    void stop();
    // The flag is read by the watcher thread after each poll, so checkEverything runs there rather
    // than on the caller's thread.
    void simulateOverflow()
    {
        m_overflowAsked = true;
        wake();
    }
    // Copies the status under the lock; running comes from the atomic, not from the stored copy.
    WatchStatus status() const
    {
        std::lock_guard lock(m_statusMutex);
        WatchStatus s = m_status;
        s.running = m_running;
        return s;
    }

private:
    struct Library {
        std::string name;
        std::vector<std::string> roots; // ending with "/"
        // Roots that were absent at start or went away; checkTimes and checkMounts look for them
        // again and erase each one once it is found.
        std::set<std::string> missingRoots;
    };

    // One byte on the non-blocking pipe makes poll in run() return at once. A failed write is
    // ignored: a full pipe already holds unread bytes that will wake the loop.
    void wake()
    {
        if (m_wakeWrite >= 0) {
            const char c = 1;
            [[maybe_unused]] const ssize_t n = write(m_wakeWrite, &c, 1);
        }
    }
    // Keeps the note for status() and passes it to the host; it is called from start on the
    // caller's thread and later on the watcher thread.
    void note(const std::string &text)
    {
        {
            std::lock_guard lock(m_statusMutex);
            m_status.notes.push_back(text);
        }
        m_host.note(text);
    }
    void updateStatus()
    {
        std::lock_guard lock(m_statusMutex);
        m_status.watches = m_pathOf.size();
        m_status.timeChecked = m_timeChecked.size();
    }
    // An injected isRemote takes precedence over the file-system test, which lets tests mark
    // folders as remote.
    bool remote(const std::string &dir) const
    {
        return m_options.isRemote ? m_options.isRemote(dir) : isRemoteFileSystem(dir);
    }

    void run();
    void takeWatches(const std::vector<CensusDir> &census, bool initial);
    bool addWatch(const std::string &dir);
    void checkByTimes(const std::string &dir, bool remoteDir);
    void dropTree(const std::string &dir);
    void readEvents();
    void handleEvent(const inotify_event &event);
    Pending &pending(const std::string &dir);
    void bump(const std::string &dir);
    void checkTimes(bool remoteDirs);
    void checkMounts();
    void checkEverything();
    void workDue();
    void workLibrary(const Library &library, std::map<std::string, Pending> &items);
    [[nodiscard]] std::vector<const Library *> librariesOf(const std::string &dir) const;
    std::unordered_set<std::string> tableKeys(const std::string &library);

    std::string m_cataloguePath;
    CacheFolders m_caches;
    WatchHost &m_host;
    WatchOptions m_options;
    std::vector<Library> m_libraries;
    CatalogueDb m_db;

    // -1 when inotify_init1 failed; then no watch is ever added, and every local folder is checked
    // by its times.
    int m_fd = -1;
    int m_wakeRead = -1;
    int m_wakeWrite = -1;
    std::thread m_thread;
    // Set by stop() before it wakes the thread; run() tests it at the top of each loop and right
    // after poll.
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_overflowAsked{false};

    // Most watches this watcher will hold: half the free watches at start, or 0 without inotify.
    long m_budget = 0;
    // Keeps the kernel-refusal note to one per start.
    bool m_refusedNoted = false;
    InotifyWatches m_watchesAtStart;
    // Number of non-remote census directories at start, used in the notes and the suggested
    // limits.
    std::size_t m_directories = 0;
    // Maps a watch descriptor to its path, kept in step with m_wdOf. Its size is the number of
    // watches held, which is checked against the budget.
    std::unordered_map<int, std::string> m_pathOf;
    std::map<std::string, int> m_wdOf; // ordered: a folder's tree is one range
    // Folders without a watch. Ordered by path, so dropTree can erase a folder's subtree as one
    // range.
    std::map<std::string, TimeChecked> m_timeChecked;
    std::map<std::string, Pending> m_pending;
    // Last mount table read; checkMounts first compares its text to notice any change.
    MountTable m_mounts;
    int64_t m_nextLocalCheck = 0;
    int64_t m_nextRemoteCheck = 0;
    int64_t m_nextMountCheck = 0;

    mutable std::mutex m_statusMutex;
    WatchStatus m_status;
};

// Restarts from a clean state: any running thread is stopped, and the maps and status are cleared
// before anything new is taken.
bool FolderWatcher::Impl::start(std::vector<WatchedLibrary> libraries, WatchOptions options)
{
    stop();
    m_stop = false;
    m_options = std::move(options);
    m_libraries.clear();
    m_pathOf.clear();
    m_wdOf.clear();
    m_timeChecked.clear();
    m_pending.clear();
    m_refusedNoted = false;
    {
        std::lock_guard lock(m_statusMutex);
        m_status = {};
    }
    // The connection is opened once and kept across stop and start; a failure leaves the watcher
    // with no thread.
    if (!m_db.isOpen() && !m_db.open(m_cataloguePath))
        return false;

    std::vector<std::string> allRoots;
    for (WatchedLibrary &lib : libraries) {
        // The name is later put into SQL through libraryTable, so a library that fails the check
        // is left out entirely.
        if (!isSafeIdentifier(lib.name))
            continue;
        Library l;
        l.name = lib.name;
        for (const std::string &f : lib.folders) {
            if (f.empty())
                continue;
            l.roots.push_back(withTrailingSlash(f));
            // A missing root still goes into allRoots and the library; it is also kept in
            // missingRoots so later checks can pick it up when it appears.
            if (!folderExists(l.roots.back()))
                l.missingRoots.insert(l.roots.back());
            allRoots.push_back(l.roots.back());
        }
        m_libraries.push_back(std::move(l));
    }

    int pipeFds[2];
    // Non-blocking, so wake() never blocks and run() can drain the pipe until read finds nothing.
    if (pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    m_wakeRead = pipeFds[0];
    m_wakeWrite = pipeFds[1];
    m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // The watcher still starts without inotify: the budget becomes 0 below, so every local folder
    // goes to time checks, and the note suggests a watch limit.
    if (m_fd < 0)
        note(refusedWatchNote(suggestedWatchLimit(inotifyWatches(), 0)));

    // One census over all roots, each directory flagged remote or local through remote().
    const std::vector<CensusDir> census =
        takeCensus(allRoots, [this](const std::string &d) { return remote(d); });
    // Kept so that later notes can suggest a limit from the counts seen at start.
    m_watchesAtStart = inotifyWatches();
    // A freeWatches option of 0 or more replaces the system reading; tests use it to force a
    // reduced budget.
    const long freeNow = m_options.freeWatches >= 0 ? m_options.freeWatches
                                                    : m_watchesAtStart.freeWatches();
    // Only half of the free watches are used: with 10000 free the budget is 5000, leaving the rest
    // to other programs.
    m_budget = m_fd >= 0 ? freeNow / 2 : 0;
    // Only local directories are counted, since takeWatches always sends remote ones to time
    // checks.
    m_directories = static_cast<std::size_t>(
        std::count_if(census.begin(), census.end(), [](const CensusDir &d) { return !d.remote; }));
    {
        std::lock_guard lock(m_statusMutex);
        m_status.directories = m_directories;
        m_status.budget = m_budget;
    }
    // initial=true lets takeWatches set the reduced flag and emit the reduced and remote-folder
    // notes; later calls stay silent about these.
    takeWatches(census, true);
    // Baseline for checkMounts, which acts only on mount points that appear after this.
    m_mounts = readMountTable();
    const int64_t now = nowMs();
    m_nextLocalCheck = now + m_options.localCheckMs;
    m_nextRemoteCheck = now + m_options.remoteCheckMs;
    m_nextMountCheck = now + m_options.mountCheckMs;
    updateStatus();
    m_running = true;
    // The thread is started last, after every member it reads has been set.
    m_thread = std::thread([this] { run(); });
    return true;
}

void FolderWatcher::Impl::stop()
{
    // With no thread started, only the descriptors are closed. Otherwise the thread is stopped and
    // joined before the descriptors it polls are closed; a workDue already under way finishes
    // first.
    if (m_thread.joinable()) {
        m_stop = true;
        wake();
        m_thread.join();
    }
    m_running = false;
    // Each descriptor is reset to -1, so a second stop or the destructor does not close it again.
    for (int *fd : {&m_fd, &m_wakeRead, &m_wakeWrite}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
    // The watches ended with m_fd, so both maps are emptied to match; m_timeChecked and m_pending
    // are left for start to clear.
    m_pathOf.clear();
    m_wdOf.clear();
}

// The whole census fits in the budget: a watch per directory. Otherwise the
// library folders and the folders that hold title folders are watched (new
// titles still show up at once) and the rest is checked by its times.
void FolderWatcher::Impl::takeWatches(const std::vector<CensusDir> &census, bool initial)
{
    // Only local directories not yet watched or time-checked need room. With a budget of 100, 40
    // watches held and 70 new local directories, room is 60 and the pass is reduced.
    std::size_t local = 0;
    for (const CensusDir &d : census)
        if (!d.remote && !m_wdOf.count(d.path) && !m_timeChecked.count(d.path))
            ++local;
    const long room = m_budget - static_cast<long>(m_pathOf.size());
    const bool reduced = static_cast<long>(local) > room;
    // Only the first call marks the status as reduced and adds the note; calls after events or
    // mount changes may be reduced without saying so.
    if (reduced && initial) {
        {
            std::lock_guard lock(m_statusMutex);
            m_status.reduced = true;
        }
        note(reducedWatchNote(m_directories, m_budget,
                              suggestedWatchLimit(m_watchesAtStart, m_directories)));
    }
    // Remote paths already noted; a remote directory whose path starts with one of them gets no
    // note of its own.
    std::set<std::string> notedRemote;
    for (const CensusDir &d : census) {
        // Directories already held are skipped, so a census retaken after an event or a mount
        // change adds only what is new.
        if (m_wdOf.count(d.path) || m_timeChecked.count(d.path))
            continue;
        if (d.remote) {
            bool under = false;
            for (const std::string &n : notedRemote)
                under = under || startsWith(d.path, n);
            if (!under && initial) {
                notedRemote.insert(d.path);
                // The interval is shown in whole minutes, at least 1: 600000 ms gives 10, and
                // 30000 ms gives 1 instead of 0.
                note(remoteFolderNote(d.path, std::max(1, m_options.remoteCheckMs / 60000)));
            }
            checkByTimes(d.path, true);
            continue;
        }
        // When the pass is reduced, only roots and holders ask for a watch. A directory that is
        // not wanted, or whose watch fails, is checked by its times, so each new local directory
        // ends up one way or the other.
        const bool wanted = !reduced || d.root || d.holder;
        if (!wanted || !addWatch(d.path))
            checkByTimes(d.path, false);
    }
}

bool FolderWatcher::Impl::addWatch(const std::string &dir)
{
    // Refused without inotify or once the budget is used up; the caller then falls back to time
    // checks.
    if (m_fd < 0 || static_cast<long>(m_pathOf.size()) >= m_budget)
        return false;
    const int wd = inotify_add_watch(m_fd, dir.c_str(), kDirMask);
    if (wd < 0) {
        // Only ENOSPC or EMFILE produce a note, once per start; other errors, such as a directory
        // that has vanished, fail quietly.
        if ((errno == ENOSPC || errno == EMFILE) && !m_refusedNoted) {
            m_refusedNoted = true;
            note(refusedWatchNote(suggestedWatchLimit(inotifyWatches(), m_directories)));
        }
        return false;
    }
    // A directory reached twice (a link) keeps the path seen first.
    if (auto it = m_pathOf.find(wd); it != m_pathOf.end() && it->second != dir)
        m_wdOf.erase(it->second);
    // Both maps are written together so that the path and the descriptor lead to each other.
    m_pathOf[wd] = dir;
    m_wdOf[dir] = wd;
    return true;
}

// Records a baseline for a folder without a watch, overwriting any earlier entry: its times and
// its subfolder set, which checkTimes compares against later.
void FolderWatcher::Impl::checkByTimes(const std::string &dir, bool remoteDir)
{
    TimeChecked &t = m_timeChecked[dir];
    t.times = dirTimes(dir);
    t.subfolders = subfolders(dir);
    t.remote = remoteDir;
}

// A folder that went: its watches and time checks go with it.
void FolderWatcher::Impl::dropTree(const std::string &dir)
{
    // Walks from lower_bound to the end of the map and removes each path that starts with dir:
    // with dir "/m/a/", "/m/a/b/" goes but "/m/ab/" stays.
    for (auto it = m_wdOf.lower_bound(dir); it != m_wdOf.end();) {
        if (!startsWith(it->first, dir)) {
            ++it;
            continue;
        }
        // The kernel watch is removed as well as both map entries.
        inotify_rm_watch(m_fd, it->second);
        m_pathOf.erase(it->second);
        it = m_wdOf.erase(it);
    }
    // Paths that start with dir form one contiguous run in the ordered map from lower_bound(dir),
    // so this loop stops at the first path outside it.
    for (auto it = m_timeChecked.lower_bound(dir);
         it != m_timeChecked.end() && startsWith(it->first, dir);)
        it = m_timeChecked.erase(it);
}

// Finds or creates the entry and restarts its settle time. Flags set earlier are kept, so several
// events on one folder merge into one piece of work.
Pending &FolderWatcher::Impl::pending(const std::string &dir)
{
    Pending &p = m_pending[dir];
    p.deadline = nowMs() + m_options.settleMs;
    return p;
}

// Something changed inside dir: every folder waiting to settle that holds
// it waits again from now.
void FolderWatcher::Impl::bump(const std::string &dir)
{
    // Climbs from dir through parentOf until the path is empty. Only folders already waiting are
    // touched, and a deadline never moves earlier, so a folder is not acted on while anything
    // below it still changes.
    const int64_t deadline = nowMs() + m_options.settleMs;
    for (std::string d = dir; !d.empty(); d = parentOf(d)) {
        if (auto it = m_pending.find(d); it != m_pending.end())
            it->second.deadline = std::max(it->second.deadline, deadline);
    }
}

void FolderWatcher::Impl::run()
{
    // Each pass waits for the earliest due time, then handles the wake bytes, kernel events, a
    // requested overflow, the three periodic checks and the due work, in that order.
    while (!m_stop) {
        int64_t now = nowMs();
        int64_t next = std::min({m_nextLocalCheck, m_nextRemoteCheck, m_nextMountCheck});
        for (const auto &[dir, p] : m_pending)
            next = std::min(next, p.deadline);
        // The wait is clamped to 0..1000 ms: a deadline already past polls without waiting, and
        // the loop wakes at least once a second. A check due in 4500 ms gives 1000, and a deadline
        // 200 ms away gives 200.
        const int timeout = static_cast<int>(std::clamp<int64_t>(next - now, 0, 1000));
        pollfd fds[2] = {{m_wakeRead, POLLIN, 0}, {m_fd, POLLIN, 0}};
        // Without inotify, only the wake pipe is polled.
        const int ready = poll(fds, m_fd >= 0 ? 2 : 1, timeout);
        // A stop requested during the wait ends the loop before any more work is done.
        if (m_stop)
            break;
        if (ready > 0 && (fds[0].revents & POLLIN)) {
            char buf[64];
            // Drains every wake byte so the next poll does not return at once again.
            while (read(m_wakeRead, buf, sizeof buf) > 0) {
            }
        }
        if (m_fd >= 0 && ready > 0 && (fds[1].revents & POLLIN))
            readEvents();
        // exchange clears the flag as it reads it, so one request gives one full check.
        if (m_overflowAsked.exchange(false))
            checkEverything();
        // Read again because handling events may have taken time. Each next time below counts from
        // after its check, so a slow check pushes its next run back instead of repeating at once.
        now = nowMs();
        if (now >= m_nextMountCheck) {
            checkMounts();
            m_nextMountCheck = now + m_options.mountCheckMs;
        }
        if (now >= m_nextLocalCheck) {
            checkTimes(false);
            m_nextLocalCheck = now + m_options.localCheckMs;
        }
        if (now >= m_nextRemoteCheck) {
            checkTimes(true);
            m_nextRemoteCheck = now + m_options.remoteCheckMs;
        }
        workDue();
        updateStatus();
    }
}

void FolderWatcher::Impl::readEvents()
{
    // Aligned for inotify_event so the cast below reads the fields correctly; one read can return
    // many events.
    alignas(inotify_event) char buffer[64 * 1024];
    while (true) {
        // The descriptor is non-blocking, so read stops returning data once the queue is empty,
        // and that ends the call.
        const ssize_t n = read(m_fd, buffer, sizeof buffer);
        if (n <= 0)
            return;
        for (char *p = buffer; p < buffer + n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(p);
            handleEvent(*event);
            // Each record is the fixed header followed by len bytes of padded name; skipping both
            // reaches the next record.
            p += sizeof(inotify_event) + event->len;
        }
    }
}

void FolderWatcher::Impl::handleEvent(const inotify_event &event)
{
    // A queue overflow means events were lost, so every library is checked in full.
    if (event.mask & IN_Q_OVERFLOW) {
        checkEverything();
        return;
    }
    const auto found = m_pathOf.find(event.wd);
    // Events for descriptors no longer in the map, such as a tree already dropped, are ignored.
    if (found == m_pathOf.end())
        return;
    // Copied, because the map entry may be erased below.
    const std::string dir = found->second;
    // The kernel has ended the watch, either removed here or because the directory is gone, so
    // both maps forget it.
    if (event.mask & IN_IGNORED) {
        m_wdOf.erase(dir);
        m_pathOf.erase(found);
        return;
    }
    if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
        // A library folder that goes keeps its rows; it is looked for again
        // when the mount table changes and at each check by times. Any other
        // folder is its parent's business.
        for (Library &lib : m_libraries)
            if (std::find(lib.roots.begin(), lib.roots.end(), dir) != lib.roots.end())
                lib.missingRoots.insert(dir);
        // After a move the path no longer names the directory, so the watch is removed here. After
        // a delete the kernel removes the watch itself, and IN_IGNORED follows.
        if (event.mask & IN_MOVE_SELF) {
            inotify_rm_watch(m_fd, event.wd);
            m_pathOf.erase(event.wd);
            m_wdOf.erase(dir);
        }
        return;
    }
    // Events without a name concern the watched directory itself, and nothing more is done for
    // them.
    if (event.len == 0)
        return;
    const std::string name = event.name;
    if (event.mask & IN_ISDIR) {
        // Child folder paths get a trailing slash, like the roots, so the prefix tests keep
        // working.
        const std::string child = dir + name + "/";
        if (event.mask & (IN_CREATE | IN_MOVED_TO)) {
            dropTree(child); // a folder moved over one of the same name
            // The new tree is censused and then watched or time-checked as the budget allows; the
            // folder itself waits as an arrival.
            takeWatches(takeCensus({child}, [this](const std::string &d) { return remote(d); }),
                        false);
            pending(child).arrived = true;
        } else if (event.mask & (IN_DELETE | IN_MOVED_FROM)) {
            dropTree(child);
            pending(child).departed = true;
        }
        bump(dir);
        return;
    }
    // Only video and metadata files make the folder itself pending; any other file only delays the
    // waiting folders above it.
    if (isVideoFile(name) || isMetadataFile(name)) {
        Pending &p = pending(dir);
        p.video = p.video || isVideoFile(name);
        p.metadata = p.metadata || isMetadataFile(name);
    }
    bump(dir);
}

// Folders without a watch whose time changed are listed again; what came
// and went is handled as the events would have. Folders that arrive this way
// must also keep their sizes over the settle time.
void FolderWatcher::Impl::checkTimes(bool remoteDirs)
{
    // Arrivals are handled after the loop, because checkByTimes inserts into m_timeChecked while
    // the loop is walking it.
    std::vector<std::pair<std::string, bool>> arrivals;
    for (auto it = m_timeChecked.begin(); it != m_timeChecked.end();) {
        const std::string dir = it->first;
        TimeChecked &t = it->second;
        // Each pass looks only at its own kind of folder: local or remote.
        if (t.remote != remoteDirs) {
            ++it;
            continue;
        }
        const DirTimes now = dirTimes(dir);
        if (!now.ok) {
            // Gone (or unreachable): the folder above reports a deletion,
            // a library folder keeps its rows.
            ++it;
            continue;
        }
        // A folder's mtime changes when entries are added or removed. An unchanged mtime and inode
        // therefore mean there is nothing to list, and a replaced folder with the same mtime still
        // differs by inode.
        if (now.mtime == t.times.mtime && now.inode == t.times.inode) {
            ++it;
            continue;
        }
        bool listed = false;
        std::set<std::string> subs = subfolders(dir, &listed);
        if (!listed) {
            ++it; // unlistable: its rows stay, and it is looked at again next time
            continue;
        }
        // The times are updated only after a successful listing, so a folder that could not be
        // listed is tried again on the next pass.
        t.times = now;
        for (const std::string &s : subs)
            if (!t.subfolders.count(s))
                arrivals.emplace_back(s, t.remote);
        // A vanished subfolder is only marked as departed; its own time-check entry is left in
        // place.
        for (const std::string &s : t.subfolders) {
            if (!subs.count(s)) {
                Pending &p = pending(s);
                p.departed = true;
            }
        }
        t.subfolders = std::move(subs);
        // A time check cannot tell which file changed, so both video and metadata are set. The
        // size signature becomes the baseline that workDue compares.
        Pending &p = pending(dir);
        p.video = p.metadata = p.timed = true;
        p.signature = sizeSignature(dir);
        ++it;
    }
    for (const auto &[dir, remoteDir] : arrivals) {
        // A copy: clang does not capture structured bindings.
        const auto remote = remoteDir;
        // Each new tree takes its parent's remote flag instead of testing every folder, and every
        // new folder is time-checked, never watched.
        for (const CensusDir &d :
             takeCensus({dir}, [remote](const std::string &) { return remote; })) {
            if (!m_timeChecked.count(d.path) && !m_wdOf.count(d.path))
                checkByTimes(d.path, remoteDir);
        }
        // timed makes workDue require unchanged sizes before the arrival is acted on, which keeps
        // a copy in progress from being imported half done.
        Pending &p = pending(dir);
        p.arrived = p.timed = true;
        p.signature = sizeSignature(dir);
    }
    // A library folder that was missing is looked for again.
    if (!remoteDirs)
        for (Library &lib : m_libraries)
            for (auto it = lib.missingRoots.begin(); it != lib.missingRoots.end();) {
                // Only on the local pass. A root that exists again is censused, watched where the
                // budget allows, and then imported as an arrival.
                if (!folderExists(*it)) {
                    ++it;
                    continue;
                }
                takeWatches(
                    takeCensus({*it}, [this](const std::string &d) { return remote(d); }),
                    false);
                Pending &p = pending(*it);
                p.arrived = true;
                it = lib.missingRoots.erase(it);
            }
}

// A disk mounted in or above a library folder is checked when it appears;
// one that went away leaves its rows alone (its watches end by themselves).
void FolderWatcher::Impl::checkMounts()
{
    // The whole table text is compared first, so the usual unchanged case costs a single read.
    MountTable now = readMountTable();
    if (now.text == m_mounts.text)
        return;
    std::vector<std::string> appeared;
    // Only mount points new since the last read are acted on.
    for (const std::string &point : now.points)
        if (!m_mounts.points.count(point))
            appeared.push_back(point);
    m_mounts = std::move(now);
    for (Library &lib : m_libraries) {
        for (const std::string &root : lib.roots) {
            for (const std::string &point : appeared) {
                std::string target;
                // A mount below a root is checked from the mount point, and a mount at or above a
                // root from the root. Root "/media/films/" with a new mount "/media" gives target
                // "/media/films/", and a new mount "/media/films/old" gives that mount point.
                if (startsWith(point, root))
                    target = point;
                else if (startsWith(root, point))
                    target = root;
                else
                    continue;
                if (!folderExists(target))
                    continue;
                lib.missingRoots.erase(root);
                // The watches and times held under the target belong to the directory that the
                // mount now covers, so they are dropped before the new census.
                dropTree(target);
                takeWatches(
                    takeCensus({target}, [this](const std::string &d) { return remote(d); }),
                    false);
                pending(target).arrived = true;
            }
        }
    }
}

// Events were lost: every library is checked again as a prune refresh would,
// and the watches are taken again where they are missing.
void FolderWatcher::Impl::checkEverything()
{
    // Each library's present roots are censused again; takeWatches adds only the folders not yet
    // held.
    for (Library &lib : m_libraries) {
        std::vector<std::string> present;
        for (const std::string &root : lib.roots)
            if (folderExists(root))
                present.push_back(root);
        takeWatches(takeCensus(present, [this](const std::string &d) { return remote(d); }),
                    false);
        // Every root, present or not, is marked as both arrived and departed and is due at once.
        // The next workDue therefore walks each whole root with pruning turned on.
        for (const std::string &root : lib.roots) {
            Pending &p = pending(root);
            p.arrived = p.departed = true;
            p.deadline = nowMs();
        }
    }
}

// A folder belongs to each library that has a root it starts with. A library is listed once even
// when several of its roots match, and overlapping roots put a folder in several libraries.
std::vector<const FolderWatcher::Impl::Library *>
FolderWatcher::Impl::librariesOf(const std::string &dir) const
{
    std::vector<const Library *> out;
    for (const Library &lib : m_libraries)
        for (const std::string &root : lib.roots)
            if (startsWith(dir, root)) {
                out.push_back(&lib);
                break;
            }
    return out;
}

// Reads only_code from every row of the library's table; workLibrary compares the sets taken
// before and after a refresh.
std::unordered_set<std::string> FolderWatcher::Impl::tableKeys(const std::string &library)
{
    std::unordered_set<std::string> keys;
    Statement st = m_db.prepare("select only_code from " + libraryTable(library));
    while (st.step())
        keys.insert(st.columnBytes(0));
    return keys;
}

void FolderWatcher::Impl::workDue()
{
    const int64_t now = nowMs();
    // Nothing happens until at least one entry is due.
    bool due = false;
    for (auto it = m_pending.begin(); it != m_pending.end() && !due; ++it)
        due = it->second.deadline <= now;
    if (!due)
        return;
    // While mayWrite says no, every entry waits at least retryMs more, and its flags are kept.
    if (m_options.mayWrite && !m_options.mayWrite()) {
        for (auto &[dir, p] : m_pending)
            p.deadline = std::max(p.deadline, now + m_options.retryMs);
        return;
    }
    // Folders found by their times must also have kept their sizes.
    for (auto &[dir, p] : m_pending) {
        // A departed folder has nothing to measure. A changed signature restarts the settle time,
        // so that entry is not due in the loop below.
        if (!p.timed || p.deadline > now || p.departed)
            continue;
        const uint64_t sig = sizeSignature(dir);
        if (sig != p.signature) {
            p.signature = sig;
            p.deadline = now + m_options.settleMs;
        }
    }
    // What is due, per library. Departures go along whenever anything of
    // their library is due: a folder that went does not change any more, and
    // a move inside the library must prune and import in one run to carry
    // the marks over.
    std::map<const Library *, std::map<std::string, Pending>> work;
    // Due entries are copied into each library they belong to and then removed; an entry under no
    // library is simply dropped.
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (it->second.deadline > now) {
            ++it;
            continue;
        }
        for (const Library *lib : librariesOf(it->first))
            work[lib][it->first] = it->second;
        it = m_pending.erase(it);
    }
    // Departures that are not yet due join any library that already has work. An entry that is
    // also an arrival keeps waiting.
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        bool taken = false;
        if (it->second.departed && !it->second.arrived) {
            for (const Library *lib : librariesOf(it->first))
                if (work.count(lib)) {
                    work[lib][it->first] = it->second;
                    taken = true;
                }
        }
        it = taken ? m_pending.erase(it) : std::next(it);
    }
    for (auto &[lib, items] : work)
        workLibrary(*lib, items);
}

void FolderWatcher::Impl::workLibrary(const Library &library, std::map<std::string, Pending> &items)
{
    // A fresh engine for each library, on the watcher's own connection, with a host that reports
    // nothing.
    RefreshEngine engine(m_db, m_caches);
    SilentRefreshHost quiet;
    // Taken before the run, both to tell known titles from other folders and to find the
    // differences afterwards.
    const std::unordered_set<std::string> before = tableKeys(library.name);

    RefreshOptions narrow;
    narrow.library = library.name;
    narrow.skipWithoutNfo = m_options.skipWithoutNfo;
    std::vector<std::string> rereads;
    for (const auto &[dir, p] : items) {
        // Arrivals and departures are walked with an add refresh, and any single departure turns
        // on pruning for the whole run. A known title is re-read only for a metadata change. A
        // folder that is not a title yet is walked when a video or metadata file changed in it.
        if (p.arrived || p.departed) {
            narrow.onlyUnder.push_back(dir);
            narrow.pruneMissing = narrow.pruneMissing || p.departed;
        } else if (before.count(dir)) {
            if (p.metadata)
                rereads.push_back(dir);
        } else if (p.video || p.metadata) {
            narrow.onlyUnder.push_back(dir); // not a title yet: maybe now
        }
    }
    // Nested folders walk once, under the outermost.
    std::sort(narrow.onlyUnder.begin(), narrow.onlyUnder.end());
    std::vector<std::string> outer;
    for (const std::string &d : narrow.onlyUnder)
        if (outer.empty() || !startsWith(d, outer.back()))
            outer.push_back(d);
    narrow.onlyUnder = std::move(outer);

    // Puts an entry back in m_pending, merged with any entry that arrived meanwhile, and makes it
    // wait retryMs. timed and signature are not carried over.
    auto retry = [&](const std::string &dir, const Pending &p) {
        Pending &again = m_pending[dir];
        again.arrived = again.arrived || p.arrived;
        again.departed = again.departed || p.departed;
        again.video = again.video || p.video;
        again.metadata = again.metadata || p.metadata;
        again.deadline = nowMs() + m_options.retryMs;
    };

    if (!narrow.onlyUnder.empty()) {
        const RefreshOutcome outcome = engine.run(RefreshMode::AddNew, narrow, quiet);
        if (!outcome.failure.empty()) {
            // A busy catalogue (the window or veskctl writing) or a full
            // disk: try again later; imports and prunes can run twice.
            for (const auto &[dir, p] : items)
                if (p.arrived || p.departed || !before.count(dir))
                    retry(dir, p);
        } else {
            // Only keys that appear or disappear are reported; a key present both before and after
            // is not.
            const std::unordered_set<std::string> after = tableKeys(library.name);
            for (const std::string &key : after)
                if (!before.count(key))
                    m_host.changed(WatchChange::Imported, library.name, key);
            for (const std::string &key : before)
                if (!after.count(key))
                    m_host.changed(WatchChange::Removed, library.name, key);
        }
    }
    // Each title is re-read on its own. A failure puts back only that title, and the host is told
    // only when the engine counts an import.
    for (const std::string &key : rereads) {
        RefreshOptions one;
        one.library = library.name;
        one.skipWithoutNfo = m_options.skipWithoutNfo;
        one.target = key;
        const RefreshOutcome outcome = engine.run(RefreshMode::OneTitle, one, quiet);
        if (!outcome.failure.empty())
            retry(key, items[key]);
        else if (outcome.imported > 0)
            m_host.changed(WatchChange::Reread, library.name, key);
    }
}

FolderWatcher::FolderWatcher(std::string cataloguePath, CacheFolders caches, WatchHost &host)
    : m_impl(std::make_unique<Impl>(std::move(cataloguePath), std::move(caches), host))
{
}

// Defaulted here, where Impl is complete; Impl's destructor stops the thread.
FolderWatcher::~FolderWatcher() = default;

bool FolderWatcher::start(std::vector<WatchedLibrary> libraries, WatchOptions options)
{
    return m_impl->start(std::move(libraries), std::move(options));
}

void FolderWatcher::stop() { m_impl->stop(); }

// Reads the atomic running flag through status().
bool FolderWatcher::isRunning() const { return m_impl->status().running; }

void FolderWatcher::simulateOverflow() { m_impl->simulateOverflow(); }

WatchStatus FolderWatcher::status() const { return m_impl->status(); }

} // namespace vesk
