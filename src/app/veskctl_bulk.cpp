// veskctl bulk: one batch of edits over many titles of a library, chosen by
// a list of keys or a search, and the undo of the last batch. Progress and
// one line per skipped title on stderr; exit 1 when any title was skipped.
// SIGINT, SIGTERM and SIGHUP stop the batch after the round of files in hand:
// what was written stays complete, its rows are saved and the undo covers it.

#include "app/veskctl_support.h"
#include "browse/viewquery.h"
#include "bulk/bulkbatch.h"
#include "core/text.h"
#include "scan/folderwalker.h"
#include "scan/refreshengine.h"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iostream>

namespace vesk::ctl
{

namespace
{

// The inverse of the one-line form veskctl prints keys in ("\\", "\n",
// "\r", "\t", "\xHH"), so the output of `veskctl titles` can be fed back.
std::string keyFromLine(const std::string &line)
{
    // A backslash escape is decoded only when at least one character follows it, so a trailing
    // backslash is kept as it is. For example, "a\x41b" gives "aAb", while "\x4" lacks a second
    // hex digit, falls to the last branch and gives "x4".
    std::string out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '\\' || i + 1 == line.size()) {
            out += line[i];
            continue;
        }
        const char c = line[++i];
        if (c == 'n')
            out += '\n';
        else if (c == 'r')
            out += '\r';
        else if (c == 't')
            out += '\t';
        else if (c == 'x' && i + 2 < line.size() && std::isxdigit(static_cast<unsigned char>(line[i + 1])) &&
                 std::isxdigit(static_cast<unsigned char>(line[i + 2]))) {
            // The two hex digits become one byte, and i moves onto the second digit so that the
            // loop's ++i resumes after it.
            out += static_cast<char>(std::stoi(line.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else
            out += c; // "\\" and anything else: the character itself
    }
    return out;
}

// The name "-" reads the keys from standard input, so a listing can be piped straight in.
std::vector<std::string> keysFrom(const std::string &file)
{
    // The stream stays unopened for "-"; the reference below picks std::cin instead.
    std::ifstream in;
    if (file != "-") {
        in.open(file, std::ios::binary);
        if (!in)
            fail("无法读取: " + file);
    }
    std::istream &stream = file == "-" ? std::cin : in;
    std::vector<std::string> keys;
    for (std::string line; std::getline(stream, line);) {
        // A trailing carriage return is dropped, so lists saved with CRLF line ends give the same
        // keys.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Blank lines are skipped rather than turned into the working folder as a key.
        if (line.empty())
            continue;
        // Each key is unescaped, made absolute against the working folder and given a trailing
        // slash. A relative path such as "./Movies/A" therefore becomes the working folder plus
        // "/Movies/A/". Repeated keys are kept here.
        keys.push_back(withTrailingSlash(absolutePath(keyFromLine(line))));
    }
    return keys;
}

// This is the host that runBulk and undoLastBulk report to: throttled progress on stderr, and a
// stop request read from the flag that a termination signal sets.
class StderrHost : public BulkHost
{
public:
    explicit StderrHost(std::atomic<bool> &stop) : m_stop(stop) {}
    void progress(std::size_t, std::size_t, const std::string &text) override
    {
        // One line every 200 ms at most, as the refresh prints.
        const int64_t now = tickCount();
        // m_printed starts far in the past, so the first progress call prints, and later calls
        // within 200 ms of the last printed one are dropped.
        if (now - m_printed < 200)
            return;
        m_printed = now;
        std::fprintf(stderr, "%s\n", oneLineText(text).c_str());
        std::fflush(stderr);
    }
    // This is read on the worker thread while the signal handler on the main thread stores into
    // it, hence the atomic.
    bool stopRequested() override { return m_stop.load(); }

private:
    std::atomic<bool> &m_stop;
    int64_t m_printed = -1000000;
};

// Runs work until it ends; a termination signal only asks it to stop.
BulkOutcome runStoppable(const std::function<BulkOutcome(BulkHost &)> &work)
{
    // The worker thread assigns outcome, and runUntilSignalled joins that thread before returning,
    // so the read at the return comes after the write.
    BulkOutcome outcome;
    runUntilSignalled([&](std::atomic<bool> &stop) {
        StderrHost host(stop);
        outcome = work(host);
    });
    return outcome;
}

// Skipped titles are listed first, and a failure then throws before any summary. For example, 3
// titles and 5 files with one skip print "已修改3部影片, 5个nfo文件, 跳过1部" and return 1.
int report(const BulkOutcome &outcome, bool undo)
{
    for (const BulkSkip &s : outcome.skipped)
        std::fprintf(stderr, "%s: %s\n", oneLineText(s.key).c_str(),
                     oneLineText(s.reason).c_str());
    if (!outcome.failure.empty())
        fail(outcome.failure);
    std::fprintf(stderr, "%s\n",
                 oneLineText((undo ? "已撤销" : "已修改") + std::to_string(outcome.titles) +
                             "部影片, " + std::to_string(outcome.files) + "个nfo文件" +
                             (outcome.stopped ? ", 已中止" : "") +
                             (outcome.skipped.empty()
                                  ? std::string()
                                  : ", 跳过" + std::to_string(outcome.skipped.size()) + "部"))
                     .c_str());
    return outcome.skipped.empty() && !outcome.stopped ? 0 : 1;
}

} // namespace

int cmdBulk(std::vector<std::string> args)
{
    std::string name, keysFile, search;
    bool haveKeys = false, haveSearch = false, undo = false;
    std::vector<BulkEdit> edits;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        // Each call consumes the next argument and advances i past it.
        auto value = [&]() -> const std::string & { return optionValue(args, i); };
        if (a == "--keys-from") {
            keysFile = value();
            haveKeys = true;
        } else if (a == "--search") {
            search = value();
            haveSearch = true;
        } else if (a == "--undo")
            undo = true;
        else if (a == "--add-genre")
            edits.push_back({BulkAction::AddGenre, value()});
        else if (a == "--remove-genre")
            edits.push_back({BulkAction::RemoveGenre, value()});
        else if (a == "--add-actor")
            edits.push_back({BulkAction::AddActor, value()});
        else if (a == "--remove-actor")
            edits.push_back({BulkAction::RemoveActor, value()});
        else if (a == "--rename-actor") {
            // The first value is taken before the second call, so "--rename-actor A B" gives from
            // A and to B.
            const std::string from = value();
            edits.push_back({BulkAction::RenameActor, from, value()});
        } else if (a == "--set-series")
            edits.push_back({BulkAction::SetSeries, value()});
        else if (a == "--clear-series")
            edits.push_back({BulkAction::ClearSeries});
        else if (a == "--favourite")
            edits.push_back({BulkAction::Favourite});
        else if (a == "--unfavourite")
            edits.push_back({BulkAction::Unfavourite});
        else if (a == "--watched")
            edits.push_back({BulkAction::Watched});
        else if (a == "--unwatched")
            edits.push_back({BulkAction::Unwatched});
        else if (a.rfind("--", 0) == 0)
            usage("unknown option: " + a);
        else if (name.empty())
            name = a;
        else
            usage("unexpected argument: " + a);
    }
    if (name.empty())
        usage("bulk NAME (--keys-from FILE | --search TEXT) EDIT... | bulk NAME --undo");
    if (undo) {
        if (haveKeys || haveSearch || !edits.empty())
            usage("--undo takes no titles and no edits");
    } else {
        // Both given, or neither, is wrong usage.
        if (haveKeys == haveSearch)
            usage("bulk needs one of --keys-from FILE and --search TEXT");
        if (edits.empty())
            usage("bulk needs at least one edit");
        // Every edit is checked before the catalogue is opened, so wrong usage never touches the
        // data folder.
        for (const BulkEdit &e : edits)
            if (const std::string refusal = bulkEditRefusal(e); !refusal.empty())
                usage(refusal);
    }

    Catalogue cat;
    LibraryCatalogue libraries(cat.db);
    requireLibrary(libraries, name);
    if (undo) {
        // Only the single last batch is recorded; undoing it is refused when it belongs to another
        // library.
        const std::optional<BulkJournal> journal = readBulkJournal(bulkJournalPath());
        if (!journal)
            fail(kBulkNothingToUndo);
        if (journal->library != name)
            fail("上次批量修改属于媒体库 " + journal->library);
        return report(runStoppable([&](BulkHost &host) {
                          return undoLastBulk(cat.db, host, *journal);
                      }),
                      true);
    }
    std::vector<std::string> keys;
    if (haveKeys) {
        keys = keysFrom(keysFile);
    } else {
        // The titles are those the search finds in this library, with the default sort.
        const ViewResult found = runSearch(cat.db, search, name, "", SortState{});
        if (!found.error.empty())
            fail("搜索失败: " + found.error);
        keys = found.keys;
    }
    return report(runStoppable([&](BulkHost &host) {
                      return runBulk(cat.db, name, keys, edits, host);
                  }),
                  false);
}

} // namespace vesk::ctl
