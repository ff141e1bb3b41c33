#pragma once
// Preview frames: for every video under a folder, 20 single frames spread
// over its length, taken by the outside ffmpeg program and stored scaled in
// the folder "extrafanart" beside the video.

#include "core/shell.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

inline constexpr int kPreviewFrames = 20;
inline constexpr int kPreviewWidth = 768;
inline constexpr int kPreviewQuality = 75;

// The seek time of a frame at `minutes` with the given seconds: "00:00:ss"
// for 0 minutes, else hours (two digits at least), ":", minutes (two digits),
// ":", seconds.
std::string frameTimeText(int minutes, int seconds);
// The same with random seconds from 10 to 59.
std::string frameTimeText(int minutes);

// Whole minutes (hours × 60 + minutes) of the first "Duration: " in ffmpeg's
// output, read up to the comma after it (", start" or ", bitrate"); 0 when
// there is none.
int durationMinutes(std::string_view ffmpegOutput);
// The same duration in seconds, fraction included; none when ffmpeg gives
// none ("N/A", no such line) or a length of zero.
std::optional<double> durationSeconds(std::string_view ffmpegOutput);

// Where the frames of a video lie in it.
enum class PreviewTimeRule {
    // 21 minutes or more, or no known length: frame j at step × j minutes
    // plus random seconds, step = whole minutes / 21 (0 for no known length).
    Minutes,
    // Shorter: frame j at j / 21 of the length, so that the 20 frames cover it all.
    Spread,
};
PreviewTimeRule previewTimeRule(std::optional<double> durationSeconds);
// The seek time text of frame j (1 to 20); seconds are the random seconds of
// the minutes rule.
std::string previewTimeText(std::optional<double> durationSeconds, int frame, int seconds);

// video folder + "extrafanart/" + name without extension + "-" + frame + ".jpg"
std::string previewFramePath(const std::string &video, int frame);

// True when all 20 frame files of video exist and each was written after the
// video was last changed: a run for the missing frames leaves it alone.
bool previewFramesUpToDate(const std::string &video);

// The ffmpeg to run: 配置/ffmpeg when it is an executable file, else ffmpeg
// on PATH; empty when there is neither.
std::string findFfmpeg();

// Time limits of one ffmpeg run, in proportion to its work: reading the
// header, decoding one key frame, and decoding up to a time (at most the
// whole of a video shorter than 21 minutes, at 4 × its speed at least).
inline constexpr std::chrono::seconds kProbeTimeLimit{30};
inline constexpr std::chrono::seconds kKeyFrameTimeLimit{30};
std::chrono::milliseconds exactFrameTimeLimit(std::optional<double> durationSeconds);

struct PreviewOptions {
    std::string ffmpeg;           // empty: findFfmpeg() before each video
    std::string workingDirectory; // empty: the data folder
    int workers = 0;              // videos worked on at once; 0: one per core
    // 10 to 59: the seconds of the minutes rule instead of random ones
    // (benchmarks that time the same frames twice); 0: random.
    int fixedSeconds = 0;
    // Leave alone the videos whose frames are up to date (previewFramesUpToDate).
    bool missingOnly = false;
    // Set from another thread (or a signal handler) to end the extraction:
    // the running ffmpeg processes are killed and no further frame is written.
    const std::atomic<bool> *stop = nullptr;
    // Videos done (taken, skipped or failed) of all found; called from the
    // worker threads, first with 0 once the videos are known.
    std::function<void(int done, int total)> progress;
};

struct PreviewOutcome {
    int written = 0;
    int videos = 0;  // found under the folder
    int skipped = 0; // left alone as up to date
    bool stopped = false;
    // One line per video with a frame that could not be written:
    // saveFailureText() of its first such frame. Empty when every frame ffmpeg
    // gave was stored.
    std::vector<std::string> failures;
};

// Runs the whole extraction over folder on the calling thread, with videos
// worked on side by side, reporting through the window title. Each frame is
// the key frame at or before its time (one decode); where that is the same
// picture as the frame before (key frames further apart than the frames), the
// picture at the time itself. Only regular files are read. A frame that
// cannot be written ends the video it belongs to; at the end the title text is
// "截取预览图失败：" + name and one "失败" popup per such video follows; a full
// disk ends the extraction. Returns the number of frame files written.
int extractPreviews(const std::string &folder, Shell &shell, const PreviewOptions &options = {},
                    PreviewOutcome *outcome = nullptr);

// The title text of an extraction that was stopped.
inline constexpr const char *kPreviewStoppedText = "已停止截取预览图";

} // namespace vesk
