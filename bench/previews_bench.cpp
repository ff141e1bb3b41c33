// Preview extraction: seconds per video with videos worked on side by side
// against one ffmpeg at a time, measured alternately in the same run.
//
//   bench_previews [--videos N] [--minutes M] [--runs N] [--data DIR]
//
// Makes one M-minute 1080p H.264 clip (25 pictures a second, a key frame
// every 10 seconds, as encoders write by default) once under DIR (default
// $VESK_BENCH_DATA or /tmp/vesk-bench-data) and copies it into N title
// folders of a temporary folder. The data folder is a temporary VESK_HOME.
#include "core/datafolder.h"
#include "platform/commandrunner.h"
#include "tools/previewextractor.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace vesk;
namespace fs = std::filesystem;

namespace {

struct NoShell : Shell {
    void setTitle(const std::string &) override {}
    void popup(const std::string &, const std::string &) override {}
};

std::string argument(int argc, char **argv, const char *name, const std::string &fallback)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == name)
            return argv[i + 1];
    return fallback;
}

} // namespace

int main(int argc, char **argv)
{
    const int videos = std::max(1, std::atoi(argument(argc, argv, "--videos", "4").c_str()));
    const int minutes = std::max(1, std::atoi(argument(argc, argv, "--minutes", "10").c_str()));
    const int runs = std::max(1, std::atoi(argument(argc, argv, "--runs", "2").c_str()));
    const char *dataEnv = std::getenv("VESK_BENCH_DATA");
    const fs::path data = argument(argc, argv, "--data", dataEnv ? dataEnv : "/tmp/vesk-bench-data");

    const std::string ffmpeg = findOnPath("ffmpeg");
    if (ffmpeg.empty()) {
        std::fprintf(stderr, "ffmpeg is missing\n");
        return 1;
    }
    fs::create_directories(data);
    const fs::path clip = data / ("preview-" + std::to_string(minutes) + "min-1080p.mp4");
    if (!fs::exists(clip)) {
        std::fprintf(stderr, "making %s (once)\n", clip.c_str());
        const fs::path part = clip.string() + ".part.mp4";
        const CommandResult made = runCommand(
            {ffmpeg, "-v", "error", "-y", "-f", "lavfi", "-i",
             "testsrc2=size=1920x1080:rate=25:duration=" + std::to_string(minutes * 60), "-c:v",
             "libx264", "-preset", "ultrafast", "-g", "250", "-pix_fmt", "yuv420p", part.string()},
            {}, true);
        if (made.exitCode != 0) {
            std::fprintf(stderr, "%s", made.output.c_str());
            return 1;
        }
        fs::rename(part, clip);
    }

    std::string home = (fs::temp_directory_path() / "vesk-bench-previews-XXXXXX").string();
    if (!mkdtemp(home.data()))
        return 1;
    setenv("VESK_HOME", home.c_str(), 1);
    prepareDataFolder();
    const fs::path media = fs::path(home) / "media";
    for (int v = 0; v < videos; ++v) {
        fs::create_directories(media / ("T" + std::to_string(v)));
        fs::copy_file(clip, media / ("T" + std::to_string(v)) / "video.mp4");
    }

    NoShell shell;
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    std::vector<double> parallel, sequential;
    int frames = 0;
    for (int r = 0; r < runs; ++r) {
        for (int workers : {1, 0}) {
            PreviewOptions options;
            options.workers = workers;
            const auto start = std::chrono::steady_clock::now();
            frames = extractPreviews(media.string(), shell, options);
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            (workers == 1 ? sequential : parallel).push_back(seconds / videos);
            std::fprintf(stderr, "  run %d, %s: %.2f s per video (%d frames)\n", r + 1,
                         workers == 1 ? "one at a time" : "side by side", seconds / videos, frames);
        }
    }
    fs::remove_all(home);
    const double seq = *std::min_element(sequential.begin(), sequential.end());
    const double par = *std::min_element(parallel.begin(), parallel.end());
    std::printf("preview extraction, %d videos of %d minutes 1080p, %d cores, best of %d runs\n",
                videos, minutes, cores, runs);
    std::printf("one ffmpeg at a time:  %.2f s per video\n", seq);
    std::printf("videos side by side:   %.2f s per video  (%.2f x)\n", par, par / seq);
    return frames == videos * kPreviewFrames ? 0 : 1;
}
