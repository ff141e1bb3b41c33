#include "scan/folderwalker.h"

#include "core/filesave.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <unistd.h>
#include <unordered_set>
#include <fcntl.h>
#include <sys/stat.h>

namespace vesk
{

namespace
{

char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The pieces between "|" separators; a trailing separator adds no empty piece.
std::vector<std::string_view> splitExtensionList(std::string_view list)
{
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start < list.size()) {
        const std::size_t bar = list.find('|', start);
        if (bar == std::string_view::npos) {
            pieces.push_back(list.substr(start));
            break;
        }
        pieces.push_back(list.substr(start, bar - start));
        start = bar + 1;
    }
    return pieces;
}

} // namespace

bool endsWithNoCase(std::string_view name, std::string_view suffix)
{
    if (name.size() < suffix.size())
        return false;
    const char *tail = name.data() + (name.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        if (asciiLower(tail[i]) != suffix[i])
            return false;
    }
    return true;
}

std::vector<std::string> nameSuffixes(std::string_view list, bool dotOnlyWhenMissing)
{
    std::vector<std::string> suffixes;
    for (std::string_view ext : splitExtensionList(list)) {
        std::string s;
        if (!dotOnlyWhenMissing || ext.empty() || ext.front() != '.')
            s.push_back('.');
        for (char c : ext)
            s.push_back(asciiLower(c));
        suffixes.push_back(std::move(s));
    }
    return suffixes;
}

void listFolderEntries(int fd, const std::function<void(const char *name, unsigned char type)> &each)
{
    // The entries straight from the kernel into a buffer on the stack:
    // readdir's stream would cost a heap buffer and two more calls for each
    // of the many small folders of a library.
    alignas(dirent64) char buffer[16384];
    for (;;) {
        const ssize_t got = getdents64(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break; // the end, or a folder that can no longer be read
        for (ssize_t at = 0; at < got;) {
            const auto *de = reinterpret_cast<const dirent64 *>(buffer + at);
            at += de->d_reclen;
            const char *name = de->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                continue;
            each(name, de->d_type);
        }
    }
}

unsigned char entryType(int fd, const char *name, unsigned char type)
{
    if (type != DT_UNKNOWN)
        return type;
    struct stat st;
    if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return DT_UNKNOWN;
    return S_ISLNK(st.st_mode) ? DT_LNK : S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
}

namespace
{

enum class EntryKind : std::uint8_t { File, Folder, FolderLink };

struct Entry {
    std::uint32_t nameOffset;
    std::uint16_t nameLength;
    EntryKind kind;
};

struct FolderId {
    dev_t dev;
    ino_t ino;
    bool operator==(const FolderId &) const = default;
};

struct FolderIdHash {
    std::size_t operator()(const FolderId &id) const
    {
        return std::hash<std::uint64_t>()(static_cast<std::uint64_t>(id.ino) * 1000003u ^
                                          static_cast<std::uint64_t>(id.dev));
    }
};


// One walk. Each folder is read once into an arena of names; the arena and
// the entry list grow and shrink like a stack as the walk descends, so a
// whole tree costs a handful of allocations besides the result strings.
class Walker
{
public:
    Walker(std::vector<std::string> suffixes, bool recursive, bool groupedPass,
           std::vector<std::string> &out, const WalkOptions &options)
        : m_suffixes(std::move(suffixes)), m_recursive(recursive), m_groupedPass(groupedPass),
          m_out(out), m_options(options)
    {
    }

    void run(const std::string &folder)
    {
        if (!m_recursive) {
            // One folder's files: no link is followed and nothing below is
            // read, so the guards against loops have nothing to guard (and
            // resolving the folder's path costs more than the listing).
            m_path = folder;
            walkLevel(false);
            return;
        }
        struct stat st;
        if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return;
        m_rootDev = st.st_dev;
        // The folders that hold the walked one count as read: a link to one
        // of them (to "/", to the home folder) would walk everything around
        // the library.
        const std::string real = realFolder(folder);
        for (std::size_t slash = real.find('/'); slash != std::string::npos && slash + 1 < real.size();
             slash = real.find('/', slash + 1)) {
            struct stat up;
            if (stat(real.substr(0, slash + 1).c_str(), &up) == 0)
                m_read.insert({up.st_dev, up.st_ino});
        }
        for (const std::string &root : m_options.linkRoots) {
            std::string r = realFolder(root);
            if (!r.empty())
                m_linkRoots.push_back(std::move(r));
        }

        m_path = folder;
        walkLevel(false);
        // Then what the links lead to, in the order they were met; links
        // found in there join the end of the queue.
        for (std::size_t i = 0; i < m_linked.size() && !stopped(); ++i) {
            m_path = std::move(m_linked[i]);
            walkLevel(true);
        }
        m_linked.clear();
    }

    [[nodiscard]] bool stopped() const { return m_options.stop && m_options.stop->load(); }

private:
    std::string_view nameOf(const Entry &e) const
    {
        return std::string_view(m_names.data() + e.nameOffset, e.nameLength);
    }

    bool matchesAny(std::string_view name) const
    {
        for (const std::string &s : m_suffixes) {
            if (endsWithNoCase(name, s))
                return true;
        }
        return false;
    }

    void emit(std::string_view name)
    {
        std::string full;
        full.reserve(m_path.size() + name.size());
        full.append(m_path).append(name);
        m_out.push_back(std::move(full));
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

    // Reads the folder at m_path into the arena: matching files, and the
    // sub-folders this pass may enter. False when it cannot be listed, was
    // read before, or lies where a link must not lead.
    bool readFolder(bool viaLink)
    {
        const int fd = open(m_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return false;
        // Only a walk that goes down needs to know the folders it has read.
        if (m_recursive) {
            struct stat self;
            if (fstat(fd, &self) != 0 || m_read.count({self.st_dev, self.st_ino}) ||
                (viaLink && self.st_dev != m_rootDev && !underLinkRoot(m_path))) {
                close(fd);
                return false;
            }
            m_read.insert({self.st_dev, self.st_ino});
        }
        if (m_options.progress && ++m_foldersRead % kWalkProgressFolders == 0)
            m_options.progress(m_foldersRead);
        listFolderEntries(fd, [&](const char *name, unsigned char type) {
            readEntry(fd, name, type);
        });
        if (!m_recursive && m_options.folderFd && *m_options.folderFd < 0)
            *m_options.folderFd = fd;
        else
            close(fd);
        return true;
    }

    // One entry of the folder open as fd: kept in the arena when this pass
    // wants it.
    void readEntry(int fd, const char *name, unsigned char type)
    {
        const std::string_view nameView(name);
        if (m_options.temporarySeen && name[0] == '.' && isSaveTemporary(nameView))
            *m_options.temporarySeen = true;
        // Without going down, only files of the wanted kinds count: nothing
        // else needs a closer look.
        const bool wanted = matchesAny(nameView);
        if (!m_recursive && !wanted)
            return;
        EntryKind kind = EntryKind::File;
        type = entryType(fd, name, type);
        if (type == DT_UNKNOWN)
            return; // gone since it was listed
        if (type == DT_DIR) {
            kind = EntryKind::Folder;
        } else if (type == DT_LNK) {
            // A link counts as what it leads to; a dangling link is a file.
            struct stat st;
            if (fstatat(fd, name, &st, 0) == 0 && S_ISDIR(st.st_mode))
                kind = EntryKind::FolderLink;
        }
        if (kind == EntryKind::File) {
            if (!wanted)
                return;
        } else {
            if (!m_recursive)
                return;
            if (!m_groupedPass && name[0] == '.')
                return;
        }
        m_entries.push_back({static_cast<std::uint32_t>(m_names.size()),
                             static_cast<std::uint16_t>(nameView.size()), kind});
        m_names.append(nameView);
    }

    void descend(std::size_t index, bool viaLink)
    {
        const Entry e = m_entries[index];
        if (e.kind == EntryKind::FolderLink) {
            std::string linked = m_path;
            linked.append(nameOf(e)).push_back('/');
            m_linked.push_back(std::move(linked));
            return;
        }
        const std::size_t pathLength = m_path.size();
        m_path.append(nameOf(e)).push_back('/');
        walkLevel(viaLink);
        m_path.resize(pathLength);
    }

    void walkLevel(bool viaLink)
    {
        if (stopped())
            return;
        const std::size_t first = m_entries.size();
        const std::size_t namesSize = m_names.size();
        if (readFolder(viaLink)) {
            const std::size_t last = m_entries.size();
            if (m_groupedPass) {
                for (const std::string &suffix : m_suffixes) {
                    for (std::size_t i = first; i < last; ++i) {
                        const Entry &e = m_entries[i];
                        if (e.kind == EntryKind::File && endsWithNoCase(nameOf(e), suffix))
                            emit(nameOf(e));
                    }
                }
                for (std::size_t i = first; i < last && !stopped(); ++i) {
                    if (m_entries[i].kind != EntryKind::File)
                        descend(i, viaLink);
                }
            } else {
                for (std::size_t i = first; i < last && !stopped(); ++i) {
                    if (m_entries[i].kind == EntryKind::File)
                        emit(nameOf(m_entries[i]));
                    else
                        descend(i, viaLink);
                }
            }
        }
        m_entries.resize(first);
        m_names.resize(namesSize);
    }

    std::vector<std::string> m_suffixes;
    bool m_recursive;
    bool m_groupedPass;
    std::vector<std::string> &m_out;
    const WalkOptions &m_options;
    std::string m_path;
    std::string m_names;
    std::vector<Entry> m_entries;
    // Every folder read (and the walked folder's own parents).
    std::unordered_set<FolderId, FolderIdHash> m_read;
    // Links to folders met so far, to walk once the direct tree is done.
    std::vector<std::string> m_linked;
    std::vector<std::string> m_linkRoots;
    dev_t m_rootDev = 0;
    std::size_t m_foldersRead = 0;
};

} // namespace

std::size_t walkFolder(const std::string &folder, std::string_view extensions, bool recursive,
                       std::vector<std::string> &out)
{
    return walkFolder(folder, extensions, recursive, out, WalkOptions());
}

std::size_t walkFolder(const std::string &folder, std::string_view extensions, bool recursive,
                       std::vector<std::string> &out, const WalkOptions &options)
{
    if (!recursive)
        out.clear();
    // An empty path would otherwise become "/" and walk the whole disk.
    if (folder.empty())
        return out.size();
    const std::string root = withTrailingSlash(folder);

    const std::size_t before = out.size();
    Walker first(nameSuffixes(extensions, false), recursive, true, out, options);
    first.run(root);
    if (out.size() == before && !first.stopped()) {
        // Nothing found: walk again the lenient way. Each file is looked at
        // once, an extension that already starts with "." gets no second dot,
        // results come in listing order, and dot-folders are left out.
        Walker(nameSuffixes(extensions, true), recursive, false, out, options).run(root);
    }
    return out.size();
}

std::string withTrailingSlash(std::string path)
{
    if (!path.empty() && path.back() != '/')
        path.push_back('/');
    return path;
}

namespace
{

// A text holding a NUL names no file: the system would see only the part
// before it (a catalogue key imported that way must not pass as existing).
bool canBePath(const std::string &path)
{
    return !path.empty() && path.find('\0') == std::string::npos;
}

} // namespace

bool fileExists(const std::string &path)
{
    struct stat st;
    return canBePath(path) && stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool folderExists(const std::string &path)
{
    struct stat st;
    return canBePath(path) && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

FolderListing folderListing(const std::string &path)
{
    if (!folderExists(path))
        return FolderListing::Missing;
    DIR *dir = opendir(path.c_str());
    if (!dir)
        return FolderListing::Unlistable;
    FolderListing listing = FolderListing::Empty;
    errno = 0;
    while (const dirent *de = readdir(dir)) {
        const char *name = de->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        listing = FolderListing::HasEntries;
        break;
    }
    // A read error part-way (a disk going away) is not an empty folder.
    if (listing == FolderListing::Empty && errno != 0)
        listing = FolderListing::Unlistable;
    closedir(dir);
    return listing;
}

std::string folderOfPath(const std::string &path)
{
    if (folderExists(path))
        return path;
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    return path.substr(0, slash + 1);
}

std::string extensionOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < nameStart)
        return std::string();
    return path.substr(dot);
}

std::string fileNameOf(const std::string &path, bool keepExtension)
{
    const std::size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (!keepExtension) {
        const std::size_t dot = name.rfind('.');
        if (dot != std::string::npos)
            name.resize(dot);
    }
    return name;
}

std::string displayNameOf(const std::string &path)
{
    std::size_t end = path.size();
    while (end > 0 && path[end - 1] == '/')
        --end;
    const std::size_t slash = path.rfind('/', end == 0 ? 0 : end - 1);
    const std::size_t start = (slash == std::string::npos || slash >= end) ? 0 : slash + 1;
    return path.substr(start, end - start);
}

int findTextNoCase(std::string_view text, std::string_view part, int start)
{
    if (text.empty() || part.empty())
        return -1;
    if (start < 1)
        start = 1;
    const std::size_t from = static_cast<std::size_t>(start - 1);
    if (from >= text.size() || text.size() - from < part.size())
        return -1;
    const char first = asciiLower(part[0]);
    const std::size_t lastStart = text.size() - part.size();
    for (std::size_t i = from; i <= lastStart; ++i) {
        if (asciiLower(text[i]) != first)
            continue;
        std::size_t k = 1;
        while (k < part.size() && asciiLower(text[i + k]) == asciiLower(part[k]))
            ++k;
        if (k == part.size())
            return static_cast<int>(i + 1);
    }
    return -1;
}

std::string realFolder(const std::string &path)
{
    char *real = realpath(path.c_str(), nullptr);
    if (!real)
        return std::string();
    std::string out = real;
    free(real);
    if (out.empty() || out.back() != '/')
        out.push_back('/');
    return out;
}

} // namespace vesk
