/*
 * Runs one refresh at a time. start() claims the shared running flag with a compare-exchange,
 * joins any previous worker and launches a thread that runs a RefreshEngine, sending its texts
 * through a rate-limited title sink. The worker posts its outcome back with a queued invokeMethod.
 * finish() then shows the popups and emits finished on the controller's thread, and only after
 * that clears the flag and stops the taskbar animation.
 */
#include "scan/refreshcontroller.h"

#include "platform/taskbarprogress.h"

#include <QMetaObject>

namespace vesk {

namespace {

// Sends title texts to the shell, at most one every 50 ms; the last one of a
// refresh is always sent by the controller.
class TitleProgress : public RefreshHost {
public:
    explicit TitleProgress(Shell &shell) : m_shell(shell) {}
    void progress(const std::string &text) override
    {
        const int64_t now = tickCount();
        // m_sent < 0 lets the first text through. Texts at 0, 30 and 60 ms send those at 0 and 60.
        if (now - m_sent >= 50 || m_sent < 0) {
            m_shell.setTitle(text);
            m_sent = now;
        }
    }

private:
    Shell &m_shell;
    int64_t m_sent = -1;
};

} // namespace

RefreshController::RefreshController(CatalogueDb &db, RefreshState &refreshState, Shell &shell,
                                     TaskbarProgress *taskbar, QObject *parent)
    : QObject(parent), m_db(db), m_refreshState(refreshState), m_shell(shell), m_taskbar(taskbar)
{
    // Registered so RefreshMode and RefreshOutcome can cross queued connections.
    qRegisterMetaType<vesk::RefreshMode>("vesk::RefreshMode");
    qRegisterMetaType<vesk::RefreshOutcome>("vesk::RefreshOutcome");
}

// Joining keeps the worker from outliving the controller it captured as this.
RefreshController::~RefreshController() { wait(); }

bool RefreshController::refuseWhileRunning()
{
    if (!isRunning())
        return false;
    m_shell.popup(kRefreshRefusal, "失败");
    return true;
}

void RefreshController::wait()
{
    if (m_worker.joinable())
        m_worker.join();
}

bool RefreshController::start(RefreshMode mode, RefreshOptions options)
{
    bool expected = false;
    // Only one caller can flip the flag from false to true; every other caller gets the refusal
    // popup.
    if (!m_refreshState.refreshRunning.compare_exchange_strong(expected, true)) {
        m_shell.popup(kRefreshRefusal, "失败");
        return false;
    }
    if (m_worker.joinable())
        m_worker.join(); // the previous worker has already handed over its end
    if (m_taskbar)
        m_taskbar->startRefreshAnimation();
    m_refreshState.refreshStartTick = tickCount();

    m_worker = std::thread([this, mode, options = std::move(options)] {
        TitleProgress progress(m_shell);
        RefreshEngine engine(m_db, cacheFolders());
        const RefreshOutcome outcome = engine.run(mode, options, progress);
        if (!outcome.lastText.empty())
            m_shell.setTitle(outcome.lastText);
        // The outcome is captured by value, so it outlives the worker's stack; finish runs later
        // from the event loop of the controller's thread.
        QMetaObject::invokeMethod(
            this, [this, mode, outcome] { finish(mode, outcome); }, Qt::QueuedConnection);
    });
    return true;
}

void RefreshController::finish(RefreshMode mode, const RefreshOutcome &outcome)
{
    if (outcome.noFolders) {
        m_shell.setTitle("");
        m_shell.popup("媒体库内未添加文件夹", "失败");
    }
    for (const std::string &folder : outcome.unavailableFolders)
        m_shell.popup(unavailableFolderText(folder), "失败");
    if (!outcome.failure.empty())
        m_shell.popup(outcome.failure, "失败");
    emit finished(mode, outcome);
    // Cleared after the emit, so a start() called from a directly connected finished handler is
    // still refused.
    m_refreshState.refreshRunning = false;
    if (m_taskbar)
        m_taskbar->stopRefreshAnimation();
}

} // namespace vesk
