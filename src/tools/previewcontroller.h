#pragma once
// Runs preview extractions for the window: one at a time, on a worker
// thread, reporting through the window title.

#include "core/shell.h"
#include "tools/previewextractor.h"

#include <atomic>
#include <string>
#include <thread>

namespace vesk {

// Two extractions over the same folder would write the same frame files.
inline constexpr const char *kPreviewRefusal = "正在截取预览图,请稍后再试...";

class PreviewController {
public:
    explicit PreviewController(Shell &shell, PreviewOptions options = {});
    // Asks a running extraction to stop after the frames in hand and waits for it.
    ~PreviewController();
    PreviewController(const PreviewController &) = delete;
    PreviewController &operator=(const PreviewController &) = delete;

    [[nodiscard]] bool isRunning() const { return m_running.load(); }
    // Shows the refusal popup and returns true while an extraction runs.
    bool refuseWhileRunning();
    // Starts ExtractPreviews over folder; refused (popup, false) while one runs.
    bool start(const std::string &folder);
    // Waits for the running extraction to end (tests).
    void wait();

private:
    Shell &m_shell;
    PreviewOptions m_options;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stop{false};
    std::thread m_worker;
};

} // namespace vesk
