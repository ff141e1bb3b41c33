#pragma once
// Page 5 of the main tab: the statistics wall with its library drop-down and
// the button that opens the side panel. Creates the controls; the statistics
// behaviour binds to them.

class QToolButton;
class QWidget;

namespace vesk::ui
{

class WallView;

struct StatisticsPage {
    QToolButton *sideButton = nullptr; // 超级按钮_文件返回
    WallView *wall = nullptr;          // 图标列表框_文件库
};
StatisticsPage buildStatisticsPage(QWidget *page);

} // namespace vesk::ui
