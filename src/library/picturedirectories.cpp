/*
 * Keeps four ordered folder lists, one per picture type, each reset to the built-in cache folder
 * and then extended by folders whose own name carries a type keyword, and looks up covers, preview
 * sets and actor pictures in them. Every list change and read goes through m_mutex: the *Locked
 * helpers expect the caller to hold it, while the public lookups copy a list out under the lock
 * and then probe the disk without it. A folder named with two keywords, such as "poster_fanart",
 * lands in both lists. Lookups try directories in list order, so the built-in folder is always
 * tried first.
 */
#include "library/picturedirectories.h"

#include "scan/folderwalker.h"
#include "scan/titlereader.h"
#include "storage/catalogueschema.h"

#include <algorithm>
#include <cctype>

namespace vesk {

namespace {

// Works byte by byte; the cast through unsigned char keeps std::tolower defined for bytes above
// 0x7F.
std::string lower(std::string s)
{
    for (char &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The first character of a code (one UTF-8 character).
std::string initialOf(const std::string &code)
{
    if (code.empty())
        return {};
    const unsigned char c = static_cast<unsigned char>(code[0]);
    // The lead byte gives the sequence length: below 0x80 one byte, 110xxxxx two, 1110xxxx three,
    // anything else four. std::min trims it when the code is cut short, so a lone 0xE4 byte
    // returns just that byte.
    std::size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
    return code.substr(0, std::min(len, code.size()));
}

// The bucket folder names to try for a code: its initial as written, then
// upper-cased when that differs (the import writes the upper-case bucket).
std::vector<std::string> bucketSpellings(const std::string &code)
{
    // For code "abc-001" the spellings are {"a", "A"}; for "ABC-001" only {"A"}, because the
    // upper-cased initial equals the original.
    const std::string initial = initialOf(code);
    std::string upper = initial;
    for (char &c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper == initial)
        return {initial};
    return {initial, upper};
}

// Keeps the first occurrence of each entry and drops later equal strings, preserving order;
// equality is byte-exact, so "/a" and "/a/" both stay.
void dedupe(std::vector<std::string> &list)
{
    std::vector<std::string> out;
    for (auto &s : list)
        if (std::find(out.begin(), out.end(), s) == out.end())
            out.push_back(std::move(s));
    list = std::move(out);
}

} // namespace

PictureDirectories::PictureDirectories(CacheFolders builtIn) : m_builtIn(std::move(builtIn))
{
    // The lock is taken even here because resetLocked's rule is that its caller holds m_mutex.
    std::lock_guard lock(m_mutex);
    resetLocked();
}

// Only the last path component counts: trailing slashes are stripped first, so "/pics/Poster/" is
// tested as "poster", while "/poster/x" has no keyword.
std::vector<PictureType> PictureDirectories::typesOf(const std::string &folder)
{
    std::string name = folder;
    while (!name.empty() && name.back() == '/')
        name.pop_back();
    const std::size_t slash = name.rfind('/');
    if (slash != std::string::npos)
        name = name.substr(slash + 1);
    name = lower(name);
    std::vector<PictureType> types;
    if (name.find("poster") != std::string::npos)
        types.push_back(PictureType::Poster);
    if (name.find("fanart") != std::string::npos)
        types.push_back(PictureType::Fanart);
    if (name.find("preview") != std::string::npos)
        types.push_back(PictureType::Preview);
    if (name.find("actor") != std::string::npos)
        types.push_back(PictureType::Actor);
    return types;
}

// Each later match overwrites the label, so "poster_preview" shows "preview" and "fanart_actor"
// shows "actor".
std::string PictureDirectories::typeLabel(const std::string &folder)
{
    std::string label;
    const auto types = typesOf(folder);
    auto has = [&](PictureType t) { return std::find(types.begin(), types.end(), t) != types.end(); };
    // the last in the order poster, fanart, actor, preview
    if (has(PictureType::Poster))
        label = "poster";
    if (has(PictureType::Fanart))
        label = "fanart";
    if (has(PictureType::Actor))
        label = "actor";
    if (has(PictureType::Preview))
        label = "preview";
    return label;
}

// Each list goes back to just its built-in folder; added folders are gone until appended again.
void PictureDirectories::resetLocked()
{
    m_poster = {m_builtIn.poster};
    m_fanart = {m_builtIn.fanart};
    m_preview = {m_builtIn.preview};
    m_actor = {m_builtIn.actor};
}

void PictureDirectories::dedupeLocked()
{
    dedupe(m_poster);
    dedupe(m_fanart);
    dedupe(m_preview);
    dedupe(m_actor);
}

// One template serves both const and non-const callers: Self deduces as const PictureDirectories
// in list(), giving a const reference. Actor and any unlisted value fall through to m_actor.
template <class Self> auto &PictureDirectories::listOf(Self &self, PictureType type)
{
    switch (type) {
    case PictureType::Poster: return self.m_poster;
    case PictureType::Fanart: return self.m_fanart;
    case PictureType::Preview: return self.m_preview;
    case PictureType::Actor: break;
    }
    return self.m_actor;
}

void PictureDirectories::appendLocked(const std::string &folder, const std::vector<PictureType> &types)
{
    for (PictureType t : types)
        listOf(*this, t).push_back(folder);
}

// Unlike rebuildChecked, entries are neither tested on disk nor given a closing slash; an entry
// without a keyword gets no types, so appendLocked adds it nowhere.
void PictureDirectories::rebuildFromStored(const std::string &stored)
{
    std::lock_guard lock(m_mutex);
    resetLocked();
    for (const std::string &entry : splitText(stored, "|"))
        appendLocked(entry, typesOf(entry));
    dedupeLocked();
}

std::optional<std::string> PictureDirectories::addFolder(const std::string &folder)
{
    // The existence test and typesOf run before locking, so disk access never holds the mutex.
    if (!folderExists(folder))
        return std::nullopt;
    const std::string path = withTrailingSlash(folder);
    const auto types = typesOf(path);
    if (types.empty())
        return std::nullopt;
    std::lock_guard lock(m_mutex);
    appendLocked(path, types);
    dedupeLocked();
    return path;
}

// Resets under a short lock, then lets addFolder lock again per entry. The returned rows keep
// every accepted entry in stored order, repeats included; only the internal lists are
// deduplicated.
std::vector<std::string> PictureDirectories::rebuildChecked(const std::string &stored)
{
    {
        std::lock_guard lock(m_mutex);
        resetLocked();
    }
    std::vector<std::string> rows;
    for (const std::string &entry : splitText(stored, "|"))
        if (auto added = addFolder(entry))
            rows.push_back(*added);
    return rows;
}

// Joins rows with "|": {"a/", "b/"} gives "a/|b/", and an empty vector gives an empty string.
std::string PictureDirectories::storedValue(const std::vector<std::string> &rows)
{
    std::string out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i)
            out += '|';
        out += rows[i];
    }
    return out;
}

std::vector<std::string> PictureDirectories::list(PictureType type) const
{
    std::lock_guard lock(m_mutex);
    // Returns a copy, so callers can probe the disk after the lock is released.
    return listOf(*this, type);
}

std::optional<std::string>
PictureDirectories::findInBuckets(const std::vector<std::string> &dirs, const std::string &code,
                                  const std::string &fileName) const
{
    // The import writes the upper-case bucket and "OTHER"; other folders
    // may use either spelling.
    std::vector<std::string> buckets = bucketSpellings(code);
    buckets.insert(buckets.end(), {"other", "OTHER"});
    // Directory order is the outer loop and spelling the inner one, so an earlier directory's
    // "other" bucket beats a later directory's initial bucket. For code "abc-1" and directory
    // "/d/" the tries run /d/a/, /d/A/, /d/other/, /d/OTHER/.
    for (const std::string &dir : dirs) {
        const std::string base = withTrailingSlash(dir);
        for (const std::string &bucket : buckets) {
            const std::string path = base + bucket + "/" + fileName;
            if (fileExists(path))
                return path;
        }
    }
    return std::nullopt;
}

std::optional<std::string> PictureDirectories::findCover(const std::string &code,
                                                         const std::string &viewCode) const
{
    // A code that fails isSafeFileName is refused before any path is built from it.
    if (!isSafeFileName(code))
        return std::nullopt;
    return findInBuckets(list(viewCode == "1" ? PictureType::Fanart : PictureType::Poster), code,
                         pictureFileName(code, ".jpg"));
}

std::optional<std::string> PictureDirectories::findPreviewSet(const std::string &code) const
{
    // Reuses the full search and keeps the first directory's hit, so every preview directory is
    // still probed.
    std::vector<std::string> sets = findPreviewSets(code);
    if (sets.empty())
        return std::nullopt;
    return std::move(sets.front());
}

std::vector<std::string> PictureDirectories::findPreviewSets(const std::string &code) const
{
    std::vector<std::string> sets;
    if (!isSafeFileName(code))
        return sets;
    const std::vector<std::string> buckets = bucketSpellings(code);
    for (const std::string &dir : list(PictureType::Preview)) {
        for (const std::string &bucket : buckets) {
            const std::string set =
                withTrailingSlash(dir) + bucket + "/" + pictureFileName(code, "") + "/";
            // A set counts only when its first picture exists; the break takes the first matching
            // spelling, so each directory contributes at most one set.
            if (fileExists(set + pictureFileName(code, "[1].jpg"))) {
                sets.push_back(set);
                break;
            }
        }
    }
    return sets;
}

std::optional<std::string> PictureDirectories::findActorPicture(const std::string &name) const
{
    std::string file = name;
    // The replacement happens before the safety test, so the name checked is the name used in the
    // path.
    std::replace(file.begin(), file.end(), '-', '_');
    if (!isSafeFileName(file))
        return std::nullopt;
    for (const std::string &dir : list(PictureType::Actor)) {
        const std::string path = withTrailingSlash(dir) + pictureFileName(file, ".jpg");
        if (fileExists(path))
            return path;
    }
    return std::nullopt;
}

std::optional<std::string> coverFromTitleFolder(const std::string &folder,
                                                const std::string &viewCode)
{
    std::vector<std::string> files;
    // The false argument keeps the walk to the title folder itself.
    walkFolder(folder, kPictureExtensions, false, files);
    if (files.empty())
        return std::nullopt;
    std::optional<std::string> fanart, poster;
    auto endsWith = [](const std::string &s, std::string_view tail) {
        return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
    };
    // Remembers the last fanart and poster seen; view "1" returns the first fanart at once and
    // view "0" the first poster. Other view codes fall to poster before fanart, and a folder with
    // neither returns the walk's first file.
    for (const std::string &file : files) {
        const std::string base = fileNameOf(file, false);
        if (endsWith(base, "fanart")) {
            fanart = file;
            if (viewCode == "1")
                return file;
        } else if (endsWith(base, "poster")) {
            poster = file;
            if (viewCode == "0")
                return file;
        }
    }
    if (poster)
        return poster;
    if (fanart)
        return fanart;
    return files.front();
}

} // namespace vesk
