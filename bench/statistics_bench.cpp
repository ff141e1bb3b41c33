// Statistics of every type over a large synthetic library.
//
//   bench_statistics [--titles N] [--actors N] [--runs N]
//
// Builds the library straight into a catalogue in a temporary VESK_HOME
// (removed at the end): N titles under parent folders of 250, one series of
// 2,000, two genres of 60 and five actors each, every one of the actors used.
// Prints the best and the median time of ComputeStatistics per type.
#include "benchclock.h"
#include "core/datafolder.h"
#include "storage/catalogueschema.h"
#include "tools/statistics.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

using namespace vesk;

namespace {

struct NoShell : Shell {
    void setTitle(const std::string &) override {}
    void popup(const std::string &, const std::string &) override {}
};

int argument(int argc, char **argv, const char *name, int fallback)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == name)
            return std::atoi(argv[i + 1]);
    return fallback;
}

} // namespace

int main(int argc, char **argv)
{
    const int titles = argument(argc, argv, "--titles", 100000);
    const int actors = argument(argc, argv, "--actors", 30000);
    const int runs = std::max(1, argument(argc, argv, "--runs", 5));

    std::string home = (std::filesystem::temp_directory_path() / "vesk-bench-stats-XXXXXX").string();
    if (!mkdtemp(home.data()))
        return 1;
    setenv("VESK_HOME", home.c_str(), 1);
    prepareDataFolder();
    int status = 0;
    {
        CatalogueDb db;
        if (!db.open(cataloguePath()))
            return 1;
        LibraryCatalogue libraries(db);
        libraries.ensureDataList();
        libraries.createLibrary({"bench", {"/media/library"}, 0, 0, 0});

        unsigned seed = 12345;
        auto next = [&seed](unsigned n) {
            seed = seed * 1103515245u + 12345u;
            return ((seed >> 8) & 0xFFFFFF) % n;
        };
        db.execute("begin");
        Statement insert = db.prepare(
            "insert into local_bench (only_code, movie_系列, movie_类别, movie_演员) values (?,?,?,?)");
        for (int i = 0; i < titles; ++i) {
            std::string genres, cast;
            for (int g = 0; g < 2; ++g)
                genres += "类别" + std::to_string(next(60)) + "/";
            for (int a = 0; a < 5; ++a) {
                // The first pass over the slots names every actor once; the
                // rest are drawn at random, so counts differ and ties abound.
                const long slot = static_cast<long>(i) * 5 + a;
                const unsigned actor = slot < actors ? static_cast<unsigned>(slot) : next(actors);
                cast += "演员名字" + std::to_string(actor) + "/";
            }
            insert.bind(1, "/media/library/P" + std::to_string(i / 250) + "/T" + std::to_string(i) + "/")
                .bind(2, "系列" + std::to_string(next(2000)))
                .bind(3, genres)
                .bind(4, cast);
            insert.exec();
            insert.reset();
        }
        insert.finalize();
        db.execute("commit");

        std::printf("statistics over %d titles, %d actors, best and median of %d runs\n", titles,
                    actors, runs);
        NoShell shell;
        for (StatisticsType type : {StatisticsType::Folder, StatisticsType::Series,
                                    StatisticsType::Genre, StatisticsType::Actor}) {
            std::vector<double> ms, cpu;
            std::size_t entries = 0;
            for (int r = 0; r < runs; ++r) {
                const double cpuStart = bench::threadCpuMs();
                const auto start = std::chrono::steady_clock::now();
                entries = computeStatistics(db, "bench", type, shell).size();
                ms.push_back(std::chrono::duration<double, std::milli>(
                                 std::chrono::steady_clock::now() - start)
                                 .count());
                cpu.push_back(bench::threadCpuMs() - cpuStart);
            }
            std::sort(ms.begin(), ms.end());
            std::sort(cpu.begin(), cpu.end());
            const bool ok = ms.front() < 300;
            status |= ok ? 0 : 1;
            std::printf("type %2d: %7zu entries  best %7.1f ms  median %7.1f ms  (cpu %6.1f ms)  "
                        "goal < 300 ms %s\n",
                        static_cast<int>(type), entries, ms.front(), ms[ms.size() / 2], cpu.front(),
                        ok ? "ok" : "MISSED");
        }
    }
    std::filesystem::remove_all(home);
    return status;
}
