#include "tools/previewextractor.h"

#include "core/datafolder.h"
#include "core/filesave.h"
#include "scan/folderwalker.h"
#include "scan/titlereader.h"
#include "platform/commandrunner.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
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

// ffmpeg's frame before it is scaled: a temporary of ours (see
// isSaveTemporary), with ".jpg" so that ffmpeg writes a JPEG picture.
const std::string kFramePrefix = std::string(kSaveTemporaryPrefix) + "frame-";
constexpr std::string_view kFrameSuffix = ".jpg";

// A temporary name in the frame's folder, unique across threads and processes.
std::string temporaryFramePath(const std::string &framePath)
{
    static std::atomic<unsigned> counter{0};
    return folderOfPath(framePath) + kFramePrefix + std::to_string(getpid()) + "-" +
           std::to_string(counter++) + std::string(kFrameSuffix);
}

std::optional<std::string> scaledPreview(const std::string &bytes)
{
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer input(&data);
    input.open(QIODevice::ReadOnly);
    QImageReader reader(&input);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() <= 0 || size.height() <= 0)
        return std::nullopt;
    const int height = static_cast<int>(static_cast<long long>(size.height()) * kPreviewWidth /
                                        size.width());
    if (height <= 0)
        return std::nullopt;
    reader.setScaledSize(QSize(kPreviewWidth, height));
    const QImage image = reader.read();
    if (image.isNull())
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

// ffmpeg says why it could not write its picture only in its output; the
// messages are the C library's, which it never translates.
int ffmpegWriteError(std::string_view output)
{
    if (output.find("No space left on device") != std::string_view::npos)
        return ENOSPC;
    if (output.find("Disk quota exceeded") != std::string_view::npos)
        return EDQUOT;
    return 0;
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

int durationMinutes(std::string_view ffmpegOutput)
{
    const std::string duration = textBetween(ffmpegOutput, "Duration: ", ", start");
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

bool takePreviewFrame(const std::string &ffmpeg, const std::string &workingDirectory,
                      const std::string &video, const std::string &timeText,
                      const std::string &framePath, int *error)
{
    if (error)
        *error = 0;
    const std::string temporary = temporaryFramePath(framePath);
    // The seek time before the input: ffmpeg jumps to the nearest key frame
    // instead of decoding everything before it.
    const CommandResult run =
        runCommand({ffmpeg, "-ss", timeText, "-i", video, "-f", "image2", "-y", "-vframes", "1",
                    temporary},
                   workingDirectory, true);
    const std::optional<std::string> bytes = readWholeFile(temporary);
    unlink(temporary.c_str());
    // A failed ffmpeg may leave a cut picture that still decodes, half grey.
    if (run.exitCode != 0) {
        if (error)
            *error = ffmpegWriteError(run.output);
        return false;
    }
    if (!bytes || bytes->empty())
        return false;
    const std::optional<std::string> preview = scaledPreview(*bytes);
    // Durable: the frames lie in the user's own folders, beside the videos.
    return preview && writeFileAtomic(framePath, *preview, true, error);
}

int extractPreviews(const std::string &folder, Shell &shell, const PreviewOptions &options,
                    PreviewOutcome *outcome)
{
    shell.setTitle("正在截取预览图，请耐心等待...");
    std::vector<std::string> videos;
    walkFolder(folder, kVideoExtensionText, true, videos);
    if (videos.empty())
        return 0;

    const std::string workingDirectory =
        options.workingDirectory.empty() ? dataFolder() : options.workingDirectory;
    int workers = options.workers;
    if (workers <= 0)
        workers = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 4);
    workers = std::min<int>(workers, static_cast<int>(videos.size()));

    std::atomic<std::size_t> next{0};
    std::atomic<int> written{0};
    // The first frame the disk refused; a full disk ends the extraction, as
    // every further frame would meet it too.
    std::mutex failureMutex;
    std::string failure;
    std::atomic<bool> diskFull{false};
    auto stopped = [&] { return (options.stop && options.stop->load()) || diskFull.load(); };
    auto work = [&] {
        for (std::size_t i = next++; i < videos.size() && !stopped(); i = next++) {
            const std::string &video = videos[i];
            const std::string ffmpeg = options.ffmpeg.empty() ? findFfmpeg() : options.ffmpeg;
            if (ffmpeg.empty())
                continue;
            const CommandResult probe = runCommand({ffmpeg, "-i", video}, workingDirectory, true);
            const int step = durationMinutes(probe.output) / 21;
            std::error_code ec;
            const std::string frames = folderOfPath(video) + "extrafanart";
            std::filesystem::create_directories(frames, ec);
            // What a run killed before its renames left here is nobody's now:
            // ffmpeg's frames and our scaled ones.
            removeStaleTemporaries(frames, kFramePrefix, kFrameSuffix);
            removeStaleTemporaries(frames);
            const std::string name = fileNameOf(video, false);
            for (int j = 1; j <= kPreviewFrames && !stopped(); ++j) {
                shell.setTitle("正在截取第" + std::to_string(j) + "预览图：" + name);
                const std::string frame = previewFramePath(video, j);
                int error = 0;
                if (takePreviewFrame(ffmpeg, workingDirectory, video, frameTimeText(step * j),
                                     frame, &error)) {
                    ++written;
                } else if (error) {
                    std::lock_guard lock(failureMutex);
                    if (failure.empty())
                        failure = saveFailureText(frame, error);
                    if (isDiskFull(error))
                        diskFull = true;
                }
            }
        }
    };
    std::vector<std::thread> pool;
    for (int w = 1; w < workers; ++w)
        pool.emplace_back(work);
    work();
    for (std::thread &t : pool)
        t.join();

    if (!failure.empty()) {
        shell.setTitle("截取预览图失败：" + fileNameOf(videos.back(), false));
        shell.popup(failure, "失败");
    } else if (!stopped()) {
        shell.setTitle("截取预览图完成：" + fileNameOf(videos.back(), false));
    }
    if (outcome) {
        outcome->written = written.load();
        outcome->failure = failure;
    }
    return written.load();
}

} // namespace vesk
