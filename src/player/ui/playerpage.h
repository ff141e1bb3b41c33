#pragma once
// Page 3 of the main tab and the two surfaces stacked over it while a video
// plays. These create the controls at their design places; the player's
// behaviour binds to them by name.

class QFrame;
class QWidget;

namespace vesk::ui
{

// The transport bar 图片框EX_控制分组 with its buttons, sliders and labels.
QFrame *buildPlayerPage(QWidget *page);

struct PlayerSurfaces {
    QWidget *video = nullptr;   // 视频窗口: carries the player's picture
    QWidget *overlay = nullptr; // 遮挡窗口: takes input over the video
};
// Both surfaces are children of the main window, hidden until a video plays.
PlayerSurfaces buildPlayerSurfaces(QWidget *window);

} // namespace vesk::ui
