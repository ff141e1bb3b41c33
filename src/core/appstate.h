#pragma once
// The one program-wide state record. The composition root owns it and hands a
// reference to every part that needs it. Fields a worker thread touches are
// atomic; every other field is read and written on the UI thread only.

#include <QRect>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace vesk
{

// Pages of the main tab, numbered as the rest of the program speaks of them.
enum class MainPage { Covers = 1, Settings = 2, Player = 3, Detail = 4, Statistics = 5 };

enum class Skin { Dark = 1, Light = 2 };

// The embedded player as the window frame and the player page see it.
struct PlayerState {
    bool created = false;
    std::atomic<bool> active{false};
    std::atomic<bool> seeking{false};
    bool fillMode = false;
    int64_t startTick = 0;
    bool alwaysOnTop = false;
    int stateBeforePress = 0;
};

struct AppState {
    // Browsing: current library (without "local_"), folder filter, sort.
    std::string library;
    std::string folderFilter;
    std::string sortField = "state_创建";
    std::string sortDirection = "DESC";
    std::vector<std::string> viewList;
    std::vector<std::string> searchList;
    bool searchMode = false;
    int menuTarget = -1;
    int coverScale = 25;
    int coverRadius = 0;

    // Appearance.
    Skin skin = Skin::Dark;
    uint32_t textColour = 0xFFFFFFFF;
    uint32_t secondaryColour = 0xFF858585;
    int backgroundBlur = 0;

    // Shell.
    MainPage returnPage = MainPage::Covers;
    std::string versionText;

    // Picture directories, first entry always the program's own cache.
    std::vector<std::string> posterDirs;
    std::vector<std::string> fanartDirs;
    std::vector<std::string> previewDirs;
    std::vector<std::string> actorDirs;

    // Refresh: the worker reads and writes these while the UI thread reads them.
    std::atomic<bool> refreshRunning{false};
    std::atomic<bool> pruneMissing{false};
    std::string refreshTarget; // set on the UI thread before the worker starts
    std::atomic<int64_t> refreshStartTick{0};
    std::atomic<int> taskbarProgress{0};

    // Detail page.
    std::vector<std::string> previewList;
    std::vector<std::string> partsList;
    int previewIndex = 0;
    std::atomic<bool> previewLoaderRunning{false};

    // Playback.
    bool externalOnce = false;
    bool fromDetail = false;
    std::string playingPath;
    PlayerState player;

    // Statistics.
    int statisticsType = 0;
    std::vector<std::string> statisticsList;

    // Window frame: maximised by our own toggle, the rectangle to go back to,
    // and whether the side panel stays pinned open.
    bool windowMaximised = false;
    QRect savedRect{0, 0, 0, 0};
    bool panelPinned = true;
    int hotkeyId = 0;
};

} // namespace vesk
