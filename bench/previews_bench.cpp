// Preview extraction against its floor: ffmpeg alone taking the same 20 key
// frames, one run each, one after another, each scaled to 768 wide and
// written as JPEG. Then videos of a folder one at a time against side by side.
//
//   bench_previews [--minutes 10,100] [--runs N] [--data DIR]
//
// The clips are 1080p H.264 with film grain and B-frames at about 8 Mbit/s,
// 25 pictures a second, a key frame every 10 seconds, made once under DIR
// (default $VESK_BENCH_DATA or /tmp/vesk-bench-data). Clips longer than 10
// minutes are the 10-minute one repeated by stream copy: the same pictures
// and index density at the full length, without an hour of encoding. The
// data folder is a temporary VESK_HOME; title folders link to the clips.
#include "core/datafolder.h"
#include "platform/commandrunner.h"
#include "tools/previewextractor.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <sys/resource.h>
#include <vector>

using namespace vesk;
namespace fs = std::filesystem;

namespace {

struct NoShell : Shell {
    void setTitle(const std::string &) override {}
    void popup(const std::string &, const std::string &) override {}
};

constexpr int kSeconds = 35; // the seconds of the minutes rule, the same in both

std::string argument(int argc, char **argv, const char *name, const std::string &fallback)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == name)
            return argv[i + 1];
    return fallback;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool run(const std::vector<std::string> &argv)
{
    const CommandResult made = runCommand(argv, {}, true);
    if (made.exitCode != 0)
        std::fprintf(stderr, "%s", made.output.c_str());
    return made.exitCode == 0;
}

// The 10-minute clip, encoded; longer ones by repeating it.
fs::path clipOf(const std::string &ffmpeg, const fs::path &data, int minutes)
{
    const fs::path clip = data / ("grain-" + std::to_string(minutes) + "min-1080p.mp4");
    if (fs::exists(clip))
        return clip;
    const fs::path part = clip.string() + ".part.mp4";
    const auto start = std::chrono::steady_clock::now();
    std::fprintf(stderr, "making %s (once)\n", clip.c_str());
    if (minutes <= 10) {
        if (!run({ffmpeg, "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                  "testsrc2=size=1920x1080:rate=25:duration=" + std::to_string(minutes * 60),
                  "-vf", "noise=alls=14:allf=t", "-c:v", "libx264", "-preset", "superfast",
                  "-bf", "3", "-g", "250", "-keyint_min", "250", "-sc_threshold", "0", "-b:v",
                  "8M", "-maxrate", "8M", "-bufsize", "16M", "-pix_fmt", "yuv420p",
                  part.string()}))
            return {};
    } else {
        const fs::path ten = clipOf(ffmpeg, data, 10);
        if (ten.empty())
            return {};
        const fs::path list = data / "concat.txt";
        std::ofstream out(list);
        for (int i = 0; i < (minutes + 9) / 10; ++i)
            out << "file '" << ten.string() << "'\n";
        out.close();
        if (!run({ffmpeg, "-nostdin", "-v", "error", "-y", "-f", "concat", "-safe", "0", "-i",
                  list.string(), "-t", std::to_string(minutes * 60), "-c", "copy",
                  part.string()}))
            return {};
    }
    fs::rename(part, clip);
    std::fprintf(stderr, "  made in %.0f s\n", secondsSince(start));
    return clip;
}

double durationOf(const std::string &ffmpeg, const fs::path &clip)
{
    return durationSeconds(runCommand({ffmpeg, "-i", clip.string()}, {}, true).output).value_or(0);
}

// ffmpeg alone: the same 20 key frames, one run each, one after another.
double floorSeconds(const std::string &ffmpeg, const fs::path &clip, double duration,
                    const fs::path &out)
{
    const auto start = std::chrono::steady_clock::now();
    for (int j = 1; j <= kPreviewFrames; ++j) {
        const std::string time = previewTimeText(duration, j, kSeconds);
        run({ffmpeg, "-nostdin", "-v", "error", "-y", "-skip_frame", "nokey", "-ss", time,
             "-noaccurate_seek", "-copyts", "-i", clip.string(), "-frames:v", "1", "-vf", "scale=768:-2",
             (out / ("floor-" + std::to_string(j) + ".jpg")).string()});
    }
    return secondsSince(start);
}

// CPU seconds of this process (all threads) and of its waited-for children.
double cpuSeconds()
{
    double total = 0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        getrusage(who, &usage);
        total += usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                 (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    return total;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    const int runs = std::max(1, std::atoi(argument(argc, argv, "--runs", "3").c_str()));
    const char *dataEnv = std::getenv("VESK_BENCH_DATA");
    const fs::path data = argument(argc, argv, "--data", dataEnv ? dataEnv : "/tmp/vesk-bench-data");
    std::vector<int> lengths;
    std::istringstream list(argument(argc, argv, "--minutes", "10,100"));
    for (std::string item; std::getline(list, item, ',');)
        lengths.push_back(std::max(1, std::atoi(item.c_str())));

    const std::string ffmpeg = findOnPath("ffmpeg");
    if (ffmpeg.empty()) {
        std::fprintf(stderr, "ffmpeg is missing\n");
        return 1;
    }
    fs::create_directories(data);
    std::string home = (fs::temp_directory_path() / "vesk-bench-previews-XXXXXX").string();
    if (!mkdtemp(home.data()))
        return 1;
    setenv("VESK_HOME", home.c_str(), 1);
    prepareDataFolder();
    NoShell shell;
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    bool complete = true;

    std::printf("preview extraction against ffmpeg alone, 1080p H.264 with grain and B-frames, "
                "%d cores, %d runs each, alternating\n",
                cores, runs);
    std::printf("%-10s      %8s %11s %11s       %8s %7s %7s\n", "clip", "floor", "extraction",
                "ratio", "floor", "ours", "ratio");
    for (const int minutes : lengths) {
        const fs::path clip = clipOf(ffmpeg, data, minutes);
        if (clip.empty())
            return 1;
        const double duration = durationOf(ffmpeg, clip);
        const fs::path media = fs::path(home) / ("media-" + std::to_string(minutes));
        fs::create_directories(media / "T");
        fs::create_symlink(clip, media / "T" / "video.mp4");
        std::vector<double> floors, ours, floorCpu, ourCpu;
        int frames = 0;
        for (int r = 0; r < runs; ++r) {
            double cpu = cpuSeconds();
            floors.push_back(floorSeconds(ffmpeg, clip, duration, home));
            floorCpu.push_back(cpuSeconds() - cpu);
            PreviewOptions options;
            options.fixedSeconds = kSeconds;
            cpu = cpuSeconds();
            const auto start = std::chrono::steady_clock::now();
            frames = extractPreviews(media.string(), shell, options);
            ours.push_back(secondsSince(start));
            ourCpu.push_back(cpuSeconds() - cpu);
            std::fprintf(stderr,
                         "  %d min, run %d: floor %.2f s (CPU %.2f s), extraction %.2f s (CPU "
                         "%.2f s)\n",
                         minutes, r + 1, floors.back(), floorCpu.back(), ours.back(),
                         ourCpu.back());
        }
        complete = complete && frames == kPreviewFrames;
        const double f = median(floors), o = median(ours);
        const double fc = median(floorCpu), oc = median(ourCpu);
        std::printf("%-10s wall %7.2fs %10.2fs %10.2fx   CPU %7.2fs %7.2fs %6.2fx  %d frames\n",
                    (std::to_string(minutes) + " min").c_str(), f, o, o / f, fc, oc, oc / fc,
                    frames);
    }

    // Two videos of the first length: one at a time, then side by side.
    const fs::path clip = clipOf(ffmpeg, data, lengths.front());
    const fs::path media = fs::path(home) / "media-pair";
    for (const char *title : {"A", "B"}) {
        fs::create_directories(media / title);
        fs::create_symlink(clip, media / title / "video.mp4");
    }
    std::vector<double> single, side;
    for (int r = 0; r < runs; ++r) {
        for (const int workers : {1, 0}) {
            PreviewOptions options;
            options.workers = workers;
            options.fixedSeconds = kSeconds;
            const auto start = std::chrono::steady_clock::now();
            complete = extractPreviews(media.string(), shell, options) == 2 * kPreviewFrames &&
                       complete;
            (workers == 1 ? single : side).push_back(secondsSince(start) / 2);
        }
    }
    std::printf("two %d-minute videos: %.2f s per video one at a time, %.2f s side by side "
                "(%.2fx)\n",
                lengths.front(), median(single), median(side), median(side) / median(single));
    fs::remove_all(home);
    return complete ? 0 : 1;
}
