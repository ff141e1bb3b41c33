// Page 5 of the main tab: the statistics wall with its library drop-down and
// return button.

#include "tools/ui/statisticspage.h"

#include "widgets/controls.h"
#include "widgets/wallview.h"

namespace vesk::ui
{

StatisticsPage buildStatisticsPage(QWidget *page)
{
    StatisticsPage out;
    out.sideButton = pictureButton(page, "超级按钮_文件返回", QRect(16, 8, 24, 24), IconKind::Menu);
    out.sideButton->setToolTip(u8("侧边栏"));
    comboBox(page, "下拉框_文件下拉框", QRect(48, 2, 200, 32), {});
    out.wall = new WallView(page, "图标列表框_文件库");
    out.wall->setGeometry(24, 72, 160, 136);
    out.wall->setEmptyText(u8("暂无统计"));
    return out;
}

} // namespace vesk::ui
