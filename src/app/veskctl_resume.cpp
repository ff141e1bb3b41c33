// veskctl's commands for the continue-watching positions and the saved
// searches.
#include "app/veskctl_support.h"

#include "browse/savedsearchquery.h"
#include "core/text.h"
#include "detail/titlefiles.h"
#include "storage/titlepositions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace vesk::ctl
{

namespace
{

// strtod must consume the whole text and give a finite value that is not negative. "12s", "inf"
// and "-1" are refused, while "1e3" is accepted as 1000.
double parseSeconds(const std::string &text)
{
    char *end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(v) || v < 0)
        usage("not a number of seconds: " + text);
    return v;
}

// The file as one path only: "//", "./" and "../" folded without asking the
// file system, so the same video never gets two rows through two spellings.
std::string normalFilePath(const std::string &file)
{
    // The path is made absolute, then lexically normalised, then its trailing slashes are removed,
    // the root "/" aside. With /home/u as the working folder, "x/../y.mkv" becomes
    // "/home/u/y.mkv".
    std::string path = std::filesystem::path(absolutePath(file)).lexically_normal().string();
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// Seconds as short as they can be written: 600, 125.8.
std::string secondsText(double seconds)
{
    // to_chars without a precision gives the shortest text that reads back to the same double;
    // nothing is rounded.
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, seconds);
    return std::string(buf, res.ptr);
}

} // namespace

// saved NAME [--add QNAME -- TEXT | --remove QNAME]
int cmdSaved(std::vector<std::string> args)
{
    std::string name, add, remove, text;
    bool haveAdd = false, haveRemove = false, haveText = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        auto value = [&]() -> const std::string & { return optionValue(args, i); };
        if (a == "--add") {
            add = value();
            haveAdd = true;
        } else if (a == "--remove") {
            remove = value();
            haveRemove = true;
        } else if (a == "--") {
            if (i + 2 != args.size())
                usage("saved takes one TEXT after --");
            text = args[i + 1];
            haveText = true;
            break;
        } else if (a.rfind("--", 0) == 0)
            usage("unknown option: " + a);
        else if (name.empty())
            name = a;
        else
            usage("unexpected argument: " + a);
    }
    // --add and --remove exclude each other, and the text after "--" goes with --add only. For
    // example, "--remove q -- t" leaves haveAdd false but haveText true, so it is refused.
    if (name.empty() || (haveAdd && haveRemove) || haveAdd != haveText)
        usage("saved NAME [--add QNAME -- TEXT | --remove QNAME]");
    Catalogue cat;
    LibraryCatalogue libraries(cat.db);
    requireLibrary(libraries, name);
    if (haveAdd || haveRemove) {
        const std::string error = haveAdd ? addSavedSearch(cat.db, name, add, text)
                                          : removeSavedSearch(cat.db, name, remove);
        if (!error.empty())
            fail(error);
        return 0;
    }
    // A search that fails lists "-" for its count, and the command fails
    // after the list: a failure is never a count of 0.
    std::string out, failure;
    for (const SavedSearchCount &s : savedSearchCounts(cat.db, name, SortState{})) {
        out += oneLineText(s.search.name) + '\t' + oneLineText(s.search.text) + '\t' +
               (s.error.empty() ? std::to_string(s.count) : std::string("-")) + '\n';
        // Only the first failing search is reported, after the whole list has been printed.
        if (!s.error.empty() && failure.empty())
            failure = "搜索失败: " + s.search.name + ": " + s.error;
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    if (!failure.empty())
        fail(failure);
    return 0;
}

// position NAME KEY [--file FILE --at SECONDS --of SECONDS]
int cmdPosition(std::vector<std::string> args)
{
    std::vector<std::string> plain;
    std::string file, at, of;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        auto value = [&]() -> const std::string & { return optionValue(args, i); };
        if (a == "--file")
            file = value();
        else if (a == "--at")
            at = value();
        else if (a == "--of")
            of = value();
        else if (a.rfind("--", 0) == 0 && a.size() > 2)
            usage("unknown option: " + a);
        else
            plain.push_back(a);
    }
    // Any one of the three options means a store, and then all three are required.
    const bool store = !file.empty() || !at.empty() || !of.empty();
    if (plain.size() != 2 || (store && (file.empty() || at.empty() || of.empty())))
        usage("position NAME KEY [--file FILE --at SECONDS --of SECONDS]");
    const std::string &name = plain[0], &key = plain[1];
    double position = 0, duration = 0;
    if (store) {
        position = parseSeconds(at);
        duration = parseSeconds(of);
        if (duration <= 0)
            usage("--of must be more than 0");
        // the engine refuses these too; here they are wrong usage
        if (duration < kShortestPositionDuration || duration > kLongestPositionDuration)
            usage("--of must be from 1 to 604800 seconds: " + of);
        // A position equal to the duration is accepted.
        if (position > duration)
            usage("--at must not be past --of: " + at);
    }
    Catalogue cat;
    LibraryCatalogue libraries(cat.db);
    requireLibrary(libraries, name);
    // The library and then the title are checked before the file is compared with the title's
    // parts.
    requireTitle(cat.db, name, key);
    if (store) {
        const std::string path = normalFilePath(file);
        // Both sides are normalised, so a spelling with "./" or "../" still matches its part.
        const std::vector<std::string> parts = listTitleFiles(key).parts;
        if (std::none_of(parts.begin(), parts.end(),
                         [&](const std::string &part) { return normalFilePath(part) == path; }))
            fail("不是这个项目的视频: " + path);
        std::string error;
        // Only PositionWrite::Failed ends the command with an error; every other result returns 0.
        if (storeFilePosition(cat.db, name, key, path, position, duration, &error) ==
            PositionWrite::Failed)
            fail(error);
        return 0;
    }
    std::string out;
    // Lists each stored file with its position and duration, as file, seconds and seconds.
    for (const FilePosition &p : titlePositions(cat.db, name, key))
        out += oneLineText(p.file) + '\t' + secondsText(p.position) + '\t' +
               secondsText(p.duration) + '\n';
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

} // namespace vesk::ctl
