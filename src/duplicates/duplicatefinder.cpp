/*
 * Finds groups of catalogue titles that look like copies of one film, by code, by identical file
 * content, or by similar picture hashes. Titles are read from the library tables, optionally with
 * their video files looked up on disk. Each grouping proposes pairs of title indices to a
 * union-find. The union-find refuses pairs that are parts of one film or are listed as apart. Its
 * result lists each set of two or more titles, with members and groups ordered by title reference
 * and each group carrying the key that first joined it.
 */
#include "duplicates/duplicatefinder.h"

#include "duplicates/filehash.h"
#include "duplicates/hashpairing.h"
#include "duplicates/picturehash.h"
#include "scan/videoparts.h"
#include "storage/cataloguedb.h"
#include "storage/catalogueschema.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <numeric>

namespace vesk
{

namespace
{

// A union-find over indices into titles. Each set's root is its smallest index, because join
// always hangs the larger root under the smaller one.
class Groups
{
public:
    explicit Groups(const std::vector<DuplicateTitle> &titles, const ApartPairs &apart)
        : m_titles(titles), m_apart(apart), m_parent(titles.size())
    {
        std::iota(m_parent.begin(), m_parent.end(), 0);
    }

    // Joins two titles unless they are one title, parts of one, or kept apart.
    void join(int a, int b, const std::string &key)
    {
        // Pairs from hash buckets can name one title twice; such a pair joins nothing.
        if (a == b)
            return;
        const DuplicateTitle &x = m_titles[std::size_t(a)];
        const DuplicateTitle &y = m_titles[std::size_t(b)];
        // Same base but different non-zero parts, e.g. ABC-123-CD1 and ABC-123-CD2, are two halves
        // of one film and are not joined.
        if (arePartsOfOneTitle(x.codeKey, y.codeKey) && x.codeKey.base == y.codeKey.base)
            return;
        if (!m_apart.empty() && m_apart.count(orderedPair(x.ref(), y.ref())))
            return;
        const int ra = root(a), rb = root(b);
        if (ra == rb)
            return;
        m_parent[std::size_t(std::max(ra, rb))] = std::min(ra, rb);
        // emplace leaves an existing entry alone, so the surviving root keeps the key it was first
        // given. Every root of a multi-member set has one, since each merge records under the new
        // root.
        m_keys.emplace(std::min(ra, rb), key);
    }

    std::vector<DuplicateGroup> result(DuplicateKind kind)
    {
        std::map<int, std::vector<int>> members;
        for (std::size_t i = 0; i < m_parent.size(); ++i)
            members[root(int(i))].push_back(int(i));
        std::vector<DuplicateGroup> groups;
        for (auto &[rootIndex, titles] : members) {
            // A set of one is a title with no duplicate.
            if (titles.size() < 2)
                continue;
            std::sort(titles.begin(), titles.end(), [this](int a, int b) {
                return m_titles[std::size_t(a)].ref() < m_titles[std::size_t(b)].ref();
            });
            groups.push_back({kind, m_keys[rootIndex], titles});
        }
        // Members were just sorted by ref, so titles[0] is each group's smallest reference, and
        // the groups are ordered by it.
        std::sort(groups.begin(), groups.end(), [this](const auto &a, const auto &b) {
            return m_titles[std::size_t(a.titles[0])].ref() <
                   m_titles[std::size_t(b.titles[0])].ref();
        });
        return groups;
    }

private:
    int root(int i)
    {
        while (m_parent[std::size_t(i)] != i) {
            // Path halving: each visited node is pointed at its grandparent, which keeps later
            // lookups short.
            m_parent[std::size_t(i)] = m_parent[std::size_t(m_parent[std::size_t(i)])];
            i = m_parent[std::size_t(i)];
        }
        return i;
    }

    const std::vector<DuplicateTitle> &m_titles;
    const ApartPairs &m_apart;
    std::vector<int> m_parent;
    std::map<int, std::string> m_keys; // the first key that joined a group
};

std::string hexOf(std::uint64_t value)
{
    char text[17];
    // Sixteen zero-padded lower-case hex digits plus the terminator fill the 17-byte buffer.
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

} // namespace

std::int64_t DuplicateTitle::totalSize() const
{
    std::int64_t total = 0;
    for (const VideoFile &f : files)
        total += f.size;
    return total;
}

bool statVideoFile(const std::string &path, VideoFile &file)
{
    struct stat st;
    // stat follows links, so a link to a regular file counts. Directories and other kinds are
    // rejected and leave file untouched.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    file.path = path;
    file.size = st.st_size;
    // Nanoseconds since the epoch, e.g. 12 s and 5 ns give 12000000005. currentHash compares this
    // value exactly with the stored one.
    file.mtime = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

std::vector<DuplicateTitle>
loadDuplicateTitles(CatalogueDb &db, const std::vector<std::string> &libraries, bool withFiles)
{
    LibraryCatalogue catalogue(db);
    // An empty list means every library the catalogue knows.
    std::vector<std::string> names = libraries.empty() ? catalogue.libraryNames() : libraries;
    std::vector<DuplicateTitle> titles;
    for (const std::string &name : names) {
        // The name is spliced into the SQL text, so only names that pass isSafeIdentifier and have
        // an existing table are read.
        if (!isSafeIdentifier(name) || !catalogue.libraryTableExists(name))
            continue;
        Statement st = db.prepare("select only_code, movie_编码 from " + libraryTable(name));
        while (st.step()) {
            DuplicateTitle t;
            t.library = name;
            // only_code is read as bytes and later passed to listVideoFiles as the title's folder.
            t.key = st.columnBytes(0);
            t.code = st.columnText(1);
            t.codeKey = normaliseCode(t.code);
            titles.push_back(std::move(t));
        }
    }
    // Only the file and picture groupings need files; the disk is read for them once all rows have
    // been read.
    if (withFiles)
        for (DuplicateTitle &t : titles)
            t.files = listVideoFiles(t.key);
    return titles;
}

std::vector<VideoFile> listVideoFiles(const std::string &folder)
{
    std::vector<VideoFile> files;
    // Parts that no longer exist or are not regular files are dropped without notice.
    for (const std::string &path : videoParts(folder)) {
        VideoFile f;
        if (statVideoFile(path, f))
            files.push_back(std::move(f));
    }
    return files;
}

std::vector<DuplicateGroup> groupByCode(const std::vector<DuplicateTitle> &titles,
                                        const ApartPairs &apart)
{
    std::unordered_map<std::string, std::vector<int>> byCode;
    for (std::size_t i = 0; i < titles.size(); ++i)
        if (!titles[i].codeKey.base.empty())
            byCode[titles[i].codeKey.base].push_back(int(i));
    Groups groups(titles, apart);
    // Every pair is tried, not only the first member with each other one. With CD1, CD2 and a
    // plain copy, CD1 with CD2 is refused, yet both still join the plain copy.
    for (const auto &[code, members] : byCode)
        for (std::size_t a = 0; a < members.size(); ++a)
            for (std::size_t b = a + 1; b < members.size(); ++b)
                groups.join(members[a], members[b], code);
    return groups.result(DuplicateKind::Code);
}

std::vector<DuplicateGroup> groupByFile(const std::vector<DuplicateTitle> &titles,
                                        const ApartPairs &apart)
{
    struct Ref {
        int title;
        const VideoFile *file;
    };
    std::unordered_map<std::int64_t, std::vector<Ref>> bySize;
    for (std::size_t i = 0; i < titles.size(); ++i)
        for (const VideoFile &f : titles[i].files)
            if (f.size > 0)
                bySize[f.size].push_back({int(i), &f});
    Groups groups(titles, apart);
    for (const auto &[size, refs] : bySize) {
        if (refs.size() < 2)
            continue;
        // The same file under one title twice (a link) is no copy elsewhere.
        bool otherTitle = false;
        for (const Ref &r : refs)
            otherTitle = otherTitle || r.title != refs[0].title;
        if (!otherTitle)
            continue;
        std::unordered_map<std::string, std::vector<int>> byHash;
        // Files whose hash cannot be taken are left out. Within one hash the first title is joined
        // with each of the others.
        for (const Ref &r : refs)
            if (const auto hash = quickFileHash(r.file->path, size))
                byHash[*hash].push_back(r.title);
        for (const auto &[hash, members] : byHash)
            for (std::size_t k = 1; k < members.size(); ++k)
                groups.join(members[0], members[k], hash);
    }
    return groups.result(DuplicateKind::File);
}

const StoredHash *currentHash(const std::unordered_map<std::string, StoredHash> &hashes,
                              const VideoFile &file)
{
    const auto found = hashes.find(file.path);
    // A stored hash counts only while the file's size and mtime still match it; otherwise the file
    // is treated as unhashed.
    if (found == hashes.end() || found->second.size != file.size ||
        found->second.mtime != file.mtime)
        return nullptr;
    return &found->second;
}

std::vector<DuplicateGroup>
groupByPicture(const std::vector<DuplicateTitle> &titles,
               const std::unordered_map<std::string, StoredHash> &hashes, int distance,
               double maxDurationDifference, const ApartPairs &apart)
{
    std::vector<HashEntry> entries;
    std::vector<int> owner;
    for (std::size_t i = 0; i < titles.size(); ++i)
        for (const VideoFile &f : titles[i].files) {
            const StoredHash *h = currentHash(hashes, f);
            // Skips files with no current hash, with an empty hash, or shorter than
            // kShortestPictureVideo.
            if (!h || !h->hash || h->duration < kShortestPictureVideo)
                continue;
            entries.push_back({h->duration, *h->hash});
            // owner runs parallel to entries and maps each entry index back to its title.
            owner.push_back(int(i));
        }
    Groups groups(titles, apart);
    // pairsWithin yields pairs of entry indices; the group key is the first entry's hash in hex.
    for (const auto &[a, b] : pairsWithin(entries, distance, maxDurationDifference))
        groups.join(owner[std::size_t(a)], owner[std::size_t(b)],
                    hexOf(entries[std::size_t(a)].hash));
    return groups.result(DuplicateKind::Picture);
}

DuplicateReport findDuplicates(CatalogueDb &db, DuplicateKind kind, int distance,
                               double maxDurationDifference)
{
    DuplicateReport report;
    // Code grouping needs no files, so listing them is skipped for it.
    report.titles = loadDuplicateTitles(db, {}, kind != DuplicateKind::Code);
    const ApartPairs apart = loadApartPairs(db);
    switch (kind) {
    case DuplicateKind::Code:
        report.groups = groupByCode(report.titles, apart);
        break;
    case DuplicateKind::File:
        report.groups = groupByFile(report.titles, apart);
        break;
    case DuplicateKind::Picture:
        // Stored hashes are loaded only for this kind.
        report.groups = groupByPicture(report.titles, loadStoredHashes(db), distance,
                                       maxDurationDifference, apart);
        break;
    }
    return report;
}

} // namespace vesk
