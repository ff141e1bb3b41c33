// veskctl: the headless command over the same engine as the window.
// Exit codes: 0 success, 1 failure (one line on stderr), 2 wrong usage.
// Every key, path, value and message goes out through oneLineText, so a
// newline or a TAB in it can neither break a line nor add a field.

#include "app/veskctl_support.h"
#include "core/datafolder.h"
#include "core/shell.h"
#include "browse/continuewatching.h"
#include "browse/savedsearchquery.h"
#include "core/text.h"
#include "browse/viewquery.h"
#include "detail/detailrecord.h"
#include "browse/titleremoval.h"
#include "detail/nfoeditor.h"
#include "library/picturedirectories.h"
#include "player/mediareport.h"
#include "scan/refreshengine.h"
#include "storage/cataloguedb.h"
#include "storage/catalogueschema.h"
#include "storage/settingsfile.h"
#include "storage/titlepositions.h"
#include "tools/everythingsearch.h"
#include "tools/previewextractor.h"
#include "tools/statistics.h"
#include "library/titlerow.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <charconv>
#include <cmath>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace vesk;
using namespace vesk::ctl;

namespace {

using namespace vesk::ctl;

// This text is printed after every usage error and by help or --help.
constexpr const char *kUsage =
    "usage: veskctl [--home DIR] COMMAND ...\n"
    "  init\n"
    "  library add NAME [--view N] [--title N] [--subtitle N] [FOLDER...]\n"
    "  library list | library remove NAME | library reset NAME\n"
    "  refresh NAME [--mode add|prune|overwrite] [--folder DIR] [--title DIR]\n"
    "               [--skip-without-nfo | --no-skip-without-nfo] [--file-search URL] [--full]\n"
    "  show NAME KEY\n"
    "  titles NAME [--sort COLUMN] [--dir ASC|DESC] [--folder TEXT]\n"
    "              [--watched | --favourites | --in-progress]\n"
    "  search NAME [--sort COLUMN] [--dir ASC|DESC] [--folder TEXT] (-- TEXT | --saved QNAME)\n"
    "  saved NAME [--add QNAME -- TEXT | --remove QNAME]\n"
    "  position NAME KEY [--file FILE --at SECONDS --of SECONDS]\n"
    "  mark NAME KEY --favourite|--unfavourite|--watched|--unwatched\n"
    "  mediainfo FILE\n"
    "  stats NAME --type 0|9|10|11\n"
    "  previews [--missing] DIR\n"
    "  detail NAME KEY\n"
    "  edit NAME KEY BOX=TEXT...   (BOX 1 to 15)\n"
    "  remove NAME KEY\n"
    "  watch NAME... [--skip-without-nfo | --no-skip-without-nfo] [--remote-minutes N]\n"
    "  duplicates [--by code|file|picture] [--distance N]\n"
    "  hash [--missing] NAME...\n"
    "  bulk NAME (--keys-from FILE | --search TEXT) EDIT...\n"
    "       EDIT: --add-genre G | --remove-genre G | --add-actor A | --remove-actor A\n"
    "             | --rename-actor OLD NEW | --set-series S | --clear-series\n"
    "             | --favourite | --unfavourite | --watched | --unwatched\n"
    "  bulk NAME --undo\n";

// Opening a Catalogue is the whole of init; whatever the constructor sets up is the command's
// effect.
int cmdInit()
{
    Catalogue cat;
    return 0;
}

int cmdLibrary(std::vector<std::string> args)
{
    if (args.empty())
        usage("library needs a sub-command");
    const std::string sub = args[0];
    if (sub == "list") {
        if (args.size() != 1)
            usage("library list takes no arguments");
        Catalogue cat;
        for (const std::string &name : LibraryCatalogue(cat.db).libraryNames())
            std::cout << oneLineText(name) << '\n';
        return 0;
    }
    // remove accepts a name that is only a leftover table and not listed, so such a table can
    // still be dropped. reset requires a listed library.
    if (sub == "remove" || sub == "reset") {
        if (args.size() != 2)
            usage("library " + sub + " NAME");
        Catalogue cat;
        LibraryCatalogue libraries(cat.db);
        const std::string &name = args[1];
        const auto names = libraries.libraryNames();
        const bool listed = std::find(names.begin(), names.end(), name) != names.end();
        if (sub == "remove") {
            if (!listed && !libraries.libraryTableExists(name))
                fail("未选择媒体库");
            libraries.removeLibrary(name);
            return 0;
        }
        requireLibrary(libraries, name);
        if (!libraries.resetLibrary(name))
            fail("重置媒体库失败");
        return 0;
    }
    if (sub != "add")
        usage("unknown library command: " + sub);
    LibraryRecord record;
    bool haveName = false;
    // The first bare argument is NAME and each later one is a folder, made absolute. A lone "--"
    // has size 2, so it is not taken for an option and becomes the name or a folder.
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string &a = args[i];
        auto value = [&]() -> const std::string & { return optionValue(args, i); };
        if (a == "--view")
            record.viewIndex = parseIndex(value());
        else if (a == "--title")
            record.titleIndex = parseIndex(value());
        else if (a == "--subtitle")
            record.subtitleIndex = parseIndex(value());
        else if (a.rfind("--", 0) == 0 && a.size() > 2)
            usage("unknown option: " + a);
        else if (!haveName) {
            record.name = a;
            haveName = true;
        } else
            record.folders.push_back(absolutePath(a));
    }
    if (!haveName)
        usage("library add NAME");
    Catalogue cat;
    // createLibrary reports failure as a message; an empty string means the library was created.
    const std::string error = LibraryCatalogue(cat.db).createLibrary(record);
    if (!error.empty())
        fail(error);
    return 0;
}

// Throttles progress to one stderr line per 200 tickCount units. The newest text is kept as
// pending, so a final flush() prints the state the run ended in even if it came inside the
// interval.
class StderrProgress : public RefreshHost {
public:
    void progress(const std::string &text) override
    {
        m_last = text;
        m_pending = true;
        const int64_t now = tickCount();
        if (now - m_printed >= 200) {
            flush();
            m_printed = now;
        }
    }
    void flush()
    {
        if (!m_pending)
            return;
        std::fprintf(stderr, "%s\n", oneLineText(m_last).c_str());
        std::fflush(stderr);
        m_pending = false;
    }

private:
    std::string m_last;
    bool m_pending = false;
    // The start value lies far in the past, so the first progress call prints at once.
    int64_t m_printed = -1000000;
};

// A check box of the settings page as the settings file holds it.
bool savedCheckBox(const std::string &name)
{
    // A setting missing from the file reads as empty, which counts as unchecked, so decodeCheck
    // only sees stored values.
    SettingsFile settings(settingsPath());
    const std::string saved = settings.read(snapshot::kCheckSection, name);
    return !saved.empty() && snapshot::decodeCheck(saved);
}

int cmdRefresh(std::vector<std::string> args)
{
    std::string name, mode = "add", folder, title;
    bool full = false;
    std::optional<bool> skip;
    std::optional<std::string> fileSearch;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        auto value = [&]() -> const std::string & { return optionValue(args, i); };
        if (a == "--mode") {
            mode = value();
            if (mode != "add" && mode != "prune" && mode != "overwrite")
                usage("--mode is add, prune or overwrite");
        } else if (a == "--folder")
            folder = absolutePath(value());
        else if (a == "--title")
            title = absolutePath(value());
        else if (a == "--skip-without-nfo")
            skip = true;
        else if (a == "--no-skip-without-nfo")
            skip = false;
        else if (a == "--full")
            full = true;
        else if (a == "--file-search")
            fileSearch = value();
        else if (a.rfind("--", 0) == 0)
            usage("unknown option: " + a);
        else if (name.empty())
            name = a;
        else
            usage("unexpected argument: " + a);
    }
    if (name.empty())
        usage("refresh NAME");
    if (!folder.empty() && !title.empty())
        usage("--folder and --title exclude each other");

    Catalogue cat;
    LibraryCatalogue libraries(cat.db);
    requireLibrary(libraries, name);

    RefreshOptions options;
    options.library = name;
    // An explicit --skip-without-nfo or --no-skip-without-nfo wins; otherwise the window's saved
    // check box decides.
    if (skip) {
        options.skipWithoutNfo = *skip;
    } else {
        options.skipWithoutNfo = savedCheckBox("选择框_无nfo时跳过");
    }
    if (fileSearch)
        options.fileSearch = fileSearchThrough(*fileSearch);
    options.fullWalk = full;
    // The mode is chosen in order: --title, then --folder, then overwrite, else AddNew. So "--mode
    // prune --folder X" runs a one-folder refresh, and pruning only applies to the plain add run.
    RefreshMode refreshMode = RefreshMode::AddNew;
    if (!title.empty()) {
        refreshMode = RefreshMode::OneTitle;
        options.target = title;
    } else if (!folder.empty()) {
        refreshMode = RefreshMode::OneFolder;
        options.target = folder;
    } else if (mode == "overwrite") {
        refreshMode = RefreshMode::Overwrite;
    } else {
        options.pruneMissing = mode == "prune";
    }

    StderrProgress progress;
    RefreshEngine engine(cat.db, cacheFolders());
    const RefreshOutcome outcome = engine.run(refreshMode, options, progress);
    // The last throttled progress line is printed before any result lines.
    progress.flush();
    if (!outcome.failure.empty())
        fail(outcome.failure);
    // A library with no folders fails even when the engine reported no failure.
    if (outcome.noFolders)
        fail("媒体库内未添加文件夹");
    // The window's popups; the refresh itself did its work, so it succeeds.
    for (const std::string &skipped : outcome.unavailableFolders)
        std::fprintf(stderr, "%s\n", oneLineText(unavailableFolderText(skipped)).c_str());
    for (const std::string &line : outcome.oversized)
        std::fprintf(stderr, "%s\n", oneLineText(line).c_str());
    // Titles left out, or nothing saved at all: a failure, whatever was done.
    if (!outcome.failure.empty())
        fail(outcome.failure);
    return 0;
}

// Prints the title's row as one JSON object keyed by libraryColumns. It stops at whichever is
// shorter, the known columns or the result's columns. NULL becomes null and every other value is
// printed as a JSON string of its raw bytes.
int cmdShow(std::vector<std::string> args)
{
    if (args.size() != 2)
        usage("show NAME KEY");
    Catalogue cat;
    LibraryCatalogue libraries(cat.db);
    requireLibrary(libraries, args[0]);
    // The key is bound as a parameter; only the table name comes from libraryTable.
    Statement st = cat.db.prepare("select * from " + libraryTable(args[0]) + " where only_code = ?");
    st.bind(1, args[1]);
    if (!st.step())
        fail("没有这个项目: " + args[1]);
    std::string out = "{";
    const auto &cols = libraryColumns();
    for (int i = 0; i < static_cast<int>(cols.size()) && i < st.columnCount(); ++i) {
        if (i)
            out += ",";
        out += nlohmann::json(cols[i]).dump() + ":";
        out += st.columnIsNull(i) ? "null" : jsonString(st.columnBytes(i));
    }
    out += "}\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

// Holds the parsed arguments of titles and search. haveText and haveSaved show which search source
// was given, since either text may be empty.
struct ViewArgs {
    std::string name, sort, dir, folder, text, saved;
    bool watched = false, favourites = false, inProgress = false, haveText = false,
         haveSaved = false;
};

// Parses NAME and the view options shared by titles and search.
ViewArgs parseViewArgs(const std::vector<std::string> &args, bool search)
{
    ViewArgs v;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        auto value = [&]() -> const std::string & { return optionValue(args, i); };
        if (a == "--sort")
            v.sort = value();
        else if (a == "--dir")
            v.dir = value();
        else if (a == "--folder")
            v.folder = value();
        else if (!search && a == "--watched")
            v.watched = true;
        else if (!search && a == "--favourites")
            v.favourites = true;
        else if (!search && a == "--in-progress")
            v.inProgress = true;
        else if (search && a == "--saved") {
            v.saved = value();
            v.haveSaved = true;
        }
        else if (search && a == "--") {
            // "--" must be second to last, so exactly one TEXT follows. "search lib -- a b" is
            // refused, and the break stops parsing there.
            if (i + 2 != args.size())
                usage("search takes one TEXT after --");
            v.text = args[i + 1];
            v.haveText = true;
            break;
        } else if (a.rfind("--", 0) == 0)
            usage("unknown option: " + a);
        else if (v.name.empty())
            v.name = a;
        else
            usage("unexpected argument: " + a);
    }
    if (v.name.empty())
        usage(search ? "search NAME -- TEXT" : "titles NAME");
    // Exactly one source is required: both -- TEXT and --saved, or neither, is a usage error.
    if (search && v.haveText == v.haveSaved)
        usage("search NAME [options] (-- TEXT | --saved QNAME)");
    if (int(v.watched) + int(v.favourites) + int(v.inProgress) > 1)
        usage("--watched, --favourites and --in-progress exclude each other");
    if (!v.dir.empty() && v.dir != "ASC" && v.dir != "DESC")
        usage("--dir is ASC or DESC");
    return v;
}

// A missing --sort or --dir is taken from the stored start-up settings. The effective column and
// direction are then checked, so a bad saved setting fails here too.
SortState sortFor(const ViewArgs &v)
{
    SettingsFile settings(settingsPath());
    const InitSettings init = readInitSettings(settings);
    SortState sort{v.sort.empty() ? init.sortField : v.sort, v.dir.empty() ? init.sortDirection : v.dir};
    if (libraryColumnIndex(sort.effectiveColumn()) < 0)
        fail("排序字段无效: " + sort.effectiveColumn());
    if (sort.effectiveDirection() != "ASC" && sort.effectiveDirection() != "DESC")
        fail("排序方向无效: " + sort.effectiveDirection());
    return sort;
}

// Output is written in blocks once the buffer passes 64 KiB, so a large library is not gathered
// into one string.
void printKeys(const ViewResult &result)
{
    std::string out;
    for (const std::string &key : result.keys) {
        out += oneLineText(key);
        out += '\n';
        if (out.size() > (1 << 16)) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
}

// The in-progress view takes no sort and the marked views take no folder filter. sortFor still
// runs first, so an invalid sort fails even when the view will not use it.
int cmdTitles(std::vector<std::string> args)
{
    const ViewArgs v = parseViewArgs(args, false);
    Catalogue cat;
    LibraryCatalogue libraries(cat.db);
    requireLibrary(libraries, v.name);
    const SortState sort = sortFor(v);
    ViewResult result;
    if (v.inProgress)
        result = loadInProgressView(cat.db, v.name, v.folder);
    else if (v.watched || v.favourites)
        result = loadMarkedView(cat.db, v.name, v.watched ? MarkView::Watched : MarkView::Favourites, sort);
    else
        result = loadView(cat.db, v.name, v.folder, sort);
    if (!result.ok)
        fail("查询失败");
    printKeys(result);
    return 0;
}

int cmdSearch(std::vector<std::string> args)
{
    const ViewArgs v = parseViewArgs(args, true);
    Catalogue cat;
    LibraryCatalogue libraries(cat.db);
    requireLibrary(libraries, v.name);
    std::string text = v.text;
    if (v.haveSaved) {
        // A saved search that does not exist fails with its name appended to the message.
        const std::optional<std::string> saved = savedSearchText(cat.db, v.name, v.saved);
        if (!saved)
            fail(kSavedSearchMissing + v.saved);
        text = *saved;
    }
    // A text without a usable term finds nothing; that is an empty result,
    // not a failure. A search that cannot run is one.
    const ViewResult found = runSearch(cat.db, text, v.name, v.folder, sortFor(v));
    if (!found.error.empty())
        fail("搜索失败: " + found.error);
    printKeys(found);
    return 0;
}

// The flag is checked before the catalogue is opened, so a usage error never touches the data
// folder.
int cmdMark(std::vector<std::string> args)
{
    if (args.size() != 3)
        usage("mark NAME KEY --favourite|--unfavourite|--watched|--unwatched");
    const std::string &flag = args[2];
    if (flag != "--favourite" && flag != "--unfavourite" && flag != "--watched" &&
        flag != "--unwatched")
        usage("unknown mark: " + flag);
    Catalogue cat;
    LibraryCatalogue libraries(cat.db);
    requireLibrary(libraries, args[0]);
    requireTitle(cat.db, args[0], args[1]);
    const MarkResult result = flag == "--favourite" || flag == "--unfavourite"
                                  ? setFavourite(cat.db, args[0], args[1], flag == "--favourite")
                                  : setWatched(cat.db, args[0], args[1], flag == "--watched");
    if (!result.written)
        fail(result.failure);
    return 0;
}

// The media-information panel's text, then the resolution caption.
int cmdMediaInfo(const std::vector<std::string> &args)
{
    if (args.size() != 1)
        usage("mediainfo FILE");
    // The path is made absolute before the report, so the error message names the full path.
    const std::string path = absolutePath(args[0]);
    const MediaReport report = mediaReport(path);
    if (!report.readable)
        fail("无法读取文件: " + path);
    std::string out;
    for (const std::string &line : report.lines) {
        out += oneLineText(line);
        out += '\n';
    }
    out += oneLineText(report.resolution);
    out += '\n';
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

// Title texts and popups of the engine, one line each on stderr.
class StderrShell : public Shell {
public:
    void setTitle(const std::string &text) override { print(text); }
    void popup(const std::string &message, const std::string &title) override
    {
        print(title + ": " + message);
    }

private:
    void print(const std::string &line)
    {
        std::lock_guard lock(m_mutex);
        std::fprintf(stderr, "%s\n", oneLineText(line).c_str());
        std::fflush(stderr);
    }
    std::mutex m_mutex;
};

int cmdStats(std::vector<std::string> args)
{
    std::string name, typeText;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (a == "--type") {
            if (i + 1 >= args.size())
                usage("--type needs a value");
            typeText = args[++i];
        } else if (a.rfind("--", 0) == 0)
            usage("unknown option: " + a);
        else if (name.empty())
            name = a;
        else
            usage("unexpected argument: " + a);
    }
    if (name.empty() || typeText.empty())
        usage("stats NAME --type 0|9|10|11");
    const int code = parseIndex(typeText);
    const std::optional<StatisticsType> type = statisticsTypeOf(code);
    if (!type)
        usage("--type is 0, 9, 10 or 11");
    Catalogue cat;
    LibraryCatalogue libraries(cat.db);
    requireLibrary(libraries, name);
    StderrShell shell;
    std::string out;
    for (const StatEntry &entry : computeStatistics(cat.db, name, *type, shell)) {
        out += oneLineText(entry.value);
        out += '\t';
        out += std::to_string(entry.count);
        out += '\n';
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

// Set by SIGINT, SIGTERM and SIGHUP during `previews`: the extraction kills
// its ffmpeg processes and ends; the status is then 128 + the signal.
std::atomic<bool> previewStop{false};
// The handler only stores into this sig_atomic_t and the atomic flag. The extraction polls the
// flag through options.stop.
volatile std::sig_atomic_t previewSignal = 0;

// --missing is removed wherever it stands, and the one argument left must be an existing
// directory. The data folder is prepared before the signal handlers are installed.
int cmdPreviews(std::vector<std::string> args)
{
    PreviewOptions options;
    const auto missing = std::find(args.begin(), args.end(), "--missing");
    if (missing != args.end()) {
        options.missingOnly = true;
        args.erase(missing);
    }
    if (args.size() != 1 || args[0].empty())
        usage("previews [--missing] DIR");
    const std::string folder = absolutePath(args[0]);
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        fail("不是文件夹: " + folder);
    if (!prepareDataFolder())
        fail("无法创建数据目录: " + dataFolder());
    struct sigaction onSignal {};
    // A lambda without captures converts to the plain function pointer sa_handler needs.
    onSignal.sa_handler = [](int signal) {
        previewSignal = signal;
        previewStop = true;
    };
    sigemptyset(&onSignal.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &onSignal, nullptr);
    options.stop = &previewStop;
    StderrShell shell;
    PreviewOutcome outcome;
    extractPreviews(folder, shell, options, &outcome);
    // Each video that failed has had its line.
    if (outcome.stopped)
        return 128 + previewSignal;
    return outcome.failures.empty() ? 0 : 1;
}

std::string jsonArray(const std::vector<std::string> &items)
{
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i)
            out += ",";
        out += jsonString(items[i]);
    }
    return out + "]";
}

// An absent path is printed as JSON null rather than an empty string.
std::string jsonPath(const std::optional<std::string> &path)
{
    return path ? jsonString(*path) : "null";
}

int cmdDetail(std::vector<std::string> args)
{
    if (args.size() != 2)
        usage("detail NAME KEY");
    Catalogue cat;
    LibraryCatalogue libraries(cat.db);
    requireLibrary(libraries, args[0]);
    PictureDirectories directories(cacheFolders());
    SettingsFile settings(settingsPath());
    // The picture directories are rebuilt from the stored setting, so the preview lookup matches
    // the window's.
    directories.rebuildFromStored(settings.read("图片路径", "目录"));
    std::optional<DetailView> view =
        loadDetailView(cat.db, args[0], args[1], directories, savedCheckBox("选择框_从视频目录扫描"));
    if (!view)
        fail("没有这个项目: " + args[1]);
    // The preview strip looks outside the folder only when it has none of its own.
    if (view->files.previews.empty())
        view->files.previews = externalPreviews(view->record.code, directories);
    const DetailRecord &r = view->record;
    std::string out = "{";
    out += "\"title\":" + jsonString(r.title);
    out += ",\"code\":" + jsonString(r.code);
    out += ",\"date\":" + jsonString(r.date);
    out += ",\"runtime\":" + jsonString(r.runtime);
    out += ",\"plot\":" + jsonString(r.plot);
    out += ",\"fanart\":" + jsonPath(view->files.fanart);
    out += ",\"poster\":" + jsonPath(view->files.poster);
    out += ",\"previews\":" + jsonArray(view->files.previews);
    out += ",\"parts\":" + jsonArray(view->files.parts);
    out += ",\"categories\":" + jsonArray(splitTags(r.categories));
    out += ",\"actors\":" + jsonArray(splitTags(r.actors));
    out += "}\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

// Every box starts as kNfoNullBox, meaning untouched. Each BOX=TEXT sets box BOX-1, the text after
// the first '=' is kept whole ("3=a=b" gives "a=b"), and a later argument for the same box
// overwrites an earlier one.
int cmdEdit(std::vector<std::string> args)
{
    if (args.size() < 2)
        usage("edit NAME KEY BOX=TEXT...");
    NfoBoxes boxes;
    boxes.fill(kNfoNullBox);
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::size_t eq = args[i].find('=');
        if (eq == std::string::npos)
            usage("not BOX=TEXT: " + args[i]);
        const int box = parseIndex(args[i].substr(0, eq));
        if (box < 1 || box > kNfoBoxCount)
            usage("BOX is 1 to 15: " + args[i].substr(0, eq));
        boxes[static_cast<std::size_t>(box - 1)] = args[i].substr(eq + 1);
    }
    Catalogue cat;
    LibraryCatalogue libraries(cat.db);
    requireLibrary(libraries, args[0]);
    requireTitle(cat.db, args[0], args[1]);
    // A box given the value it already holds is not a change, as in the window.
    NfoBoxes filled;
    // When the title has no readable record, every current value stays null, so each given box
    // counts as changed.
    filled.fill(kNfoNullBox);
    if (const auto record = readDetailRecord(cat.db, args[0], args[1]))
        filled = fillNfoBoxes(*record);
    // The single-title refresh follows and re-reads the title from the file.
    const CacheFolders caches = cacheFolders();
    const NfoSaveResult saved =
        saveNfoEdits(cat.db, args[0], args[1], changedBoxes(boxes, filled), &caches);
    if (!saved.saved)
        fail(saved.refusal);
    return 0;
}

int cmdRemove(std::vector<std::string> args)
{
    if (args.size() != 2)
        usage("remove NAME KEY");
    Catalogue cat;
    LibraryCatalogue libraries(cat.db);
    requireLibrary(libraries, args[0]);
    requireTitle(cat.db, args[0], args[1]);
    std::string error;
    if (!removeTitleRow(cat.db, args[0], args[1], &error))
        fail(error);
    return 0;
}

} // namespace

// --home may be repeated and the last one wins. UsageError exits with 2 and usage text, and
// Failure or any other std::exception exits with 1 and one line. init is run only with no
// arguments; "init x" falls through to unknown command.
int main(int argc, char **argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        while (!args.empty() && args[0] == "--home") {
            if (args.size() < 2)
                usage("--home needs a folder");
            setenv("VESK_HOME", absolutePath(args[1]).c_str(), 1);
            args.erase(args.begin(), args.begin() + 2);
        }
        if (args.empty())
            usage("no command");
        const std::string command = args[0];
        args.erase(args.begin());
        if (command == "init" && args.empty())
            return cmdInit();
        if (command == "library")
            return cmdLibrary(args);
        if (command == "refresh")
            return cmdRefresh(args);
        if (command == "show")
            return cmdShow(args);
        if (command == "titles")
            return cmdTitles(args);
        if (command == "search")
            return cmdSearch(args);
        if (command == "mark")
            return cmdMark(args);
        if (command == "saved")
            return cmdSaved(args);
        if (command == "position")
            return cmdPosition(args);
        if (command == "mediainfo")
            return cmdMediaInfo(args);
        if (command == "stats")
            return cmdStats(args);
        if (command == "previews")
            return cmdPreviews(args);
        if (command == "detail")
            return cmdDetail(args);
        if (command == "edit")
            return cmdEdit(args);
        if (command == "remove")
            return cmdRemove(args);
        if (command == "watch")
            return cmdWatch(args);
        if (command == "duplicates")
            return cmdDuplicates(args);
        if (command == "hash")
            return cmdHash(args);
        if (command == "bulk")
            return cmdBulk(args);
        if (command == "--help" || command == "help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        usage("unknown command: " + command);
    } catch (const UsageError &e) {
        std::fprintf(stderr, "veskctl: %s\n%s", oneLineText(e.message).c_str(), kUsage);
        return 2;
    } catch (const Failure &e) {
        std::fprintf(stderr, "%s\n", oneLineText(e.message).c_str());
        return 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", oneLineText(e.what()).c_str());
        return 1;
    }
}
