// The folder watcher: time from the end of a copy into a watched library to
// the title's row, over a library of a few thousand titles on a real folder.
//
//   bench_watch [--runs N] [--titles N] [--video-mb N] [--settle MS]
//
// Each run copies a title folder (a video of --video-mb MB and an .nfo) into
// the library with std::filesystem::copy, notes the time the copy returned,
// and waits for the watcher's report of the imported row, then checks the row
// through a second connection. The watcher waits for the folder's files to
// keep still for the settle time first, so the figure is that wait plus the
// watcher's own work. Goal: at most 5 s.

#include "benchclock.h"
#include "core/datafolder.h"
#include "scan/folderwatcher.h"
#include "scan/refreshengine.h"
#include "storage/cataloguedb.h"
#include "storage/catalogueschema.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>

using namespace vesk;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace
{

// Records when each Imported report arrives, keyed by the reported key, so the main loop can wait
// for one title. changed() and waitFor() share the map under the mutex, and notify_all wakes every
// waiter to recheck its own key. Reports of any other kind are dropped.
struct Arrivals : WatchHost {
    std::mutex mutex;
    std::condition_variable cv;
    std::map<std::string, Clock::time_point> imported;
    void changed(WatchChange change, const std::string &, const std::string &key) override
    {
        if (change != WatchChange::Imported)
            return;
        std::lock_guard lock(mutex);
        // emplace keeps the first time stored for a key, so a second Imported report for the same
        // folder does not move its arrival time.
        imported.emplace(key, Clock::now());
        cv.notify_all();
    }
    void note(const std::string &text) override { std::fprintf(stderr, "note: %s\n", text.c_str()); }
    bool waitFor(const std::string &key, Clock::time_point *at)
    {
        std::unique_lock lock(mutex);
        // The predicate is checked before sleeping and again on every wakeup. A report that landed
        // before the wait began is therefore found at once, and a report for some other key only
        // resumes the wait, up to 60 s in all.
        const bool ok = cv.wait_for(lock, std::chrono::seconds(60), [&] { return imported.count(key); });
        if (ok)
            *at = imported[key];
        return ok;
    }
};

void writeFile(const fs::path &path, const std::string &bytes)
{
    fs::create_directories(path.parent_path());
    // create_directories makes any missing parent folders first. The empty string the library
    // titles pass leaves zero-byte .mp4 files.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string nfo(const std::string &code)
{
    // The title and the id both carry the code, so each title's .nfo names it.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<movie>\n  <title>" + code +
           "</title>\n  <id>" + code + "</id>\n  <premiered>2020-01-01</premiered>\n</movie>\n";
}

} // namespace

int main(int argc, char **argv)
{
    // A settle of -1 keeps the WatchOptions default; only a non-negative --settle replaces it.
    int runs = 5, titles = 5000, videoMb = 256, settle = -1;
    // Options are read in name/value pairs. Unknown names are skipped, a last name without a value
    // is ignored, and atoi turns a non-number into 0.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        const int v = std::atoi(argv[i + 1]);
        if (a == "--runs")
            runs = v;
        else if (a == "--titles")
            titles = v;
        else if (a == "--video-mb")
            videoMb = v;
        else if (a == "--settle")
            settle = v;
    }

    // mkdtemp overwrites the XXXXXX in place, so the template must be a writable array; afterwards
    // it holds the created folder's path.
    char homeTemplate[] = "/tmp/vesk-watch-bench-XXXXXX";
    if (!mkdtemp(homeTemplate)) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path home = homeTemplate;
    // VESK_HOME is set before prepareDataFolder, cataloguePath and cacheFolders are used, so the
    // catalogue and caches are created inside the temporary folder.
    setenv("VESK_HOME", home.c_str(), 1);
    prepareDataFolder();
    const fs::path library = home / "library";
    const fs::path source = home / "source";
    for (int i = 0; i < titles; ++i) {
        char code[32];
        std::snprintf(code, sizeof code, "OLD-%05d", i);
        // Titles are grouped 250 to a folder: title 1234 goes to p4/OLD-01234, and the default
        // 5000 titles fill p0 to p19.
        const fs::path dir = library / ("p" + std::to_string(i / 250)) / code;
        writeFile(dir / (std::string(code) + ".mp4"), "");
        writeFile(dir / (std::string(code) + ".nfo"), nfo(code));
    }

    CatalogueDb db;
    if (!db.open(cataloguePath())) {
        std::fprintf(stderr, "cannot open the catalogue\n");
        return 1;
    }
    LibraryCatalogue(db).ensureDataList();
    LibraryCatalogue(db).createLibrary({"bench", {library.string()}, 0, 0, 0});
    {
        RefreshOptions o;
        o.library = "bench";
        SilentRefreshHost quiet;
        RefreshEngine(db, cacheFolders()).run(RefreshMode::AddNew, o, quiet);
    }

    Arrivals host;
    FolderWatcher watcher(cataloguePath(), cacheFolders(), host);
    WatchOptions options;
    if (settle >= 0)
        options.settleMs = settle;
    // startMs is the time start() takes to set up its watches over the whole library.
    const Clock::time_point startAt = Clock::now();
    if (!watcher.start({{"bench", {library.string()}}}, options)) {
        std::fprintf(stderr, "the watcher did not start\n");
        return 1;
    }
    const double startMs =
        std::chrono::duration<double, std::milli>(Clock::now() - startAt).count();
    std::printf("watching %d titles (%zu watches) after %.0f ms; settle time %d ms; "
                "copies of a %d MB video and an .nfo\n",
                titles, watcher.status().watches, startMs, options.settleMs, videoMb);

    std::vector<double> latencies, copies;
    bool lost = false;
    for (int run = 0; run < runs; ++run) {
        char code[32];
        std::snprintf(code, sizeof code, "NEW-%03d", run);
        // The source folder is a sibling of the library, so the watcher never sees the video being
        // written; only the copy into the library is timed.
        fs::remove_all(source);
        const fs::path from = source / code;
        fs::create_directories(from);
        {
            std::ofstream video(from / (std::string(code) + ".mp4"), std::ios::binary);
            // Each chunk is 1 MiB and videoMb chunks are written, so the default 256 gives a 256
            // MiB video.
            const std::string chunk(1 << 20, 'v');
            for (int m = 0; m < videoMb; ++m)
                video << chunk;
        }
        writeFile(from / (std::string(code) + ".nfo"), nfo(code));
        const fs::path to = library / "p0" / code;
        // The destination folder with a trailing slash is the key that waitFor matches against the
        // report and the only_code the row check looks up.
        const std::string key = to.string() + "/";

        // The copy's own duration is kept apart from the latency, which starts only when fs::copy
        // returns.
        const Clock::time_point copyStart = Clock::now();
        fs::copy(from, to, fs::copy_options::recursive);
        const Clock::time_point copyEnd = Clock::now();
        Clock::time_point rowAt;
        // A run with no report within 60 s records no figures and marks the whole bench as failed.
        if (!host.waitFor(key, &rowAt)) {
            std::printf("run %d: no row within 60 s\n", run + 1);
            lost = true;
            continue;
        }
        // This query uses the bench's own connection, not the watcher's, and expects exactly one
        // row for the key in the bench library's table.
        Statement st = db.prepare("select count(*) from local_bench where only_code=?");
        st.bind(1, key);
        if (!st.step() || st.columnInt(0) != 1) {
            std::printf("run %d: reported but no row\n", run + 1);
            lost = true;
        }
        const double copyMs = std::chrono::duration<double, std::milli>(copyEnd - copyStart).count();
        const double ms = std::chrono::duration<double, std::milli>(rowAt - copyEnd).count();
        copies.push_back(copyMs);
        latencies.push_back(ms);
        std::printf("run %d: copy %.0f ms, end of copy to row %.0f ms\n", run + 1, copyMs, ms);
    }
    // The watcher is stopped before its folder is deleted.
    watcher.stop();
    fs::remove_all(home);

    // When no run produced a figure, because every run was lost or --runs was 0, the bench fails
    // without a summary.
    if (latencies.empty())
        return 1;
    const double worst = *std::max_element(latencies.begin(), latencies.end());
    std::printf("end of copy to row: median %.0f ms, worst %.0f ms (goal <= 5000 ms: %s); "
                "copy median %.0f ms\n",
                bench::median(latencies), worst, worst <= 5000 ? "met" : "missed",
                bench::median(copies));
    // The exit status is 1 if any run timed out or lacked its row, or if the worst latency passed
    // 5000 ms. A reported run whose row was missing still adds its figure.
    return lost || worst > 5000 ? 1 : 0;
}
