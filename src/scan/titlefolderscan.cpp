#include "scan/titlefolderscan.h"

#include "core/datafolder.h"
#include "scan/folderwalker.h"

#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <unordered_set>

namespace vesk
{

bool trustsFolderTimes(long fileSystemType)
{
    switch (static_cast<unsigned long>(fileSystemType)) {
    case 0xEF53UL:     // ext2, ext3, ext4
    case 0x58465342UL: // XFS
    case 0x9123683EUL: // Btrfs
    case 0x01021994UL: // tmpfs
    case 0x858458F6UL: // ramfs
    case 0xF2F52010UL: // F2FS
    case 0x2FC12FC1UL: // ZFS
    case 0xCA451A4EUL: // bcachefs
    case 0x3153464AUL: // JFS
    case 0x52654973UL: // ReiserFS
    case 0x3434UL:     // NILFS2
    case 0x794C7630UL: // overlayfs: a merged folder's time is its upper folder's
        return true;
    default:
        // FAT and exFAT (no trustworthy folder times), FUSE (NTFS through
        // ntfs-3g among them: whatever the program behind it reports), NFS
        // and SMB (the server's times, through the client's attribute cache,
        // possibly of a FAT disk on the server), and anything unknown.
        return false;
    }
}

namespace
{

struct FolderId {
    dev_t dev;
    ino_t ino;
    bool operator==(const FolderId &) const = default;
};

// The folders read by one walk: an open-addressing table, one slot per
// folder and no allocation per insert (a re-check meets every folder once).
class FolderIdSet
{
public:
    void reserve(std::size_t n)
    {
        std::size_t capacity = 64;
        while (capacity < 2 * n)
            capacity *= 2;
        if (capacity > m_slots.size())
            rehash(capacity);
    }
    void clear()
    {
        std::fill(m_slots.begin(), m_slots.end(), FolderId{0, 0});
        m_size = 0;
    }
    [[nodiscard]] bool contains(const FolderId &id) const
    {
        if (m_slots.empty())
            return false;
        for (std::size_t i = slotOf(id);; i = (i + 1) & (m_slots.size() - 1)) {
            if (m_slots[i] == id)
                return true;
            if (isEmpty(m_slots[i]))
                return false;
        }
    }
    void insert(const FolderId &id)
    {
        if (2 * (m_size + 1) > m_slots.size())
            rehash(m_slots.empty() ? 64 : m_slots.size() * 2);
        for (std::size_t i = slotOf(id);; i = (i + 1) & (m_slots.size() - 1)) {
            if (m_slots[i] == id)
                return;
            if (isEmpty(m_slots[i])) {
                m_slots[i] = id;
                ++m_size;
                return;
            }
        }
    }

private:
    // No folder has inode 0 on the file systems that matter; one that does
    // is simply never found, and read again.
    static bool isEmpty(const FolderId &id) { return id.ino == 0 && id.dev == 0; }
    std::size_t slotOf(const FolderId &id) const
    {
        const uint64_t h = (static_cast<uint64_t>(id.ino) ^ (static_cast<uint64_t>(id.dev) << 32)) *
                           0x9E3779B97F4A7C15ULL;
        return static_cast<std::size_t>(h >> 20) & (m_slots.size() - 1);
    }
    void rehash(std::size_t capacity)
    {
        std::vector<FolderId> old = std::move(m_slots);
        m_slots.assign(capacity, FolderId{0, 0});
        m_size = 0;
        for (const FolderId &id : old)
            if (!isEmpty(id))
                insert(id);
    }

    std::vector<FolderId> m_slots;
    std::size_t m_size = 0;
};

int64_t nanoseconds(const struct timespec &ts)
{
    return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000LL + ts.tv_nsec;
}

// Stats the known folders from one record to the end on a thread of its
// own while the scan works through the first ones: the stats of an unchanged
// tree are most of a re-check, and the machine has more than one core. The
// scan takes a result when it reaches that folder (waiting for it if the
// thread is behind) and stats the folder itself when the thread gave up.
class PreStat
{
public:
    struct Result {
        std::atomic<uint8_t> state{0}; // 0 not yet, 1 stat taken, 2 no stat
        struct stat st;
    };

    PreStat(const FolderTimes &known, std::size_t first, const std::atomic<bool> *stop)
        : m_known(known), m_first(first), m_results(known.size() - first), m_stop(stop)
    {
        m_thread = std::thread([this] { run(); });
    }

    ~PreStat()
    {
        m_quit = true;
        m_thread.join();
    }

    // The stat of record index into st; false when the caller must stat it.
    bool take(std::size_t index, struct stat &st)
    {
        if (index < m_first)
            return false;
        Result &r = m_results[index - m_first];
        uint8_t state;
        while ((state = r.state.load(std::memory_order_acquire)) == 0) {
            if (m_done.load(std::memory_order_acquire))
                return false;
            std::this_thread::yield();
        }
        if (state != 1)
            return false;
        st = r.st;
        return true;
    }

private:
    void run()
    {
        // One handle on the folder holding the records in hand (records come
        // in path order, so siblings follow each other): one name looked up
        // per stat, as the scan does.
        std::string parent;
        int parentFd = -1;
        for (std::size_t i = m_first; i < m_known.size(); ++i) {
            if (m_quit || (m_stop && m_stop->load()))
                break;
            const std::string_view path = m_known.path(i);
            const std::size_t cut = path.size() > 1 ? path.rfind('/', path.size() - 2) : 0;
            Result &r = m_results[i - m_first];
            bool ok = false;
            if (cut != std::string_view::npos && cut > 0) {
                if (path.substr(0, cut + 1) != parent) {
                    if (parentFd >= 0)
                        close(parentFd);
                    parent.assign(path.substr(0, cut + 1));
                    parentFd = open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
                }
                if (parentFd >= 0) {
                    m_name.assign(path.substr(cut + 1));
                    ok = fstatat(parentFd, m_name.c_str(), &r.st, 0) == 0;
                }
            }
            r.state.store(ok ? 1 : 2, std::memory_order_release);
        }
        if (parentFd >= 0)
            close(parentFd);
        m_done.store(true, std::memory_order_release);
    }

    const FolderTimes &m_known;
    const std::size_t m_first;
    std::vector<Result> m_results;
    const std::atomic<bool> *m_stop;
    std::string m_name;
    std::atomic<bool> m_quit{false};
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

class Scan
{
public:
    Scan(const FolderTimes &known, const TitleScanOptions &options, TitleScanResult &out)
        : m_known(known), m_options(options), m_out(out), m_visited(known.size(), 0),
          m_videoSuffixes(nameSuffixes(kVideoExtensionText, false))
    {
        m_read.reserve(known.size() + 64);
        m_out.titleFolders.reserve(known.size());
        struct timespec now {};
        clock_gettime(CLOCK_REALTIME, &now);
        m_unsureFrom = nanoseconds(now) - kUnsureTimeNs;
        m_want = options.skipWithoutNfo ? kHoldsNfo : kHoldsVideo;
        // A large unchanged tree: a second thread stats the last part of it.
        if (!options.full && known.size() > 0 && known.size() >= options.preStatFrom)
            m_preStat = std::make_unique<PreStat>(known, known.size() / 2, options.stop);
        for (const std::string &root : options.linkRoots) {
            std::string r = realFolder(root);
            if (!r.empty())
                m_linkRoots.push_back(std::move(r));
        }
    }

    // One library folder, as one recursive walk of it: its own set of
    // folders read, links followed after the direct tree.
    void run(const std::string &folder)
    {
        if (folder.empty())
            return; // would become "/"
        const std::string root = withTrailingSlash(folder);
        struct stat st;
        if (stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return;
        m_read.clear();
        m_rootDev = st.st_dev;
        const std::string real = realFolder(root);
        for (std::size_t slash = real.find('/'); slash != std::string::npos && slash + 1 < real.size();
             slash = real.find('/', slash + 1)) {
            struct stat up;
            if (stat(real.substr(0, slash + 1).c_str(), &up) == 0)
                m_read.insert({up.st_dev, up.st_ino});
        }
        // A title found under an earlier library folder keeps its first place.
        if (m_roots++ == 1)
            m_titleSet.insert(m_out.titleFolders.begin(), m_out.titleFolders.end());
        m_path = root;
        visit(false, m_known.find(m_path));
        for (std::size_t i = 0; i < m_linked.size() && !stopped(); ++i) {
            m_path = std::move(m_linked[i]);
            visit(true, m_known.find(m_path));
        }
        m_linked.clear();
    }

    void finish()
    {
        m_out.stopped = stopped();
        if (m_out.stopped) {
            m_out.changed.clear();
            return;
        }
        for (std::size_t i = 0; i < m_known.size(); ++i)
            if (!m_visited[i])
                m_out.gone.emplace_back(m_known.path(i));
    }

private:
    [[nodiscard]] bool stopped() const { return m_options.stop && m_options.stop->load(); }

    bool trusted(dev_t dev)
    {
        for (const auto &[d, t] : m_trust)
            if (d == dev)
                return t;
        long type = 0;
        if (m_options.fileSystemType) {
            type = m_options.fileSystemType(m_path);
        } else {
            struct statfs fs {};
            if (statfs(m_path.c_str(), &fs) == 0)
                type = static_cast<long>(fs.f_type);
        }
        const bool t = trustsFolderTimes(type);
        m_trust.emplace_back(dev, t);
        return t;
    }

    bool underLinkRoot(const std::string &path) const
    {
        const std::string real = realFolder(path);
        if (real.empty())
            return false;
        for (const std::string &root : m_linkRoots)
            if (real.compare(0, root.size(), root) == 0)
                return true;
        return false;
    }

    void remember(std::ptrdiff_t index, const FolderTimeRecord &record)
    {
        if (index >= 0 && m_known.record(static_cast<std::size_t>(index)) == record)
            return;
        m_out.changed.emplace_back(m_path, record);
    }

    void emitIfTitle(uint32_t flags)
    {
        if (!(flags & m_want))
            return;
        if (m_roots > 1 && !m_titleSet.insert(m_path).second)
            return;
        m_out.titleFolders.push_back(m_path);
    }

    // parentFd, when not negative, is the folder holding m_path, whose last
    // component starts at nameStart: the stat then looks up one name only.
    void visit(bool viaLink, std::ptrdiff_t index, int parentFd = -1, std::size_t nameStart = 0)
    {
        if (stopped())
            return;
        struct stat st;
        const bool given = index >= 0 && m_preStat &&
                           m_preStat->take(static_cast<std::size_t>(index), st);
        const int statFailed = given           ? 0
                               : parentFd >= 0 ? fstatat(parentFd, m_path.c_str() + nameStart, &st, 0)
                                               : stat(m_path.c_str(), &st);
        if (statFailed != 0 || !S_ISDIR(st.st_mode))
            return; // gone: forgotten
        if (++m_out.foldersSeen % kWalkProgressFolders == 0 && m_options.progress)
            m_options.progress(m_out.foldersSeen);
        if (index >= 0)
            m_visited[static_cast<std::size_t>(index)] = 1;
        FolderTimeRecord now;
        now.mtimeNs = nanoseconds(st.st_mtim);
        now.device = st.st_dev;
        now.inode = st.st_ino;
        now.mode = st.st_mode;
        if (m_read.contains({st.st_dev, st.st_ino}) ||
            (viaLink && st.st_dev != m_rootDev && !underLinkRoot(m_path))) {
            // Not entered; still known, so that the folder holding it names
            // it without being listed.
            now.flags = kListAgain;
            remember(index, now);
            return;
        }
        m_read.insert({st.st_dev, st.st_ino});

        if (index >= 0 && !m_options.full) {
            const FolderTimeRecord &old = m_known.record(static_cast<std::size_t>(index));
            if (!(old.flags & kListAgain) && old.mtimeNs == now.mtimeNs &&
                old.device == now.device && old.inode == now.inode && old.mode == now.mode &&
                trusted(st.st_dev)) {
                emitIfTitle(old.flags);
                walkKnownChildren(static_cast<std::size_t>(index), viaLink);
                return;
            }
        }
        listAndDescend(viaLink, index, now);
    }

    // The folder is as it was: its sub-folders are the records right under it.
    void walkKnownChildren(std::size_t index, bool viaLink)
    {
        const std::size_t pathLength = m_path.size();
        const std::size_t end = m_known.subtreeEnd(index);
        if (index + 1 >= end)
            return;
        // A handle that only names the folder (no listing, no read right
        // needed); when it cannot be had, full paths do.
        const int fd = open(m_path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        for (std::size_t c = index + 1; c < end && !stopped(); c = m_known.subtreeEnd(c)) {
            const std::string_view rest = m_known.path(c).substr(pathLength);
            if (rest.find('/') != rest.size() - 1)
                continue; // no record of its parent: not a child we know
            m_path.append(rest);
            visit(viaLink, static_cast<std::ptrdiff_t>(c), fd, pathLength);
            m_path.resize(pathLength);
        }
        if (fd >= 0)
            close(fd);
    }

    void listAndDescend(bool viaLink, std::ptrdiff_t index, FolderTimeRecord now)
    {
        const int fd = open(m_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            now.flags = kListAgain;
            remember(index, now);
            return;
        }
        ++m_out.foldersListed;
        const std::size_t first = m_entries.size();
        const std::size_t namesSize = m_names.size();
        uint32_t flags = 0;
        listFolderEntries(fd, [&](const char *name, unsigned char listedType) {
            const std::string_view nameView(name);
            const unsigned char type = entryType(fd, name, listedType);
            if (type == DT_UNKNOWN)
                return; // gone since it was listed
            bool linkToFolder = false;
            if (type == DT_LNK) {
                flags |= kListAgain;
                struct stat st;
                linkToFolder = fstatat(fd, name, &st, 0) == 0 && S_ISDIR(st.st_mode);
            }
            if (type == DT_DIR || linkToFolder) {
                m_entries.push_back({m_names.size(), nameView.size(), linkToFolder});
                m_names.append(nameView);
                return;
            }
            if (endsWithNoCase(nameView, ".nfo"))
                flags |= kHoldsNfo;
            if (!(flags & kHoldsVideo))
                for (const std::string &suffix : m_videoSuffixes)
                    if (endsWithNoCase(nameView, suffix)) {
                        flags |= kHoldsVideo;
                        break;
                    }
        });
        close(fd);
        if (now.mtimeNs >= m_unsureFrom)
            flags |= kListAgain;
        now.flags = flags;
        remember(index, now);
        emitIfTitle(flags);

        const std::size_t last = m_entries.size();
        const std::size_t pathLength = m_path.size();
        for (std::size_t i = first; i < last && !stopped(); ++i) {
            const Entry e = m_entries[i];
            const std::string_view name(m_names.data() + e.nameOffset, e.nameLength);
            if (e.link) {
                std::string linked = m_path;
                linked.append(name).push_back('/');
                m_linked.push_back(std::move(linked));
                continue;
            }
            m_path.append(name).push_back('/');
            visit(viaLink, m_known.find(m_path));
            m_path.resize(pathLength);
        }
        m_entries.resize(first);
        m_names.resize(namesSize);
    }

    struct Entry {
        std::size_t nameOffset;
        std::size_t nameLength;
        bool link;
    };

    const FolderTimes &m_known;
    const TitleScanOptions &m_options;
    TitleScanResult &m_out;
    std::vector<char> m_visited;
    std::vector<std::string> m_videoSuffixes;
    std::vector<std::string> m_linkRoots;
    std::vector<std::pair<dev_t, bool>> m_trust;
    FolderIdSet m_read;
    std::unordered_set<std::string> m_titleSet;
    std::vector<std::string> m_linked;
    std::vector<Entry> m_entries;
    std::string m_names;
    std::string m_path;
    int64_t m_unsureFrom = 0;
    uint32_t m_want = kHoldsVideo;
    dev_t m_rootDev = 0;
    int m_roots = 0;
    std::unique_ptr<PreStat> m_preStat;
};

} // namespace

TitleScanResult scanTitleFolders(const std::vector<std::string> &folders,
                                 const FolderTimes &known, const TitleScanOptions &options)
{
    TitleScanResult out;
    Scan scan(known, options, out);
    for (const std::string &folder : folders)
        scan.run(folder);
    scan.finish();
    return out;
}

} // namespace vesk
