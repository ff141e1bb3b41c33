#pragma once
// Runs preview extractions for the window: one at a time, on a worker
// thread, reporting through the window title.

#include "core/shell.h"
#include "tools/previewextractor.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace vesk {

// Two extractions over the same folder would write the same frame files.
inline constexpr const char *kPreviewRefusal = "正在截取预览图,请稍后再试...";

// What the window does beside the title texts; both run on the worker thread.
struct PreviewHooks {
    // Videos done of all found (the taskbar's share).
    std::function<void(int done, int total)> progress;
    // The extraction has ended (finished, failed or stopped).
    std::function<void()> finished;
};

class PreviewController {
public:
    explicit PreviewController(Shell &shell, PreviewOptions options = {}, PreviewHooks hooks = {});
    // Stops a running extraction and waits for it.
    ~PreviewController();
    PreviewController(const PreviewController &) = delete;
    PreviewController &operator=(const PreviewController &) = delete;

    [[nodiscard]] bool isRunning() const { return m_running.load(); }
    // Shows the refusal popup and returns true while an extraction runs.
    bool refuseWhileRunning();
    // Starts ExtractPreviews over folder; refused (popup, false) while one
    // runs. missingOnly leaves alone the videos whose frames are up to date.
    bool start(const std::string &folder, bool missingOnly = false);
    // Ends a running extraction: its ffmpeg processes are killed, no further
    // frame is written. Returns at once; the finished hook follows.
    void stop();
    // Waits for the running extraction to end (tests).
    void wait();

private:
    Shell &m_shell;
    PreviewOptions m_options;
    PreviewHooks m_hooks;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stop{false};
    std::thread m_worker;
};

} // namespace vesk
