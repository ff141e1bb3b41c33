// Page 5 of the main tab: the statistics wall with its library drop-down and
// return button.

#include "app/ui/controls.h"
#include "app/ui/mainwindow.h"
#include "app/ui/sidepanel.h"
#include "app/ui/wallview.h"

namespace vesk::ui
{

void MainWindow::buildStatisticsPage(QWidget *page)
{
    auto *back = pictureButton(page, "超级按钮_文件返回", QRect(16, 8, 24, 24), IconKind::Menu);
    back->setToolTip(u8("侧边栏"));
    comboBox(page, "下拉框_文件下拉框", QRect(48, 2, 200, 32), {});
    m_fileWall = new WallView(page, "图标列表框_文件库");
    m_fileWall->setGeometry(24, 72, 160, 136);
    m_fileWall->setEmptyText(u8("暂无统计"));

    connect(back, &QToolButton::clicked, this, [this] {
        if (refusedWhileRefreshing())
            return;
        if (m_hooks.rebuildTree)
            m_hooks.rebuildTree();
        m_sidePanel->slide(!m_sidePanel->isOpen());
    });
}

} // namespace vesk::ui
