#pragma once
// The "重复" page: the titles kept more than once, group by group, each
// title beside the others with the facts that decide which copy to keep,
// and the hashing that finding copies by picture needs.
//
// Finding, the facts and the proof that files are equal are read on a
// worker; the page is rebuilt on the UI thread when they arrive. Keeping a
// copy asks first, naming what will happen.

#include "duplicates/duplicatefinder.h"
#include "duplicates/titlefacts.h"

#include <QPointer>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QThread;
class QVBoxLayout;

namespace vesk
{
class CatalogueDb;
class DuplicateHasher;
} // namespace vesk

namespace vesk::ui
{

struct DuplicatesPageHooks {
    // True while a refresh runs: the page then touches no row.
    std::function<bool()> busy;
    // A popup: message, title ("完成", "失败").
    std::function<void(const QString &message, const QString &title)> popup;
    // Asks before a keep; true: go ahead. Empty: the confirmation box.
    std::function<bool(const QString &question)> confirm;
    // Opens the title folder; plays a video. Empty: the desktop's own.
    std::function<void(const std::string &folder)> openFolder;
    std::function<void(const std::string &file)> play;
    // The hashing's progress for the taskbar: done of total; (0, 0) at the end.
    std::function<void(int done, int total)> taskbar;
    // Rows went: the walls and the tree's counts follow.
    std::function<void()> rowsRemoved;
};

class DuplicatesPage : public QWidget
{
    Q_OBJECT
public:
    DuplicatesPage(QWidget *parent, std::string cataloguePath, CatalogueDb &db,
                   DuplicatesPageHooks hooks);
    ~DuplicatesPage() override;

    // Finds the groups of the chosen kind again (on a worker).
    void reload();
    [[nodiscard]] int groupCount() const { return int(m_report.groups.size()); }
    // The kind chosen in the page's box.
    [[nodiscard]] DuplicateKind kind() const;
    [[nodiscard]] bool isLoading() const { return m_loading; }

    // Keeps the title at index (into the report's titles) of group g: asks,
    // then removes the others as planned. Public for the tests' sake.
    void keepTitle(int group, int title);
    void markNotDuplicate(int group, int title);

signals:
    void groupCountChanged(int groups);
    // A hashing run ended with this many hashes made.
    void hashingFinished(int made, bool stopped);
    // The groups on the page were rebuilt.
    void loaded();

private:
    void buildGroups();
    QWidget *titleCard(int group, int title);
    void startHashing();
    void runOnWorker(std::function<void()> work, std::function<void()> then);

    std::string m_cataloguePath;
    CatalogueDb &m_db;
    DuplicatesPageHooks m_hooks;
    DuplicateReport m_report;
    std::vector<TitleFacts> m_facts;
    bool m_loading = false;

    QComboBox *m_kindBox = nullptr;
    QComboBox *m_distanceBox = nullptr;
    QPushButton *m_findButton = nullptr;
    QPushButton *m_hashButton = nullptr;
    QLabel *m_status = nullptr;
    QProgressBar *m_progress = nullptr;
    QScrollArea *m_scroll = nullptr;
    std::unique_ptr<DuplicateHasher> m_hasher;
    QPointer<QThread> m_worker;
    // Set when the page goes: a proof still reading whole files ends early.
    std::atomic<bool> m_closing{false};
};

} // namespace vesk::ui
