#pragma once
// The program's state, one small record per concern. The composition root
// owns one of each and hands a part only the records it reads or writes.
// Each record says which thread writes it; atomic fields are the ones a
// worker touches.

#include <QRect>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace vesk
{

// Pages of the main tab, numbered as the rest of the program speaks of them.
enum class MainPage { Covers = 1, Settings = 2, Player = 3, Detail = 4, Statistics = 5, Duplicates = 6 };

enum class Skin { Dark = 1, Light = 2 };

// The current library and how its wall is shown. Written on the UI thread.
struct BrowseState {
    std::string library; // without "local_"
    std::string folderFilter;
    std::string sortField = "state_创建";
    std::string sortDirection = "DESC";
    std::vector<std::string> viewList;
    std::vector<std::string> searchList;
    bool searchMode = false;
    int menuTarget = -1;
    int coverScale = 25;
    int coverRadius = 0;
};

// Skin colours and the background blur. Written on the UI thread.
struct AppearanceState {
    Skin skin = Skin::Dark;
    uint32_t textColour = 0xFFFFFFFF;
    uint32_t secondaryColour = 0xFF858585;
    int backgroundBlur = 0;
};

// Picture directories, first entry always the program's own cache. Written
// on the UI thread (start-up and the settings page).
struct PictureDirState {
    std::vector<std::string> posterDirs;
    std::vector<std::string> fanartDirs;
    std::vector<std::string> previewDirs;
    std::vector<std::string> actorDirs;
};

// A folder refresh. The refresh worker writes the atomics; refreshTarget is
// set on the UI thread before the worker starts.
struct RefreshState {
    std::atomic<bool> refreshRunning{false};
    std::atomic<bool> pruneMissing{false};
    std::string refreshTarget;
    std::atomic<int64_t> refreshStartTick{0};
    std::atomic<int> taskbarProgress{0};
};

// The detail page. The preview-strip loader writes previewLoaderRunning;
// everything else is written on the UI thread.
struct DetailState {
    std::vector<std::string> previewList;
    std::vector<std::string> partsList;
    int previewIndex = 0;
    std::atomic<bool> previewLoaderRunning{false};
};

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

// What plays and how. Written on the UI thread (player events arrive there).
struct PlaybackState {
    bool externalOnce = false;
    bool fromDetail = false;
    std::string playingPath;
    PlayerState player;
};

// The statistics page. Written on the UI thread.
struct StatisticsState {
    int statisticsType = 0;
    std::vector<std::string> statisticsList;
};

// The main window frame and the shell around it. Written on the UI thread.
struct WindowState {
    MainPage returnPage = MainPage::Covers;
    std::string versionText;
    // maximised by our own toggle, the rectangle to go back to, and whether
    // the side panel stays pinned open
    bool windowMaximised = false;
    QRect savedRect{0, 0, 0, 0};
    bool panelPinned = true;
    int hotkeyId = 0;
};

} // namespace vesk
