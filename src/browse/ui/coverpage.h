#pragma once
// Page 1 of the main tab: the header with the library name, the counter and
// the wall actions, the search box, the scale slider and the two walls.
// Creates the controls; the main window and the wall bind to them.

class QToolButton;
class QWidget;

namespace vesk::ui
{

class WallView;

struct CoverPage {
    QToolButton *sideButton = nullptr;    // 超级按钮_侧边选项
    QToolButton *sortButton = nullptr;    // 超级按钮_排序
    QToolButton *refreshButton = nullptr; // 超级按钮_媒体库刷新
    QToolButton *editorButton = nullptr;  // 超级按钮_其他设置
    WallView *libraryWall = nullptr;      // 图标列表框_媒体库
    WallView *searchWall = nullptr;       // 图标列表框_搜索库
};
CoverPage buildCoverPage(QWidget *page);

} // namespace vesk::ui
