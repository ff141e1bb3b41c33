#include "tools/previewextractor.h"

#include "core/datafolder.h"
#include "core/filesave.h"
#include "scan/folderwalker.h"
#include "scan/titlereader.h"
#include "platform/commandrunner.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk {

namespace {

std::string twoDigits(int value)
{
    return (value < 10 ? "0" : "") + std::to_string(value);
}

int randomSeconds()
{
    thread_local std::mt19937 generator(
        std::random_device{}() ^
        static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    return std::uniform_int_distribution<int>(10, 59)(generator);
}

// Digits at the start of text; 0 when there are none.
int leadingDigits(std::string_view text)
{
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9' || value > 100000)
            break;
        value = value * 10 + (c - '0');
    }
    return value;
}

enum class Seek {
    // The key frame at or before the time, the only picture decoded.
    KeyFrame,
    // The picture at the time, decoded from the key frame before it.
    Exact,
};

// One picture of video at timeText, scaled by ffmpeg to the preview width,
// as a PPM picture on its standard output: ffmpeg writes no file of its own,
// so a stop or a crash can leave none behind. Empty when ffmpeg gives no
// picture, is stopped or runs out of time.
std::string grabFrame(const std::string &ffmpeg, const std::string &workingDirectory,
                      const std::string &video, const std::string &timeText, Seek seek,
                      std::chrono::milliseconds limit, const std::atomic<bool> *stop)
{
    std::vector<std::string> argv{ffmpeg, "-nostdin", "-hide_banner", "-loglevel", "error"};
    // The seek time before the input: ffmpeg jumps to the key frame before it.
    // Without the decoder told to skip all but key frames, today's ffmpeg then
    // decodes every picture up to the time even with -noaccurate_seek.
    // The key frame lies before the seek time; with the times shifted by it,
    // as by default, its negative time would have it dropped.
    if (seek == Seek::KeyFrame)
        argv.insert(argv.end(),
                    {"-skip_frame", "nokey", "-ss", timeText, "-noaccurate_seek", "-copyts"});
    else
        argv.insert(argv.end(), {"-ss", timeText});
    const std::string width = std::to_string(kPreviewWidth);
    argv.insert(argv.end(),
                {"-i", video, "-map", "0:V:0", "-frames:v", "1", "-vf",
                 "scale=" + width + ":'max(1,trunc(ih*" + width + "/iw))'", "-pix_fmt", "rgb24",
                 "-f", "image2pipe", "-c:v", "ppm", "-"});
    CommandResult run =
        runCommand(argv, workingDirectory, CommandOutput::StdoutOnly, {limit, stop});
    // A failed or cut-off ffmpeg may still have sent a picture, half grey.
    if (run.exitCode != 0)
        return std::string();
    return std::move(run.output);
}

std::optional<std::string> encodePreview(const std::string &ppm)
{
    const QImage image = QImage::fromData(
        QByteArray::fromRawData(ppm.data(), static_cast<qsizetype>(ppm.size())), "PPM");
    if (image.isNull() || image.width() != kPreviewWidth)
        return std::nullopt;
    QByteArray encoded;
    QBuffer output(&encoded);
    output.open(QIODevice::WriteOnly);
    QImageWriter writer(&output, "jpeg");
    writer.setQuality(kPreviewQuality);
    if (!writer.write(image))
        return std::nullopt;
    return encoded.toStdString();
}

bool isRegularFile(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isLater(const timespec &a, const timespec &b)
{
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// What taking the frames of one video came to.
struct VideoFrames {
    int written = 0;
    std::string failure; // the first frame that could not be written
    bool diskFull = false;
};

VideoFrames takeVideoFrames(const std::string &video, const std::string &ffmpeg,
                            const std::string &workingDirectory, const PreviewOptions &options,
                            Shell &shell)
{
    const std::atomic<bool> *stop = options.stop;
    VideoFrames result;
    auto stopped = [stop] { return stop && stop->load(); };
    const CommandResult probe =
        runCommand({ffmpeg, "-nostdin", "-hide_banner", "-i", video}, workingDirectory,
                   CommandOutput::Merged, {kProbeTimeLimit, stop});
    if (stopped())
        return result;
    const std::optional<double> duration = durationSeconds(probe.output);
    const std::string frames = folderOfPath(video) + "extrafanart";
    // A linked frame folder would have the frames written wherever the link
    // leads, outside the folder asked for: it is treated as one that cannot
    // be written.
    struct stat framesStat;
    if (lstat(frames.c_str(), &framesStat) == 0 && S_ISLNK(framesStat.st_mode)) {
        result.failure = saveFailureText(frames, ELOOP);
        return result;
    }
    std::error_code ec;
    std::filesystem::create_directories(frames, ec);
    if (ec) {
        result.failure = saveFailureText(frames, ec.value());
        result.diskFull = isDiskFull(ec.value());
        return result;
    }
    // What a run killed before its renames left here is nobody's now.
    removeStaleTemporaries(frames);
    const std::string name = fileNameOf(video, false);
    const std::chrono::milliseconds exactLimit = exactFrameTimeLimit(duration);
    std::string lastKeyFrame;
    for (int j = 1; j <= kPreviewFrames && !stopped(); ++j) {
        shell.setTitle("正在截取第" + std::to_string(j) + "预览图：" + name);
        const std::string time = previewTimeText(
            duration, j, options.fixedSeconds > 0 ? options.fixedSeconds : randomSeconds());
        std::string picture = grabFrame(ffmpeg, workingDirectory, video, time, Seek::KeyFrame,
                                        kKeyFrameTimeLimit, stop);
        // Key frames further apart than the frames (a short clip, a still
        // picture) would give the same picture twice; the picture at the
        // time itself costs a decode from that key frame, and shows a
        // moment of its own.
        if (!picture.empty() && picture == lastKeyFrame) {
            std::string exact = grabFrame(ffmpeg, workingDirectory, video, time, Seek::Exact,
                                          exactLimit, stop);
            // Without it the repeated key frame is still a picture of the video.
            if (!exact.empty())
                picture = std::move(exact);
        } else {
            lastKeyFrame = picture;
        }
        if (stopped())
            break;
        const std::optional<std::string> preview =
            picture.empty() ? std::nullopt : encodePreview(picture);
        if (!preview)
            continue;
        const std::string frame = previewFramePath(video, j);
        int error = 0;
        // Durable: the frames lie in the user's own folders, beside the videos.
        if (writeFileAtomic(frame, *preview, true, &error)) {
            ++result.written;
            continue;
        }
        // A folder that refused one frame refuses the rest.
        result.failure = saveFailureText(frame, error);
        result.diskFull = isDiskFull(error);
        break;
    }
    return result;
}

} // namespace

std::string frameTimeText(int minutes, int seconds)
{
    const std::string ss = std::to_string(seconds);
    if (minutes == 0)
        return "00:00:" + ss;
    const int hours = minutes / 60;
    const int rest = minutes - hours * 60;
    return twoDigits(hours) + (rest >= 10 ? ":" : ":0") + std::to_string(rest) + ":" + ss;
}

std::string frameTimeText(int minutes)
{
    return frameTimeText(minutes, randomSeconds());
}

namespace {

// The text after the first "Duration: " up to the comma that ends it
// (", start: ..." or, from some containers, ", bitrate: ...") or the end of
// its line.
std::string durationText(std::string_view ffmpegOutput)
{
    constexpr std::string_view label = "Duration: ";
    const std::size_t at = ffmpegOutput.find(label);
    if (at == std::string_view::npos)
        return std::string();
    const std::string_view rest = ffmpegOutput.substr(at + label.size());
    return std::string(rest.substr(0, rest.find_first_of(",\r\n")));
}

} // namespace

int durationMinutes(std::string_view ffmpegOutput)
{
    const std::string duration = durationText(ffmpegOutput);
    // "HH:MM:SS.ss"; the hours are read up to the ":" so that a length of a
    // hundred hours or more still reads right.
    const std::size_t colon = duration.find(':');
    if (colon == std::string::npos)
        return 0;
    const int hours = leadingDigits(duration);
    const int minutes = leadingDigits(std::string_view(duration).substr(colon + 1, 2));
    return hours * 60 + minutes;
}

std::string previewFramePath(const std::string &video, int frame)
{
    return folderOfPath(video) + "extrafanart/" + fileNameOf(video, false) + "-" +
           std::to_string(frame) + ".jpg";
}

std::string findFfmpeg()
{
    const std::string own = dataFolder() + "/ffmpeg";
    if (access(own.c_str(), X_OK) == 0 && fileExists(own))
        return own;
    return findOnPath("ffmpeg");
}

std::optional<double> durationSeconds(std::string_view ffmpegOutput)
{
    const std::string duration = durationText(ffmpegOutput);
    // "HH:MM:SS.ss", the hours as many digits as they take.
    const std::size_t first = duration.find(':');
    const std::size_t second = first == std::string::npos ? first : duration.find(':', first + 1);
    if (second == std::string::npos || first == 0 || second != first + 3)
        return std::nullopt;
    for (std::size_t i = 0; i < duration.size(); ++i) {
        const char c = duration[i];
        if (!(c >= '0' && c <= '9') && i != first && i != second && !(c == '.' && i > second + 1))
            return std::nullopt;
    }
    const double seconds = leadingDigits(duration) * 3600.0 +
                           leadingDigits(std::string_view(duration).substr(first + 1)) * 60.0 +
                           std::strtod(duration.c_str() + second + 1, nullptr);
    if (!(seconds > 0))
        return std::nullopt;
    return seconds;
}

PreviewTimeRule previewTimeRule(std::optional<double> durationSeconds)
{
    return durationSeconds && *durationSeconds < 21 * 60 ? PreviewTimeRule::Spread
                                                         : PreviewTimeRule::Minutes;
}

std::string previewTimeText(std::optional<double> durationSeconds, int frame, int seconds)
{
    if (previewTimeRule(durationSeconds) == PreviewTimeRule::Minutes) {
        const int minutes = durationSeconds ? static_cast<int>(*durationSeconds / 60) : 0;
        return frameTimeText(minutes / 21 * frame, seconds);
    }
    // Seconds to the millisecond, which ffmpeg reads as they stand.
    const long long ms = static_cast<long long>(*durationSeconds * 1000.0 * frame / 21.0);
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%03lld", ms / 1000, ms % 1000);
    return text;
}

std::chrono::milliseconds exactFrameTimeLimit(std::optional<double> durationSeconds)
{
    // Without a known length, as long as a video of the spread rule may be.
    const double seconds = std::min(durationSeconds.value_or(21 * 60.0), 21 * 60.0);
    return std::chrono::duration_cast<std::chrono::milliseconds>(kKeyFrameTimeLimit) +
           std::chrono::milliseconds(static_cast<long long>(seconds * 1000 / 4));
}

bool previewFramesUpToDate(const std::string &video)
{
    struct stat videoStat;
    if (stat(video.c_str(), &videoStat) != 0)
        return false;
    for (int j = 1; j <= kPreviewFrames; ++j) {
        struct stat frameStat;
        if (stat(previewFramePath(video, j).c_str(), &frameStat) != 0 ||
            !S_ISREG(frameStat.st_mode) || !isLater(frameStat.st_mtim, videoStat.st_mtim))
            return false;
    }
    return true;
}

int extractPreviews(const std::string &folder, Shell &shell, const PreviewOptions &options,
                    PreviewOutcome *outcome)
{
    PreviewOutcome result;
    shell.setTitle("正在截取预览图，请耐心等待...");
    std::vector<std::string> videos;
    // A walk of a large tree takes a while; a stop must not wait for it.
    WalkOptions walk;
    walk.stop = options.stop;
    walkFolder(folder, kVideoExtensionText, true, videos, walk);
    result.videos = static_cast<int>(videos.size());
    if (options.stop && options.stop->load()) {
        result.stopped = true;
        shell.setTitle(kPreviewStoppedText);
        if (outcome)
            *outcome = result;
        return 0;
    }
    if (videos.empty()) {
        if (outcome)
            *outcome = result;
        return 0;
    }
    const int total = result.videos;
    if (options.progress)
        options.progress(0, total);

    const std::string workingDirectory =
        options.workingDirectory.empty() ? dataFolder() : options.workingDirectory;
    int workers = options.workers;
    if (workers <= 0)
        workers = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    workers = std::min(workers, total);

    std::atomic<std::size_t> next{0};
    std::atomic<int> written{0}, skipped{0}, done{0};
    // The failures by video, so that they are told in walk order.
    std::vector<std::string> failures(videos.size());
    // A full disk ends the extraction: every further frame would meet it too.
    std::atomic<bool> diskFull{false};
    auto userStop = [&] { return options.stop && options.stop->load(); };
    auto work = [&] {
        for (std::size_t i = next++; i < videos.size() && !userStop() && !diskFull; i = next++) {
            const std::string &video = videos[i];
            const std::string ffmpeg = options.ffmpeg.empty() ? findFfmpeg() : options.ffmpeg;
            // A FIFO, socket or device named like a video is never opened:
            // reading one would wait for a writer that may never come.
            if (ffmpeg.empty() || !isRegularFile(video)) {
            } else if (options.missingOnly && previewFramesUpToDate(video)) {
                ++skipped;
            } else {
                const VideoFrames frames =
                    takeVideoFrames(video, ffmpeg, workingDirectory, options, shell);
                written += frames.written;
                failures[i] = frames.failure;
                if (frames.diskFull)
                    diskFull = true;
            }
            if (userStop())
                break;
            const int count = ++done;
            if (options.progress)
                options.progress(count, total);
        }
    };
    std::vector<std::thread> pool;
    for (int w = 1; w < workers; ++w)
        pool.emplace_back(work);
    work();
    for (std::thread &t : pool)
        t.join();

    for (std::string &failure : failures)
        if (!failure.empty())
            result.failures.push_back(std::move(failure));
    result.written = written.load();
    result.skipped = skipped.load();
    result.stopped = userStop();
    const std::string last = fileNameOf(videos.back(), false);
    if (result.stopped)
        shell.setTitle(kPreviewStoppedText);
    else if (!result.failures.empty())
        shell.setTitle("截取预览图失败：" + last);
    else // the last video's name, and how many videos the run went through
        shell.setTitle("截取预览图完成：" + last + "，共" + std::to_string(done.load()) + "个视频");
    for (const std::string &failure : result.failures)
        shell.popup(failure, "失败");
    if (outcome)
        *outcome = result;
    return result.written;
}

} // namespace vesk
