#pragma once
// Geometry of the borderless main window, free of widgets so that it can be
// checked without a display: the monitor list, the first placement, the
// maximise toggle, the size-change layout, the player layout and the side
// panel's slide.

#include <QRect>
#include <QSize>

#include <vector>

namespace vesk
{

struct MonitorRecord {
    QRect rect; // the full monitor, not its work area
    bool primary = false;
    bool holdsWindow = false;       // nearest to the main window
    bool atOrigin = false;          // nearest to the point (0, 0)
    bool holdsMostOfWindow = false; // overlapped most by the main window
};

struct MonitorList {
    std::vector<MonitorRecord> monitors;
    int holdingIndex = -1; // the record with holdsWindow, -1 when there is none
    const MonitorRecord *holding() const
    {
        return holdingIndex >= 0 ? &monitors[static_cast<size_t>(holdingIndex)] : nullptr;
    }
};

// screens in the system's order; primaryIndex may be -1.
MonitorList buildMonitorList(const std::vector<QRect> &screens, int primaryIndex,
                             const QRect &window);

// The size limits the frame answers with. The smallest size fits a
// 1366 × 768 screen with a panel, and lies under the first-start size.
inline constexpr QSize kMinWindowSize{960, 640};
inline constexpr QSize kMaxWindowSize{2560, 1440};
inline constexpr int kCaptionHeight = 32;
inline constexpr int kTaskbarAllowance = 40;

// First placement: a window larger than the monitor covers it from its
// origin; otherwise it is centred, leaving 40 pixels for a taskbar.
QRect startPlacement(const QSize &saved, const QRect &monitor);

// A window rectangle brought wholly into area (a monitor without its
// panels): made no larger than the area, then moved in.
QRect fitOnScreen(const QRect &wanted, const QRect &area);

struct MaximiseResult {
    QRect rect;
    bool maximised = false;
    QRect savedRect;
};
// keepTaskbar: "maximise without covering the taskbar" is on and nothing plays.
MaximiseResult maximiseToggle(const QRect &window, const MonitorList &monitors, bool keepTaskbar,
                              const QRect &savedRect);

// True when a double click at window-relative y lies on the caption strip.
inline bool onCaptionStrip(int y)
{
    return y <= kCaptionHeight;
}

struct LayoutInput {
    int width = 0;  // W
    int height = 0; // H
    int panelWidth = 200;
    bool pinned = true;
    QSize grip{12, 12};
    QSize headerLeft{272, 48};
    QSize headerMiddle{664, 48};
    QSize headerRight{160, 48};
    QSize editorPanel{392, 550};
    QSize nfoPanel{744, 432};
    QSize detailBase{968, 584};
    QRect searchBox{856, 8, 144, 32};
    QRect searchButton{113, 4, 24, 24};
};

// Every rectangle is relative to the control's parent.
struct LayoutResult {
    QRect shade;
    bool shadeVisible = false;
    QRect contentTab; // 选择夹_组件
    QRect tree;
    QRect backdropFilter;
    QRect backgroundPicture;
    QRect backgroundShade;
    QRect grip;
    QRect settingsTab;
    QRect headerLeft, headerMiddle, headerRight;
    QRect libraryWall, searchWall, fileWall;
    bool sidePanelPlaced = false;
    QRect sidePanel;
    QRect editorPanel;
    QRect nfoPanel;
    QRect detailBase;
    QRect previewViewer;
    QRect searchBox;
    QRect searchButton; // both 清空按钮 and 搜索按钮
};
LayoutResult layoutWindow(const LayoutInput &in);

struct PlayerLayoutInput {
    int width = 0;
    int height = 0;
    int panelWidth = 200;
    bool pinned = true;
    bool active = false;
    bool fillMode = false;
    QSize mediaInfoPanel{392, 464};
    int volumeSliderWidth = 90;
};

struct PlayerLayoutResult {
    bool placed = false;      // false: nothing plays, only the tab moved
    QRect contentTab;         // valid when the tab moves
    bool shadeVisible = true; // the shade behind the side panel (pinned only when idle)
    QRect overlay;            // relative to the main window
    QRect video;              // relative to the main window
    QRect mediaInfoPanel;     // inside the overlay
    QRect controlGroup;       // inside the player page; on the window in fill mode
    QRect divider, progress, muteButton, volume;
    int fullscreenX = 0, topmostX = 0, infoX = 0, resolutionX = 0;
};
PlayerLayoutResult layoutPlayer(const PlayerLayoutInput &in);

// The side panel slide: 40 steps of 20 ms, quintic ease in and out.
inline constexpr int kSlideSteps = 40;
inline constexpr int kSlideIntervalMs = 20;
double quinticEase(double t);
// Left edge after `step` steps (1..kSlideSteps) of a slide from start to end.
int slideLeftAt(int start, int end, int step);

} // namespace vesk
