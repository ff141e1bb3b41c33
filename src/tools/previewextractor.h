#pragma once
// Preview frames: for every video under a folder, 20 single frames spread
// over its length, taken by the outside ffmpeg program and stored scaled in
// the folder "extrafanart" beside the video.

#include "core/shell.h"

#include <atomic>
#include <string>
#include <string_view>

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

// Whole minutes (hours × 60 + minutes) of the first "Duration: " ... ", start"
// in ffmpeg's output; 0 when there is none.
int durationMinutes(std::string_view ffmpegOutput);

// video folder + "extrafanart/" + name without extension + "-" + frame + ".jpg"
std::string previewFramePath(const std::string &video, int frame);

// The ffmpeg to run: 配置/ffmpeg when it is an executable file, else ffmpeg
// on PATH; empty when there is neither.
std::string findFfmpeg();

struct PreviewOptions {
    std::string ffmpeg;           // empty: findFfmpeg() before each video
    std::string workingDirectory; // empty: the data folder
    int workers = 0;              // videos worked on at once; 0: one per core, at most 4
    // Set from another thread to end the extraction after the frames in hand.
    const std::atomic<bool> *stop = nullptr;
};

// Takes one frame at timeText, scales it to kPreviewWidth wide and writes it
// over framePath through a temporary file. False, leaving no new file and any
// earlier frame as it was, when ffmpeg gives no picture (*error 0) or the
// picture could not be written (*error the errno, ENOSPC when ffmpeg itself
// met a full disk).
bool takePreviewFrame(const std::string &ffmpeg, const std::string &workingDirectory,
                      const std::string &video, const std::string &timeText,
                      const std::string &framePath, int *error = nullptr);

struct PreviewOutcome {
    int written = 0;
    // saveFailureText() of the first frame that could not be written; empty
    // when every frame ffmpeg gave was stored.
    std::string failure;
};

// Runs the whole extraction over folder on the calling thread, reporting
// through the window title. A frame that cannot be written ends the title
// texts with "截取预览图失败：" + name and a "失败" popup with the reason; a
// full disk ends the extraction. Returns the number of frame files written.
int extractPreviews(const std::string &folder, Shell &shell, const PreviewOptions &options = {},
                    PreviewOutcome *outcome = nullptr);

} // namespace vesk
