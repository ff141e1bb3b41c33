/*
 * Turns the bulk-edit menu and undo into background batches and reports each outcome on the UI
 * thread. choose maps a menu entry to edits, and start checks the edits and, for removals, asks
 * for confirmation with a preview. runInBackground then runs runBulk or undoLastBulk on a worker
 * thread through PostingHost. While a batch runs, refreshRunning stays set so other catalogue
 * writers refuse; the worker stores the outcome, queues deliver, and then finishes the cleanup.
 * deliver passes the outcome once to finish, which releases the flag and updates the wall, the
 * undo state and the reports, while removing titles runs at once inside one savepoint.
 */
#include "bulk/ui/bulkcontroller.h"

#include "core/shell.h"
#include "core/threadpriority.h"
#include "library/titlerow.h"
#include "scan/refreshengine.h"
#include "scan/ui/refreshmenu.h"
#include "storage/cataloguedb.h"
#include "widgets/confirmbox.h"
#include "widgets/popupmenu.h"

#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QMetaObject>
#include <QWidget>

namespace vesk::ui
{

namespace
{

// Hands progress to the UI thread a few times a second at most: a batch of
// thousands of titles must not flood the event loop.
class PostingHost : public BulkHost
{
public:
    PostingHost(QObject *receiver, std::function<void(const QString &)> show,
                std::atomic<bool> &stop)
        : m_receiver(receiver), m_show(std::move(show)), m_stop(stop)
    {
    }
    void progress(std::size_t, std::size_t, const std::string &text) override
    {
        // The first call always posts, because m_posted starts far in the past. After that, a call
        // within 100 tickCount units of the last post is dropped. done and total are not used.
        const int64_t now = tickCount();
        if (now - m_posted < 100)
            return;
        m_posted = now;
        // The lambda copies show and the text, because the host and text belong to the worker
        // thread and the call runs later on the receiver's thread.
        QMetaObject::invokeMethod(
            m_receiver, [show = m_show, t = QString::fromStdString(text)] { show(t); },
            Qt::QueuedConnection);
    }
    bool stopRequested() override { return m_stop.load(); }

private:
    QObject *m_receiver;
    std::function<void(const QString &)> m_show;
    std::atomic<bool> &m_stop;
    int64_t m_posted = -1000000;
};

} // namespace

// choose compares entries with these same strings, so a label changed here must also change there.
const std::vector<const char *> &BulkController::menuEntries()
{
    static const std::vector<const char *> entries = {
        "收藏",     "取消收藏", "标为已看", "标为未看", "添加类别", "移除类别",
        "添加演员", "移除演员", "演员改名", "设置系列", "清除系列", "移除视频"};
    return entries;
}

BulkController::BulkController(QWidget &window, BrowseState &browse, AppearanceState &appearance,
                               RefreshState &refreshState, CatalogueDb &db, Shell &shell,
                               PopupMenuHost &menus, BulkHooks hooks, QObject *parent)
    : QObject(parent), m_window(window), m_browse(browse), m_appearance(appearance),
      m_refreshState(refreshState), m_db(db), m_shell(shell), m_menus(menus),
      m_hooks(std::move(hooks))
{
}

BulkController::~BulkController()
{
    // The window is going: the batch stops after the file in hand, and what
    // was written is saved and in the journal.
    m_stop.store(true);
    // Joining also waits for the worker's cleanup.finish(), so the flush and the removal of old
    // files end before the controller goes.
    if (m_worker.joinable())
        m_worker.join();
}

bool BulkController::canUndo() const
{
    return hasBulkUndo();
}

void BulkController::openMenu(const QPoint &screenPos)
{
    // A running batch also holds refreshRunning, so the menu cannot open during one.
    if (refuseWhileRefreshing(m_refreshState, m_shell))
        return;
    std::vector<PopupEntry> entries;
    for (const char *e : menuEntries())
        entries.push_back({QString::fromUtf8(e), {}});
    m_menus.open(QString::fromUtf8(kMenuName), std::move(entries), screenPos,
                 popupMenuStyle(m_appearance.skin, 100));
}

bool BulkController::dispatchMenu(const QString &menuName, const QString &entryText)
{
    if (menuName != QString::fromUtf8(kMenuName))
        return false;
    choose(entryText);
    return true;
}

// When the askText hook is set, it stands in for the dialog. text comes in as the field's starting
// value and goes out trimmed. An empty answer counts as a cancel.
bool BulkController::ask(const QString &label, QString &text)
{
    if (m_hooks.askText)
        return m_hooks.askText(label, text);
    QInputDialog dialog(&m_window);
    dialog.setObjectName(QStringLiteral("输入框_批量修改"));
    dialog.setWindowTitle(QStringLiteral("批量修改"));
    dialog.setLabelText(label);
    dialog.setTextValue(text);
    dialog.setOkButtonText(QStringLiteral("确定"));
    dialog.setCancelButtonText(QStringLiteral("取消"));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    text = dialog.textValue().trimmed();
    return !text.isEmpty();
}

bool BulkController::confirm(const QString &question)
{
    if (m_hooks.confirm)
        return m_hooks.confirm(question);
    // Only a result of 1 counts as yes.
    return askConfirmation(&m_window, QStringLiteral("\r\n  提示"), question,
                           QStringLiteral("取消&&确定")) == 1;
}

void BulkController::choose(const QString &entry, const QPoint &screenPos)
{
    const std::string e = entry.toStdString();
    // Stop is tested before the refresh check because the batch holds refreshRunning itself.
    // Behind that check, stop could never be reached while a batch runs.
    if (e == "停止") {
        stop();
        return;
    }
    if (refuseWhileRefreshing(m_refreshState, m_shell))
        return;
    if (e == kUndo) {
        undo();
        return;
    }
    if (e == "批量修改") {
        openMenu(screenPos);
        return;
    }
    if (e == "移除视频") {
        removeSelected();
        return;
    }
    // Asks for one name and starts a single edit with it. A cancelled or empty answer starts
    // nothing.
    auto name = [&](const char *label, BulkAction action) {
        QString text;
        if (ask(QString::fromUtf8(label), text))
            start({{action, text.toStdString()}});
    };
    if (e == "收藏")
        start({{BulkAction::Favourite}});
    else if (e == "取消收藏")
        start({{BulkAction::Unfavourite}});
    else if (e == "已看" || e == "标为已看")
        start({{BulkAction::Watched}});
    else if (e == "标为未看")
        start({{BulkAction::Unwatched}});
    else if (e == "添加类别")
        name("要添加的类别:", BulkAction::AddGenre);
    else if (e == "移除类别")
        name("要移除的类别:", BulkAction::RemoveGenre);
    else if (e == "添加演员")
        name("要添加的演员:", BulkAction::AddActor);
    else if (e == "移除演员")
        name("要移除的演员:", BulkAction::RemoveActor);
    else if (e == "设置系列")
        name("系列名称:", BulkAction::SetSeries);
    else if (e == "清除系列")
        start({{BulkAction::ClearSeries}});
    else if (e == "演员改名") {
        QString from, to;
        if (ask(QStringLiteral("演员原来的名字:"), from)) {
            // The second box starts out holding the old name.
            to = from;
            if (ask(QStringLiteral("演员新的名字:"), to))
                start({{BulkAction::RenameActor, from.toStdString(), to.toStdString()}});
        }
    }
}

bool BulkController::start(std::vector<BulkEdit> edits)
{
    if (refuseWhileRefreshing(m_refreshState, m_shell))
        return false;
    // Every edit is checked before the selection is read, so one bad name refuses the whole batch
    // and the first refusal is shown.
    for (const BulkEdit &e : edits)
        if (const std::string refusal = bulkEditRefusal(e); !refusal.empty()) {
            m_shell.popup(refusal, "失败");
            return false;
        }
    const std::vector<std::string> keys =
        m_hooks.selectedKeys ? m_hooks.selectedKeys() : std::vector<std::string>{};
    // An empty selection returns false without showing a message.
    if (keys.empty())
        return false;
    const std::string library = m_browse.library;
    // Only edits that may remove something are previewed and confirmed. Additions and mark changes
    // start at once.
    if (removesSomething(edits)) {
        // What a removal takes out is said before anything changes.
        const BulkPreview preview = previewBulk(m_db, library, keys, edits);
        if (preview.titles == 0) {
            m_shell.popup("选中的影片中没有需要修改的", "失败");
            return false;
        }
        QString question = QStringLiteral("%1: 将修改%2部影片的%3个nfo文件")
                               .arg(QString::fromStdString(describeBulkEdits(edits)))
                               .arg(preview.titles)
                               .arg(preview.files);
        if (!preview.skipped.empty())
            question += QStringLiteral(",%1部无法修改将跳过").arg(preview.skipped.size());
        if (!confirm(question + QStringLiteral("。确定继续吗?")))
            return false;
    }
    // library, keys and edits are captured by value because start returns before the worker runs.
    runInBackground(
        [this, library, keys, edits](BulkHost &host) {
            return runBulk(m_db, library, keys, edits, host);
        },
        false);
    return true;
}

void BulkController::undo()
{
    if (refuseWhileRefreshing(m_refreshState, m_shell))
        return;
    // This check is only for the message. undoLastBulk reads the journal again on the worker.
    if (!hasBulkUndo()) {
        m_shell.popup(kBulkNothingToUndo, "失败");
        return;
    }
    runInBackground([this](BulkHost &host) { return undoLastBulk(m_db, host); }, true);
}

void BulkController::runInBackground(std::function<BulkOutcome(BulkHost &)> work, bool undo)
{
    // Held as a refresh holds it: the wall's clicks and the other handlers
    // that write the catalogue refuse until the batch ends.
    m_refreshState.refreshRunning.store(true);
    m_stop.store(false);
    m_ended.store(false);
    // deliver reads m_undoRun on the UI thread once the outcome is ready.
    m_undoRun = undo;
    if (m_hooks.progress)
        m_hooks.progress(QString::fromUtf8(undo ? "正在撤销批量修改..." : "正在批量修改..."));
    // show drops text once m_ended is set, so a progress post still queued when the batch ends
    // cannot replace the cleared progress line.
    auto show = [this](const QString &text) {
        if (!m_ended.load() && m_hooks.progress)
            m_hooks.progress(text);
    };
    m_outcomeReady.store(false);
    // The last batch's thread may still be cleaning up: this one
    // waits for it, the window does not.
    m_worker = std::thread([this, previous = std::move(m_worker), work = std::move(work),
                            show]() mutable {
        // The previous worker is moved into this thread and joined here. Its cleanup flush
        // therefore delays the new batch but not the window.
        if (previous.joinable())
            previous.join();
        // Below the window, and so are the threads the batch starts.
        lowerThreadPriority();
        PostingHost host(this, show, m_stop);
        BulkOutcome outcome = work(host);
        // The window hears of the end first; the cleanup comes after.
        BulkCleanup cleanup = std::move(outcome.cleanup);
        // m_outcome is written before the atomic flag is set. deliver tests the flag first, so it
        // sees the whole outcome.
        m_outcome = std::move(outcome);
        m_outcomeReady.store(true);
        QMetaObject::invokeMethod(this, [this] { deliver(); }, Qt::QueuedConnection);
        // Runs after deliver is queued, so the report can appear while the old files are still
        // being flushed and removed.
        cleanup.finish();
    });
}

// Blocks until the worker ends, then delivers directly, for callers without a running event loop.
// The queued deliver that arrives later finds the flag cleared and does nothing.
void BulkController::wait()
{
    if (m_worker.joinable())
        m_worker.join();
    deliver();
}

void BulkController::deliver()
{
    // The exchange makes the outcome delivered only once, whether wait or the queued call comes
    // first.
    if (!m_outcomeReady.exchange(false))
        return;
    m_ended.store(true);
    finish(m_outcome, m_undoRun);
}

void BulkController::finish(const BulkOutcome &outcome, bool undo)
{
    // Released first so that the hooks below, and anything they start, may write the catalogue
    // again.
    m_refreshState.refreshRunning.store(false);
    if (m_hooks.progress)
        m_hooks.progress(QString());
    if (!outcome.changedKeys.empty() && m_hooks.follow)
        m_hooks.follow(outcome.library, {}, outcome.changedKeys);
    if (!outcome.changedKeys.empty() && m_hooks.catalogueChanged)
        m_hooks.catalogueChanged();
    // Queried again because an undo removes the journal when it is saved, or leaves it when a file
    // could not be put back.
    if (m_hooks.undoAvailable)
        m_hooks.undoAvailable(hasBulkUndo());
    if (!outcome.failure.empty()) {
        m_shell.popup(outcome.failure, "失败");
    } else {
        std::string text = (undo ? "已撤销" : "已修改") + std::to_string(outcome.titles) +
                           "部影片," + std::to_string(outcome.files) + "个nfo文件";
        if (outcome.stopped)
            text += ",已停止";
        if (!outcome.skipped.empty())
            text += ",跳过" + std::to_string(outcome.skipped.size()) + "部";
        // A batch with any skipped title is titled as a failure, even when other titles were
        // changed.
        m_shell.popup(text, outcome.skipped.empty() ? "完成" : "失败");
    }
    if (!outcome.skipped.empty()) {
        QStringList lines;
        for (const BulkSkip &s : outcome.skipped)
            lines << QString::fromStdString(s.key) + QStringLiteral(": ") +
                         QString::fromStdString(s.reason);
        const QString title = QStringLiteral("%1部影片未修改").arg(outcome.skipped.size());
        if (m_hooks.showSkipped) {
            m_hooks.showSkipped(title, lines);
        } else {
            // The box is not modal: open() returns at once, and WA_DeleteOnClose frees the box
            // when it closes.
            auto *box = new QMessageBox(QMessageBox::Information, QStringLiteral("VESK"), title,
                                        QMessageBox::Ok, &m_window);
            box->setObjectName(QStringLiteral("消息框_批量修改跳过"));
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setDetailedText(lines.join(QLatin1Char('\n')));
            box->button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
            box->open();
        }
    }
}

void BulkController::removeSelected()
{
    const std::vector<std::string> keys =
        m_hooks.selectedKeys ? m_hooks.selectedKeys() : std::vector<std::string>{};
    if (keys.empty())
        return;
    // Only catalogue rows are removed, and no journal entry is written, so undo does not bring
    // them back.
    if (!confirm(QStringLiteral("从数据库移除选中的%1部影片,本地文件不做改变。确定继续吗?")
                     .arg(keys.size())))
        return;
    const std::string library = m_browse.library;
    std::vector<std::string> removed;
    std::string error;
    {
        // All removals share one savepoint. The loop stops at the first row that fails, and the
        // savepoint is then left unreleased.
        Savepoint savepoint(m_db, "批量移除");
        for (const std::string &key : keys) {
            if (!removeTitleRow(m_db, library, key, &error))
                break;
            removed.push_back(key);
        }
        // A failed release also becomes the error, so removals are reported only when the whole
        // set was saved.
        if (error.empty() && savepoint.release() != 0)
            error = catalogueWriteFailure(savepoint.errorCode(), savepoint.errorMessage());
    }
    if (!error.empty()) {
        m_shell.popup(error, "失败");
        return;
    }
    // follow gets the removed keys here, where a batch passes its changed keys instead.
    if (m_hooks.follow)
        m_hooks.follow(library, removed, {});
    if (m_hooks.catalogueChanged)
        m_hooks.catalogueChanged();
    m_shell.popup("已移除" + std::to_string(removed.size()) + "部影片", "完成");
}

} // namespace vesk::ui
