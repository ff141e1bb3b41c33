// Duplicate finding: pairing 100,000 stored picture hashes, code and
// quick-hash matching over 100,000 titles, and the cost of one video's
// picture hash against ffmpeg alone taking the same frames.
//
//   bench_duplicates [--titles N] [--video FILE] [--runs N]
//
// Without --video a 3-minute 1280x720 clip is made with ffmpeg in a
// temporary folder (removed at the end).

#include "benchclock.h"
#include "duplicates/codekey.h"
#include "duplicates/duplicatefinder.h"
#include "duplicates/hashpairing.h"
#include "duplicates/hashrunner.h"
#include "duplicates/mediafacts.h"
#include "duplicates/picturehash.h"
#include "platform/commandrunner.h"
#include "storage/cataloguedb.h"
#include "storage/catalogueschema.h"
#include "tools/previewextractor.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include <unistd.h>

using namespace vesk;
namespace fs = std::filesystem;

namespace
{

double wallMs(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

double best(int runs, const std::function<void()> &work)
{
    double b = 1e18;
    for (int i = 0; i < runs; ++i)
        b = std::min(b, wallMs(work));
    return b;
}

} // namespace

int main(int argc, char **argv)
{
    int titles = 100000, runs = 3;
    std::string video;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--titles" && i + 1 < argc)
            titles = std::stoi(argv[++i]);
        else if (a == "--video" && i + 1 < argc)
            video = argv[++i];
        else if (a == "--runs" && i + 1 < argc)
            runs = std::stoi(argv[++i]);
    }
    std::mt19937_64 random(42);

    // Stored hashes: lengths from 20 to 150 minutes, one in fifty a near
    // copy (a few bits and up to a second off) of an earlier one.
    std::vector<HashEntry> entries;
    for (int i = 0; i < titles; ++i) {
        if (i % 50 == 49) {
            HashEntry copy = entries[random() % entries.size()];
            for (int b = int(random() % 6); b > 0; --b)
                copy.hash ^= std::uint64_t(1) << (random() % 64);
            copy.duration += double(random() % 20) / 10.0 - 1.0;
            entries.push_back(copy);
        } else {
            entries.push_back({1200.0 + double(random() % 7800000) / 1000.0, random()});
        }
    }
    std::printf("%-44s %10s %10s\n", "case", "ms", "pairs");
    for (int distance : {kDistanceExact, kDistanceClose, kDistanceLoose}) {
        std::size_t found = 0;
        const double ms = best(runs, [&] { found = pairsWithin(entries, distance, 2.0).size(); });
        std::printf("pair %d hashes, distance %-2d %16.1f %10zu\n", titles, distance, ms, found);
    }

    // Code matching: codes as scrapers write them, one in a hundred again
    // in another spelling.
    std::vector<DuplicateTitle> list(static_cast<std::size_t>(titles));
    for (int i = 0; i < titles; ++i) {
        DuplicateTitle &t = list[std::size_t(i)];
        t.library = i % 2 ? "a" : "b";
        t.key = "/media/lib/" + std::to_string(i) + "/";
        char code[32];
        const int n = i % 100 == 99 ? i - 50 : i;
        std::snprintf(code, sizeof code, i % 100 == 99 ? "abc%05d" : "ABC-%05d", n);
        t.code = code;
    }
    std::size_t groups = 0;
    double ms = best(runs, [&] {
        for (DuplicateTitle &t : list)
            t.codeKey = normaliseCode(t.code);
        groups = groupByCode(list).size();
    });
    std::printf("%-44s %10.1f %10zu\n", "code groups (normalise + group)", ms, groups);

    // The same from a catalogue: read the codes of two libraries, then group.
    const fs::path scratch =
        fs::temp_directory_path() / ("vesk-dupbench-" + std::to_string(getpid()));
    fs::create_directories(scratch);
    {
        const std::string dbPath = (scratch / "VESK.db").string();
        std::ofstream(dbPath).close();
        CatalogueDb db;
        db.open(dbPath);
        LibraryCatalogue catalogue(db);
        catalogue.ensureDataList();
        catalogue.createLibrary({"a", {"/media/a"}, 0, 0, 0});
        catalogue.createLibrary({"b", {"/media/b"}, 0, 0, 0});
        db.execute("begin");
        for (const DuplicateTitle &t : list)
            db.run("insert into local_" + t.library + " (only_code, movie_编码) values (?, ?)",
                   {t.key, t.code});
        db.execute("commit");
        ms = best(runs,
                  [&] { groups = findDuplicates(db, DuplicateKind::Code, 0, 2).groups.size(); });
        std::printf("%-44s %10.1f %10zu\n", "code groups from the catalogue", ms, groups);
    }

    // Quick-hash matching: every title one file of its own size, one in a
    // hundred the same size as another (half of them the same bytes).
    std::vector<std::string> same;
    for (int i = 0; i < titles; ++i) {
        DuplicateTitle &t = list[std::size_t(i)];
        t.files.clear();
        VideoFile f;
        f.path = "/nonexistent/" + std::to_string(i) + ".mp4";
        f.size = 1000000000LL + i * 4096LL;
        if (i % 100 == 99) {
            const std::string a = (scratch / (std::to_string(i) + "a")).string();
            const std::string b = (scratch / (std::to_string(i) + "b")).string();
            // Each pair a size of its own, as real videos have.
            std::string bytes((1 << 20) + i, char('a' + i % 26));
            std::ofstream(a, std::ios::binary) << bytes;
            if (i % 200 == 199)
                bytes[bytes.size() / 2] ^= 1;
            std::ofstream(b, std::ios::binary) << bytes;
            f.path = a;
            f.size = std::int64_t(bytes.size());
            list[std::size_t(i - 1)].files = {{b, f.size, 0}};
        }
        if (t.files.empty())
            t.files.push_back(f);
    }
    ms = best(runs, [&] { groups = groupByFile(list).size(); });
    std::printf("%-44s %10.1f %10zu\n", "file groups (sizes + quick hashes)", ms, groups);

    // One video's picture hash against ffmpeg alone taking the same frames.
    const std::string ffmpeg = findFfmpeg();
    if (video.empty() && !ffmpeg.empty()) {
        video = (scratch / "clip.mp4").string();
        runCommand({ffmpeg, "-v", "error", "-y", "-f", "lavfi", "-i",
                    "testsrc2=size=1280x720:rate=25:duration=180", "-c:v", "libx264", "-preset",
                    "ultrafast", "-g", "250", video},
                   "/", false);
    }
    if (!video.empty() && fs::exists(video)) {
        VideoFile file;
        statVideoFile(video, file);
        const double duration = readMediaFacts(video).duration;
        std::vector<std::string> argv{ffmpeg};
        for (const std::string &a : pictureFrameArguments(video, duration))
            argv.push_back(a);
        double floorMs = 1e18, oursMs = 1e18, separateMs = 1e18;
        for (int r = 0; r < runs; ++r) {
            floorMs = std::min(floorMs,
                               wallMs([&] { runCommand(argv, "/", CommandOutput::StdoutOnly); }));
            oursMs = std::min(oursMs, wallMs([&] {
                                  StoredHash h;
                                  hashOneFile(file, ffmpeg, h, nullptr);
                              }));
            separateMs = std::min(
                separateMs, wallMs([&] {
                    for (int i = 0; i < kPictureFrames; ++i)
                        runCommand({ffmpeg, "-nostdin", "-loglevel", "error", "-ss",
                                    std::to_string(pictureFrameTime(duration, i)), "-i", video,
                                    "-frames:v", "1", "-vf", "scale=16:16:flags=area,format=gray",
                                    "-f", "rawvideo", "-"},
                                   "/", CommandOutput::StdoutOnly);
                }));
        }
        std::printf("%-44s %10.1f\n", "ffmpeg alone, one run, 16 frames (floor)", floorMs);
        std::printf("%-44s %10.1f\n", "ffmpeg alone, one run per frame", separateMs);
        std::printf("%-44s %10.1f   ratio %.2f\n", "picture hash (headers + ffmpeg + hash)", oursMs,
                    oursMs / floorMs);
    }
    std::error_code ec;
    fs::remove_all(scratch, ec);
    return 0;
}
