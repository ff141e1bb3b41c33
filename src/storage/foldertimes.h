#pragma once
// What the last refresh saw of each directory of a library's trees: its
// modification time with its device, inode and mode, and what it held (a
// video, an .nfo, a link). Kept in the table folder_times beside the library
// tables, made on the first write. An add refresh lists again only the
// directories whose times changed; this table is a cache of the disk, never
// of the library table, so it may be stale or missing without harm.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vesk
{

class CatalogueDb;

// One directory as a refresh last saw it. path ends with "/".
struct FolderTimeRecord {
    int64_t mtimeNs = 0;
    uint64_t device = 0;
    uint64_t inode = 0;
    uint32_t mode = 0;
    uint32_t flags = 0;
    bool operator==(const FolderTimeRecord &) const = default;
};

// The records of one library, ordered by path bytes, so that a directory's
// descendants follow it as one run. The paths live in one buffer.
class FolderTimes
{
public:
    [[nodiscard]] std::size_t size() const { return m_records.size(); }
    [[nodiscard]] std::string_view path(std::size_t i) const
    {
        const Entry &e = m_records[i];
        return std::string_view(m_paths.data() + e.offset, e.length);
    }
    [[nodiscard]] const FolderTimeRecord &record(std::size_t i) const
    {
        return m_records[i].record;
    }
    // Index of path, or -1.
    [[nodiscard]] std::ptrdiff_t find(std::string_view path) const;
    // One past the last descendant of record i.
    [[nodiscard]] std::size_t subtreeEnd(std::size_t i) const { return m_subtreeEnd[i]; }

    // For the reader: records must come in path order.
    void reserve(std::size_t records, std::size_t pathBytes)
    {
        m_records.reserve(records);
        m_paths.reserve(pathBytes);
    }
    void add(std::string_view path, const FolderTimeRecord &record);
    void finish();

private:
    struct Entry {
        uint32_t offset;
        uint32_t length;
        FolderTimeRecord record;
    };
    std::string m_paths;
    std::vector<Entry> m_records;
    std::vector<std::size_t> m_subtreeEnd;
};

// Every record of the library (none when the table does not exist yet).
// expected: about how many there are, so the buffers grow once.
FolderTimes readFolderTimes(CatalogueDb &db, const std::string &library,
                            std::size_t expected = 0);

// Writes the changes of one refresh: new or changed records, and the paths
// no longer seen. False when the catalogue refused a write.
bool writeFolderTimes(CatalogueDb &db, const std::string &library,
                      const std::vector<std::pair<std::string, FolderTimeRecord>> &changed,
                      const std::vector<std::string> &gone);

void renameLibraryFolderTimes(CatalogueDb &db, const std::string &from, const std::string &to);
void removeLibraryFolderTimes(CatalogueDb &db, const std::string &library);

} // namespace vesk
