// The floor for the import benchmark: reads, decodes, scales and re-encodes
// pictures exactly as the import makes its cache copies, on every core, and
// nothing else (no catalogue, no .nfo, no cache files written). An import
// cannot be faster than this on the same pictures.
//
//   bench_picture_floor [--threads N] [--list FILE] [PICTURE...]
//
// A picture whose file name holds "poster" is sized as a poster (over 400
// wide -> 380), any other as a fanart (over 820 wide -> 800).

#include "scan/titlereader.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{

// The import's cache sizes.
constexpr int kFanartMaxWidth = 820;
constexpr int kFanartTargetWidth = 800;
constexpr int kPosterMaxWidth = 400;
constexpr int kPosterTargetWidth = 380;

bool isPoster(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find("poster") != std::string::npos;
}

[[noreturn]] void usage()
{
    std::fprintf(stderr, "usage: bench_picture_floor [--threads N] [--list FILE] [PICTURE...]\n");
    std::exit(2);
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<std::string> pictures;
    unsigned threads = std::thread::hardware_concurrency();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--threads" && i + 1 < argc) {
            threads = static_cast<unsigned>(std::atoi(argv[++i]));
        } else if (arg == "--list" && i + 1 < argc) {
            std::ifstream list(argv[++i]);
            if (!list) {
                std::fprintf(stderr, "bench_picture_floor: cannot read %s\n", argv[i]);
                return 1;
            }
            for (std::string line; std::getline(list, line);) {
                if (!line.empty())
                    pictures.push_back(line);
            }
        } else if (arg.rfind("--", 0) == 0) {
            usage();
        } else {
            pictures.push_back(arg);
        }
    }
    if (pictures.empty())
        usage();
    if (threads == 0)
        threads = 2;

    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> failed{0};
    std::atomic<unsigned long long> outputBytes{0};

    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) {
        pool.emplace_back([&] {
            unsigned long long bytes = 0;
            for (std::size_t i = next++; i < pictures.size(); i = next++) {
                const std::string &path = pictures[i];
                const bool poster = isPoster(path);
                const std::optional<std::string> input = vesk::readWholeFile(path);
                std::optional<std::string> jpeg;
                if (input)
                    jpeg =
                        vesk::encodeCachePicture(*input, poster ? kPosterMaxWidth : kFanartMaxWidth,
                                                 poster ? kPosterTargetWidth : kFanartTargetWidth);
                if (jpeg)
                    bytes += jpeg->size();
                else
                    ++failed;
            }
            outputBytes += bytes;
        });
    }
    for (std::thread &t : pool)
        t.join();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::printf("%zu pictures (%zu failed) on %u threads: %.3f s, %.1f MB of JPEG out\n",
                pictures.size(), failed.load(), threads, seconds, outputBytes.load() / 1e6);
    return failed.load() == 0 ? 0 : 1;
}
