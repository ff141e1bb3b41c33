#pragma once
// The window side of bulk edits: the menu for a selection of tiles, the
// questions (a name to add, how many titles a removal changes), the batch on
// a worker thread with its progress line and stop, and the undo of the last
// batch. While a batch runs, the catalogue is held as during a refresh: other
// handlers refuse.

#include "bulk/bulkbatch.h"
#include "core/state.h"

#include <QObject>
#include <QPoint>
#include <QString>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

class QWidget;

namespace vesk
{
class CatalogueDb;
class Shell;
} // namespace vesk

namespace vesk::ui
{

class PopupMenuHost;

struct BulkHooks {
    // The keys of the tiles selected now.
    std::function<std::vector<std::string>()> selectedKeys;
    // The rows changed under the wall: updated in place (scroll and selection kept).
    std::function<void(const std::string &library, const std::vector<std::string> &removed,
                       const std::vector<std::string> &reread)>
        follow;
    // The batch's progress line; an empty text when it ended.
    std::function<void(const QString &text)> progress;
    // Whether there is a batch to undo, after every batch and undo.
    std::function<void(bool available)> undoAvailable;
    // Counts that depend on marks, genres or actors (the tree) follow.
    std::function<void()> catalogueChanged;
    // A name asked of the person; false when cancelled. Empty: an input box.
    std::function<bool(const QString &label, QString &text)> askText;
    // The question before a removal or rename; true goes ahead. Empty: the
    // program's confirmation box.
    std::function<bool(const QString &question)> confirm;
    // The titles skipped, one line each. Empty: a message box.
    std::function<void(const QString &title, const QStringList &lines)> showSkipped;
};

class BulkController : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *kMenuName = "批量操作";
    static constexpr const char *kUndo = "撤销上次批量修改";
    // The entries of the selection's menu, in menu order.
    static const std::vector<const char *> &menuEntries();

    BulkController(QWidget &window, BrowseState &browse, AppearanceState &appearance,
                   RefreshState &refreshState, CatalogueDb &db, Shell &shell,
                   PopupMenuHost &menus, BulkHooks hooks, QObject *parent = nullptr);
    ~BulkController() override;

    // The item menu for the whole selection at screenPos.
    void openMenu(const QPoint &screenPos);
    bool dispatchMenu(const QString &menuName, const QString &entryText);
    // One entry of the menu, or an action of the selection bar, as chosen.
    void choose(const QString &entry, const QPoint &screenPos = {});

    // Runs edits over the selected titles in the background.
    bool start(std::vector<BulkEdit> edits);
    void undo();
    void stop() { m_stop.store(true); }
    // Waits for a running batch and hands its end over (tests).
    void wait();
    [[nodiscard]] bool canUndo() const;

private:
    void removeSelected();
    void runInBackground(std::function<BulkOutcome(BulkHost &)> work, bool undo);
    // Hands the end of the batch over, once it is there and only once.
    void deliver();
    void finish(const BulkOutcome &outcome, bool undo);
    bool ask(const QString &label, QString &text);
    bool confirm(const QString &question);

    QWidget &m_window;
    BrowseState &m_browse;
    AppearanceState &m_appearance;
    RefreshState &m_refreshState;
    CatalogueDb &m_db;
    Shell &m_shell;
    PopupMenuHost &m_menus;
    BulkHooks m_hooks;
    std::thread m_worker;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_ended{false};
    BulkOutcome m_outcome;          // written by the worker before m_outcomeReady
    std::atomic<bool> m_outcomeReady{false};
    bool m_undoRun = false;
};

} // namespace vesk::ui

