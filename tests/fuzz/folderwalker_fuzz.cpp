// The folder walker's name handling with byte names: each input line is a
// path of names (any bytes but "/" and NUL) made as real folders and a file
// under a fresh folder, then walked. A line starting with "@" makes its last
// name a link to the walk's root instead, which the walk must not loop in.
#include "fuzzsupport.h"

#include "scan/folderwalker.h"

#include <dirent.h>
#include <fcntl.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <vector>

using namespace vesk;

namespace
{

bool endsWithNoCase(std::string_view name, std::string_view suffix)
{
    if (name.size() < suffix.size())
        return false;
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        char c = name[name.size() - suffix.size() + i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[i])
            return false;
    }
    return true;
}

bool wanted(std::string_view name)
{
    return endsWithNoCase(name, ".mp4") || endsWithNoCase(name, ".nfo");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static unsigned round = 0;
    const std::string root = fuzz::scratch() + "walk" + std::to_string(round++ % 2) + "/";
    std::filesystem::remove_all(root);
    FUZZ_CHECK(mkdir(root.c_str(), 0700) == 0);

    std::set<std::string> files; // every wanted file made, by full path
    bool linked = false;
    std::string_view text = fuzz::bytesOf(data, size);
    for (int lines = 0; !text.empty() && lines < 32; ++lines) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        const bool link = !line.empty() && line[0] == '@';
        if (link)
            line.remove_prefix(1);

        std::vector<std::string> names;
        for (std::size_t from = 0; from <= line.size();) {
            std::size_t slash = line.find('/', from);
            if (slash == std::string_view::npos)
                slash = line.size();
            std::string name(line.substr(from, std::min<std::size_t>(slash - from, 255)));
            name.erase(std::remove(name.begin(), name.end(), '\0'), name.end());
            if (!name.empty() && name != "." && name != "..")
                names.push_back(std::move(name));
            from = slash + 1;
        }
        if (names.empty() || names.size() > 8)
            continue;
        std::string path = root;
        bool made = true;
        for (std::size_t i = 0; i + 1 < names.size() && made; ++i) {
            path += names[i] + "/";
            made = mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
        }
        if (!made)
            continue;
        path += names.back();
        if (link) {
            if (symlink(root.c_str(), path.c_str()) == 0)
                linked = true;
            continue;
        }
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
            continue; // a name taken by a folder, or made twice
        close(fd);
        if (wanted(names.back()))
            files.insert(path);
    }

    std::vector<std::string> found;
    walkFolder(root, "mp4|NFO", true, found);
    for (const std::string &path : found) {
        FUZZ_CHECK(path.compare(0, root.size(), root) == 0);
        FUZZ_CHECK(fileExists(path));
        const std::string name = fileNameOf(path, true);
        FUZZ_CHECK(wanted(name));
        FUZZ_CHECK(name == displayNameOf(path));
        FUZZ_CHECK(extensionOf(path) == name.substr(name.rfind('.')));
        FUZZ_CHECK(fileNameOf(path, false) + extensionOf(path) == name);
        FUZZ_CHECK(folderOfPath(path) + name == path);
        FUZZ_CHECK(findTextNoCase(path, name) > 0);
    }
    if (!linked) {
        // Without links each file is found once, and every one of them.
        const std::set<std::string> unique(found.begin(), found.end());
        FUZZ_CHECK(unique.size() == found.size());
        FUZZ_CHECK(unique == files);
    }

    // Each title folder's own walk, as the import does it.
    for (const std::string &path : files) {
        std::vector<std::string> own;
        walkFolder(folderOfPath(path), "mp4|nfo", false, own);
        FUZZ_CHECK(std::find(own.begin(), own.end(), path) != own.end());
    }
    return 0;
}
