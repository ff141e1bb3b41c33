#pragma once
// Runs refreshes for the window: one at a time, on a worker thread, with the
// progress in the window title and on the taskbar, and the end handed back
// to the UI thread.

#include "core/state.h"
#include "core/shell.h"
#include "scan/refreshengine.h"

#include <QObject>

#include <memory>
#include <mutex>
#include <thread>

namespace vesk {

class TaskbarProgress;

inline constexpr const char *kRefreshRefusal = "当前正在刷新目录,请稍后再试...";

class RefreshController : public QObject {
    Q_OBJECT
public:
    RefreshController(CatalogueDb &db, RefreshState &refreshState, Shell &shell,
                      TaskbarProgress *taskbar = nullptr, QObject *parent = nullptr);
    ~RefreshController() override;

    // True while a refresh runs. Handlers that touch the catalogue ask
    // refuseWhileRunning() first.
    [[nodiscard]] bool isRunning() const { return m_refreshState.refreshRunning.load(); }
    // Shows the refusal popup and returns true while a refresh runs.
    bool refuseWhileRunning();

    // Starts a refresh of options.library. The running flag is set here,
    // before the worker exists, so a second quick request is refused.
    // Returns false (after the refusal popup) when one is running already.
    bool start(RefreshMode mode, RefreshOptions options);

    // Waits for a running worker (tests, shutdown of veskctl-like hosts).
    void wait();

signals:
    // On the UI thread, after the last progress text and before the running
    // flag is cleared: reload the wall and the tree here.
    void finished(vesk::RefreshMode mode, const vesk::RefreshOutcome &outcome);

private:
    void finish(RefreshMode mode, const RefreshOutcome &outcome);

    CatalogueDb &m_db;
    RefreshState &m_refreshState;
    Shell &m_shell;
    TaskbarProgress *m_taskbar;
    std::thread m_worker;
};

} // namespace vesk

Q_DECLARE_METATYPE(vesk::RefreshOutcome)
