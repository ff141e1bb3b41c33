#include "detail/titlefiles.h"

#include "core/filesave.h"
#include "core/text.h"

#include "library/picturedirectories.h"
#include "scan/folderwalker.h"

#include <algorithm>
#include <string_view>

namespace vesk
{

namespace
{

bool endsWith(std::string_view text, std::string_view tail)
{
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

std::string asciiLower(std::string_view text)
{
    std::string out(text);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The walker gives a folder's files grouped by extension, then its
// sub-folders depth first, but within a group in whatever order the file
// system enumerates. This puts each group in natural name order and the
// sub-folders in natural order, keeping the walker's shape.
void sortListing(std::vector<std::string> &files, std::string_view extensionList)
{
    std::vector<std::string> groups;
    for (std::size_t start = 0; start <= extensionList.size();) {
        const std::size_t bar = extensionList.find('|', start);
        const std::size_t end = bar == std::string_view::npos ? extensionList.size() : bar;
        groups.push_back("." + asciiLower(extensionList.substr(start, end - start)));
        start = end + 1;
    }
    struct Entry {
        std::vector<std::string_view> folders;
        std::size_t group;
        std::string_view name;
        std::string *path;
    };
    std::vector<Entry> entries;
    entries.reserve(files.size());
    for (std::string &path : files) {
        Entry e;
        const std::string_view view(path);
        const std::size_t slash = view.rfind('/');
        const std::string_view dir = slash == std::string_view::npos ? std::string_view() : view.substr(0, slash);
        e.name = slash == std::string_view::npos ? view : view.substr(slash + 1);
        for (std::size_t s = 0; s <= dir.size();) {
            const std::size_t next = dir.find('/', s);
            const std::size_t end = next == std::string_view::npos ? dir.size() : next;
            e.folders.push_back(dir.substr(s, end - s));
            s = end + 1;
        }
        const std::string ext = asciiLower(extensionOf(path));
        e.group = static_cast<std::size_t>(std::find(groups.begin(), groups.end(), ext) - groups.begin());
        e.path = &path;
        entries.push_back(std::move(e));
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        const std::size_t n = std::min(a.folders.size(), b.folders.size());
        for (std::size_t k = 0; k < n; ++k)
            if (const int c = naturalCompare(a.folders[k], b.folders[k]); c != 0)
                return c < 0;
        // a folder's own files come before anything in its sub-folders
        if (a.folders.size() != b.folders.size())
            return a.folders.size() < b.folders.size();
        if (a.group != b.group)
            return a.group < b.group;
        return naturalCompare(a.name, b.name) < 0;
    });
    std::vector<std::string> sorted;
    sorted.reserve(files.size());
    for (Entry &e : entries)
        sorted.push_back(std::move(*e.path));
    files = std::move(sorted);
}

} // namespace


TitleFiles listTitleFiles(const std::string &folder)
{
    TitleFiles out;
    std::vector<std::string> files;
    walkFolder(folder, kDetailFileExtensions, true, files);
    sortListing(files, kDetailFileExtensions);
    for (std::string &file : files) {
        // A save or an extraction killed before its rename leaves its
        // temporary (".vesk-...jpg" from ffmpeg) beside the frames: never a
        // picture to show.
        if (isSaveTemporary(std::string_view(file).substr(file.rfind('/') + 1)))
            continue;
        const std::string ext = extensionOf(file);
        if (ext == ".nfo")
            continue;
        if (ext == ".jpg" || ext == ".png") {
            const std::string base = fileNameOf(file, false);
            if (endsWith(base, "fanart"))
                out.fanart = std::move(file);
            else if (endsWith(base, "poster"))
                out.poster = std::move(file);
            else
                out.previews.push_back(std::move(file));
            continue;
        }
        out.parts.push_back(std::move(file));
    }
    return out;
}

void addDirectoryPictures(TitleFiles &files, const std::string &code,
                          const PictureDirectories &directories)
{
    // findCover reads the fanart list for the landscape view code "1" and
    // the poster list otherwise.
    if (!files.fanart)
        files.fanart = directories.findCover(code, "1");
    if (!files.poster)
        files.poster = directories.findCover(code, "0");
}

std::vector<std::string> externalPreviews(const std::string &code,
                                          const PictureDirectories &directories)
{
    std::vector<std::string> found;
    for (const std::string &set : directories.findPreviewSets(code)) {
        std::vector<std::string> files;
        walkFolder(set, kPictureExtensions, true, files);
        sortListing(files, kPictureExtensions);
        found.insert(found.end(), std::make_move_iterator(files.begin()),
                     std::make_move_iterator(files.end()));
    }
    return found;
}

} // namespace vesk
