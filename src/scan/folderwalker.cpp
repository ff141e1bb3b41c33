#include "scan/folderwalker.h"

#include <cstdint>
#include <cerrno>
#include <cstring>
#include <dirent.h>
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

// suffix is already lower case.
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

// The name endings a pass looks for, lower-cased. The grouped pass asks for
// "*." + extension literally; the fallback pass puts a dot in front only when
// the extension lacks one.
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

enum class EntryKind : std::uint8_t { File, Folder, FolderLink };

struct Entry {
    std::uint32_t nameOffset;
    std::uint16_t nameLength;
    EntryKind kind;
    // Only for FolderLink: where the link leads, for the cycle check.
    dev_t dev;
    ino_t ino;
};

// One walk. Each folder is read once into an arena of names; the arena and
// the entry list grow and shrink like a stack as the walk descends, so a
// whole tree costs a handful of allocations besides the result strings.
class Walker
{
public:
    Walker(std::vector<std::string> suffixes, bool recursive, bool groupedPass,
           std::vector<std::string> &out)
        : m_suffixes(std::move(suffixes)), m_recursive(recursive), m_groupedPass(groupedPass),
          m_out(out)
    {
    }

    void run(const std::string &folder)
    {
        m_path = folder;
        m_ancestors.push_back({m_path.size(), false, false, 0, 0});
        walkLevel();
        m_ancestors.clear();
    }

private:
    struct Ancestor {
        std::size_t pathLength;
        bool known;
        bool unreadable;
        dev_t dev;
        ino_t ino;
    };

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

    // Reads the folder at m_path into the arena: matching files, and the
    // sub-folders this pass may enter. False when it cannot be listed.
    bool readFolder()
    {
        DIR *dir = opendir(m_path.c_str());
        if (!dir)
            return false;
        const int dfd = dirfd(dir);
        while (const dirent *de = readdir(dir)) {
            const char *name = de->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                continue;
            const std::string_view nameView(name);
            EntryKind kind = EntryKind::File;
            dev_t dev = 0;
            ino_t ino = 0;
            unsigned char type = de->d_type;
            if (type == DT_UNKNOWN) {
                struct stat st;
                if (fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                    continue; // gone since it was listed
                type = S_ISLNK(st.st_mode) ? DT_LNK : S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
            }
            if (type == DT_DIR) {
                kind = EntryKind::Folder;
            } else if (type == DT_LNK) {
                // A link counts as what it leads to; a dangling link is a file.
                struct stat st;
                if (fstatat(dfd, name, &st, 0) == 0 && S_ISDIR(st.st_mode)) {
                    kind = EntryKind::FolderLink;
                    dev = st.st_dev;
                    ino = st.st_ino;
                }
            }
            if (kind == EntryKind::File) {
                if (!matchesAny(nameView))
                    continue;
            } else {
                if (!m_recursive)
                    continue;
                if (!m_groupedPass && name[0] == '.')
                    continue;
            }
            m_entries.push_back({static_cast<std::uint32_t>(m_names.size()),
                                 static_cast<std::uint16_t>(nameView.size()), kind, dev, ino});
            m_names.append(nameView);
        }
        closedir(dir);
        return true;
    }

    // True when the folder (dev, ino) is one we are already inside.
    bool onDescentPath(dev_t dev, ino_t ino)
    {
        for (Ancestor &a : m_ancestors) {
            if (!a.known) {
                const std::string prefix(m_path, 0, a.pathLength);
                struct stat st;
                a.known = true;
                if (stat(prefix.c_str(), &st) == 0) {
                    a.dev = st.st_dev;
                    a.ino = st.st_ino;
                } else {
                    a.unreadable = true;
                }
            }
            if (!a.unreadable && a.dev == dev && a.ino == ino)
                return true;
        }
        return false;
    }

    void descend(std::size_t index)
    {
        const Entry e = m_entries[index];
        if (e.kind == EntryKind::FolderLink && onDescentPath(e.dev, e.ino))
            return;
        const std::size_t pathLength = m_path.size();
        m_path.append(nameOf(e)).push_back('/');
        m_ancestors.push_back(
            {m_path.size(), e.kind == EntryKind::FolderLink, false, e.dev, e.ino});
        walkLevel();
        m_ancestors.pop_back();
        m_path.resize(pathLength);
    }

    void walkLevel()
    {
        const std::size_t first = m_entries.size();
        const std::size_t namesSize = m_names.size();
        if (readFolder()) {
            const std::size_t last = m_entries.size();
            if (m_groupedPass) {
                for (const std::string &suffix : m_suffixes) {
                    for (std::size_t i = first; i < last; ++i) {
                        const Entry &e = m_entries[i];
                        if (e.kind == EntryKind::File && endsWithNoCase(nameOf(e), suffix))
                            emit(nameOf(e));
                    }
                }
                for (std::size_t i = first; i < last; ++i) {
                    if (m_entries[i].kind != EntryKind::File)
                        descend(i);
                }
            } else {
                for (std::size_t i = first; i < last; ++i) {
                    if (m_entries[i].kind == EntryKind::File)
                        emit(nameOf(m_entries[i]));
                    else
                        descend(i);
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
    std::string m_path;
    std::string m_names;
    std::vector<Entry> m_entries;
    std::vector<Ancestor> m_ancestors;
};

} // namespace

std::size_t walkFolder(const std::string &folder, std::string_view extensions, bool recursive,
                       std::vector<std::string> &out)
{
    if (!recursive)
        out.clear();
    // An empty path would otherwise become "/" and walk the whole disk.
    if (folder.empty())
        return out.size();
    const std::string root = withTrailingSlash(folder);

    const std::size_t before = out.size();
    Walker(nameSuffixes(extensions, false), recursive, true, out).run(root);
    if (out.size() == before) {
        // Nothing found: walk again the lenient way. Each file is looked at
        // once, an extension that already starts with "." gets no second dot,
        // results come in listing order, and dot-folders are left out.
        Walker(nameSuffixes(extensions, true), recursive, false, out).run(root);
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

} // namespace vesk
