/*
 * Keeps at most one extraction running: start claims m_running by compare-and-swap and runs
 * extractPreviews on m_worker. The worker clears the flag and then calls the finished hook. stop
 * and the destructor raise m_stop, which every options copy points at.
 */
#include "tools/previewcontroller.h"

namespace vesk {

PreviewController::PreviewController(Shell &shell, PreviewOptions options, PreviewHooks hooks)
    : m_shell(shell), m_options(std::move(options)), m_hooks(std::move(hooks))
{
    // The options copy made in start keeps this pointer, so stop reaches the running extraction.
    m_options.stop = &m_stop;
    m_options.progress = m_hooks.progress;
}

PreviewController::~PreviewController()
{
    m_stop = true;
    wait();
}

bool PreviewController::refuseWhileRunning()
{
    if (!m_running.load())
        return false;
    m_shell.popup(kPreviewRefusal, "失败");
    return true;
}

void PreviewController::stop()
{
    if (m_running.load())
        m_stop = true;
}

bool PreviewController::start(const std::string &folder, bool missingOnly)
{
    bool expected = false;
    if (!m_running.compare_exchange_strong(expected, true)) {
        m_shell.popup(kPreviewRefusal, "失败");
        return false;
    }
    // The previous worker has ended (it cleared the flag); collect it.
    if (m_worker.joinable())
        m_worker.join();
    // Cleared only after the flag is claimed, so the new run does not start already stopped.
    m_stop = false;
    PreviewOptions options = m_options;
    options.missingOnly = missingOnly;
    m_worker = std::thread([this, folder, options] {
        extractPreviews(folder, m_shell, options);
        m_running = false;
        if (m_hooks.finished)
            m_hooks.finished();
    });
    return true;
}

void PreviewController::wait()
{
    if (m_worker.joinable())
        m_worker.join();
}

} // namespace vesk
