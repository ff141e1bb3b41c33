// A batch of edits over 1,000 titles against an overwrite refresh of the same
// 1,000 titles, in one run, in a temporary VESK_HOME. Each title has an .nfo
// as scrapers write them (five genres, five actors, a set, a plot) and, unless
// --no-pictures, a 1920 x 1080 fanart and an 800 x 1200 poster. The batch adds
// a genre and renames an actor in every title (every file really changes),
// writes the files and re-reads the rows; the undo puts them back, so every
// round starts from the same files. What a batch or an undo leaves for after
// its report (its new names flushed, the old files it set aside removed, as
// the window does it) is timed apart.
//
//   bench_bulk [--titles N] [--rounds N] [--no-pictures] [--dir FOLDER]
//
// --dir puts the temporary VESK_HOME (library and catalogue) in FOLDER
// instead of /tmp, to compare disks. Every timed part starts after a sync.
// Prints the best of the rounds for each part, wall time and the processor
// time of all the process's threads, and the ratio of the walls. Goal: the
// batch at most 2 x the overwrite refresh.

#include "bulk/bulkbatch.h"
#include "benchphoto.h"
#include "core/datafolder.h"
#include "scan/refreshengine.h"
#include "storage/cataloguedb.h"
#include "storage/catalogueschema.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace vesk;
namespace fs = std::filesystem;

namespace
{

std::string nfoText(int i)
{
    const std::string n = std::to_string(10000 + i).substr(1);
    std::string t = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n<movie>\n";
    t += "  <title>ABC-" + n + " 一部影片的标题</title>\n  <id>ABC-" + n + "</id>\n";
    t += "  <plot>一段剧情简介。A plot of a few sentences, as scrapers write them. "
         "It goes on for a while so the file has the usual size.</plot>\n";
    t += "  <premiered>2021-03-04</premiered>\n  <runtime>118</runtime>\n  <set>系列 " +
         std::to_string(i % 40) + "</set>\n  <studio>东方影业</studio>\n"
         "  <Publisher>Northlight</Publisher>\n  <director>导演</director>\n"
         "  <rating>7.8</rating>\n";
    for (const char *g : {"剧情", "爱情", "喜剧", "动作", "悬疑"})
        t += std::string("  <genre>") + g + "</genre>\n";
    for (int a = 0; a < 5; ++a)
        t += "  <actor>\n    <name>演员 " + std::to_string((i + a) % 300) +
             "</name>\n  </actor>\n";
    t += "</movie>\n";
    return t;
}

void write(const fs::path &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

struct Quiet : RefreshHost {
    void progress(const std::string &) override {}
};
struct QuietBulk : BulkHost {
    void progress(std::size_t, std::size_t, const std::string &) override {}
};

} // namespace

int main(int argc, char **argv)
{
    int titles = 1000, rounds = 3;
    bool pictures = true;
    std::string dir = "/tmp";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--titles" && i + 1 < argc)
            titles = std::atoi(argv[++i]);
        else if (a == "--rounds" && i + 1 < argc)
            rounds = std::atoi(argv[++i]);
        else if (a == "--no-pictures")
            pictures = false;
        else if (a == "--dir" && i + 1 < argc)
            dir = argv[++i];
        else {
            std::fprintf(stderr, "usage: bench_bulk [--titles N] [--rounds N] [--no-pictures] [--dir FOLDER]\n");
            return 2;
        }
    }
    std::string tmpl = dir + "/vesk-bench-bulk-XXXXXX";
    if (!mkdtemp(tmpl.data()))
        return 1;
    const fs::path root = tmpl.c_str();
    setenv("VESK_HOME", root.c_str(), 1);
    prepareDataFolder();

    const fs::path media = root / "media";
    const std::string fanart = pictures ? bench::photoJpeg(1920, 1080, 11) : std::string();
    const std::string poster = pictures ? bench::photoJpeg(800, 1200, 11) : std::string();
    std::vector<std::string> keys;
    for (int i = 0; i < titles; ++i) {
        const fs::path dir = media / ("P" + std::to_string(i / 250)) / ("T" + std::to_string(i));
        fs::create_directories(dir);
        write(dir / "movie.mp4", "");
        write(dir / "movie.nfo", nfoText(i));
        if (pictures) {
            write(dir / "fanart.jpg", fanart);
            write(dir / "poster.jpg", poster);
        }
        keys.push_back(dir.string() + "/");
    }

    CatalogueDb db;
    if (!db.open(cataloguePath()))
        return 1;
    LibraryCatalogue libraries(db);
    libraries.ensureDataList();
    if (!libraries.createLibrary({"bench", {media.string()}, 0, 0, 0}).empty())
        return 1;
    RefreshOptions options;
    options.library = "bench";
    Quiet quiet;
    QuietBulk quietBulk;
    RefreshEngine(db, cacheFolders()).run(RefreshMode::AddNew, options, quiet);

    const std::vector<BulkEdit> edits = {{BulkAction::AddGenre, "新类别"},
                                         {BulkAction::RenameActor, "演员 7", "演员 Seven"}};
    // Wall time and the process's processor time (all threads, user and
    // system), each the best of the rounds.
    struct Best {
        double wall = 1e18, cpu = 1e18;
    };
    auto cpuNow = [] {
        rusage u {};
        getrusage(RUSAGE_SELF, &u);
        return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
               double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
    };
    auto timed = [&](Best &best, const auto &run) {
        ::sync(); // every part starts with nothing left for the disk to write
        QElapsedTimer clock;
        const double cpu = cpuNow();
        clock.start();
        const bool ok = run();
        best.wall = std::min(best.wall, double(clock.nsecsElapsed()) / 1e6);
        best.cpu = std::min(best.cpu, cpuNow() - cpu);
        return ok;
    };
    Best refresh, bulk, undo, preview, removal;
    BulkCleanup cleanup;
    auto removeOldFiles = [&] {
        return timed(removal, [&] {
            cleanup.finish();
            return true;
        });
    };
    for (int r = 0; r < rounds; ++r) {
        const bool ok =
            timed(refresh,
                  [&] {
                      const RefreshOutcome o = RefreshEngine(db, cacheFolders())
                                                   .run(RefreshMode::Overwrite, options, quiet);
                      if (o.imported != std::size_t(titles))
                          std::fprintf(stderr, "overwrite refresh imported %zu\n", o.imported);
                      return o.imported == std::size_t(titles);
                  }) &&
            timed(preview,
                  [&] {
                      previewBulk(db, "bench", keys, edits);
                      return true;
                  }) &&
            timed(bulk,
                  [&] {
                      BulkOutcome o = runBulk(db, "bench", keys, edits, quietBulk);
                      cleanup = std::move(o.cleanup);
                      if (o.files != std::size_t(titles) || !o.failure.empty())
                          std::fprintf(stderr, "batch wrote %zu files: %s\n", o.files,
                                       o.failure.c_str());
                      return o.files == std::size_t(titles) && o.failure.empty();
                  }) &&
            removeOldFiles() && timed(undo, [&] {
                BulkOutcome o = undoLastBulk(db, quietBulk);
                cleanup = std::move(o.cleanup);
                return o.failure.empty();
            }) && removeOldFiles();
        if (!ok)
            return 1;
    }
    std::printf("titles %d%s, best of %d (wall, processor time of all threads)\n", titles,
                pictures ? " with pictures" : "", rounds);
    std::printf("overwrite refresh          %9.1f ms  cpu %7.1f ms\n", refresh.wall, refresh.cpu);
    std::printf("batch (edit+write+re-read) %9.1f ms  cpu %7.1f ms   ratio %.2f (goal <= 2)\n",
                bulk.wall, bulk.cpu, bulk.wall / refresh.wall);
    std::printf("  preview (read and edit in memory) %9.1f ms  cpu %7.1f ms\n", preview.wall,
                preview.cpu);
    std::printf("undo                       %9.1f ms  cpu %7.1f ms\n", undo.wall, undo.cpu);
    std::printf("  cleanup after the report %9.1f ms  cpu %7.1f ms\n", removal.wall, removal.cpu);
    fs::remove_all(root);
    return 0;
}
