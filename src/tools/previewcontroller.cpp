#include "tools/previewcontroller.h"

namespace vesk {

PreviewController::PreviewController(Shell &shell, PreviewOptions options)
    : m_shell(shell), m_options(std::move(options))
{
    m_options.stop = &m_stop;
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

bool PreviewController::start(const std::string &folder)
{
    bool expected = false;
    if (!m_running.compare_exchange_strong(expected, true)) {
        m_shell.popup(kPreviewRefusal, "失败");
        return false;
    }
    // The previous worker has ended (it cleared the flag); collect it.
    if (m_worker.joinable())
        m_worker.join();
    m_worker = std::thread([this, folder] {
        extractPreviews(folder, m_shell, m_options);
        m_running = false;
    });
    return true;
}

void PreviewController::wait()
{
    if (m_worker.joinable())
        m_worker.join();
}

} // namespace vesk
