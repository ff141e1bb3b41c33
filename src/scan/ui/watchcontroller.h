#pragma once
// The window's side of the folder watcher: the settings page's options
// (选择框_监视媒体库文件夹, on by default, and the check interval of network
// folders), the note on that page, and the walls and the tree following each
// change in place. The watcher's own thread does the work; its reports come
// to the UI thread gathered, so a folder of fifty titles is one update.

#include "core/state.h"
#include "scan/folderwatcher.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QTimer;
class QWidget;

namespace vesk
{
class CatalogueDb;
}

namespace vesk::ui
{

struct WatchControllerHooks {
    // A library's rows changed: the walls and the tree's count follow.
    // Imports are found by the wall's own view query; removed and re-read
    // keys are named.
    std::function<void(const std::string &library, const std::vector<std::string> &removed,
                       const std::vector<std::string> &reread)>
        follow;
    // The same gathered reports for the desktop notification: the keys the
    // watch imported and removed.
    std::function<void(const std::string &library, const std::vector<std::string> &imported,
                       const std::vector<std::string> &removed)>
        reported;
};

class WatchController : public QObject, private WatchHost
{
    Q_OBJECT
public:
    static constexpr const char *kCheckBox = "选择框_监视媒体库文件夹";
    static constexpr const char *kIntervalBox = "下拉框_网络目录检查间隔";
    static constexpr const char *kNoteLabel = "标签_监视说明";
    // How long reports are gathered before the window follows them.
    static constexpr int kGatherMs = 150;

    // window: the main window (controls are found by objectName below it).
    WatchController(QWidget &window, RefreshState &refreshState, CatalogueDb &db,
                    WatchControllerHooks hooks, QObject *parent = nullptr);
    ~WatchController() override;

    // Watches every library with the options of the moment, or stops when
    // the check box is off. The census of the folders runs off the UI thread.
    void restart();
    // Waits for a restart in progress (tests).
    void waitForStart();

    [[nodiscard]] FolderWatcher &watcher() { return *m_watcher; }

private:
    void changed(WatchChange change, const std::string &library, const std::string &key) override;
    void note(const std::string &text) override;
    void flush();
    [[nodiscard]] WatchOptions currentOptions() const;

    RefreshState &m_refreshState;
    CatalogueDb &m_db;
    WatchControllerHooks m_hooks;
    QPointer<QCheckBox> m_box;
    QPointer<QComboBox> m_interval;
    QPointer<QCheckBox> m_skipBox;
    QPointer<QLabel> m_note;
    QTimer *m_gather = nullptr;
    std::unique_ptr<FolderWatcher> m_watcher;
    std::thread m_starter;
    // Reports not yet followed, by library (UI thread).
    struct Gathered {
        std::vector<std::string> removed, reread, imported;
    };
    std::map<std::string, Gathered> m_gathered;
    std::vector<std::string> m_notes;
};

} // namespace vesk::ui
