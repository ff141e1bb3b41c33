// The file search through the search server: EverythingSearch over N hits
// (default 10,000) from a server on 127.0.0.1 run by this program, against a
// floor of the same page requests fetched with httpRequest and not parsed.
//
//   bench_search [HITS] [--runs N]
//
// Goal: under 2 s for 10,000 hits (one counting request and 51 pages).

#include "support/searchserver.h"
#include "tools/everythingsearch.h"
#include "tools/httprequest.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

} // namespace

int main(int argc, char **argv)
{
    // Nothing here reads the data folder; a temporary one still stands in
    // for it, so no run can touch the real home.
    char home[] = "/tmp/vesk-bench-search-XXXXXX";
    if (!::mkdtemp(home))
        return 1;
    ::setenv("VESK_HOME", home, 1);
    struct RemoveHome {
        const char *path;
        ~RemoveHome() { std::filesystem::remove_all(path); }
    } removeHome{home};

    int hits = 10000;
    int runs = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else
            hits = std::max(0, std::atoi(argv[i]));
    }
    std::vector<std::string> files;
    files.reserve(static_cast<std::size_t>(hits));
    for (int i = 0; i < hits; ++i)
        files.push_back("/media/库/Studio" + std::to_string(i / 250) + "/TITLE-" +
                        std::to_string(i) + "/TITLE-" + std::to_string(i) + ".nfo");
    vesk::test::SearchServer server(files);
    vesk::EverythingSearch search(server.base());
    const std::string text = "/media/库 .nfo";

    double best = 1e9;
    double floor = 1e9;
    std::size_t found = 0;
    std::size_t requests = 0;
    for (int run = 0; run < runs; ++run) {
        const std::size_t before = server.targets().size();
        auto start = std::chrono::steady_clock::now();
        found = search.search(text).size();
        best = std::min(best, seconds(start));
        requests = server.targets().size() - before;

        // The same requests, bodies fetched and dropped.
        std::vector<std::string> addresses{search.pageAddress(text, 0, 32, "name", false)};
        for (std::size_t page = 0; page + 1 < requests; ++page)
            addresses.push_back(search.pageAddress(
                text, static_cast<int64_t>(page) * vesk::EverythingSearch::kPageSize,
                vesk::EverythingSearch::kPageSize, "name", false));
        start = std::chrono::steady_clock::now();
        for (const std::string &address : addresses) {
            vesk::HttpRequest request;
            request.address = address;
            (void)vesk::httpRequest(request);
        }
        floor = std::min(floor, seconds(start));
    }
    std::printf("hits %zu of %d, requests %zu (best of %d)\n", found, hits, requests, runs);
    std::printf("EverythingSearch  %.3f s   %.1f ms per request\n", best,
                1000.0 * best / static_cast<double>(std::max<std::size_t>(requests, 1)));
    std::printf("fetch floor       %.3f s   ratio %.2f x\n", floor, best / floor);
    std::printf("goal              under 2 s: %s\n", best < 2.0 ? "met" : "MISSED");
    return found == static_cast<std::size_t>(hits) && best < 2.0 ? 0 : 1;
}
