// Page 1 of the main tab: the header with the library name, the counter and
// the wall actions, the search box, the scale slider and the two walls.

#include "browse/ui/coverpage.h"

#include "widgets/controls.h"
#include "widgets/wallview.h"

namespace vesk::ui
{

CoverPage buildCoverPage(QWidget *page)
{
    CoverPage out;
    auto *left = pictureBox(page, "图片框_页首左", QRect(72, 18, 272, 48), "header");
    out.sideButton = pictureButton(left, "超级按钮_侧边选项", QRect(12, 8, 32, 32), IconKind::Menu);
    auto *name = label(left, "标签_媒体库名", QRect(52, 0, 216, 48), u8("未创建媒体"), "library");
    name->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto *middle = pictureBox(page, "图片框_页首中", QRect(192, 0, 664, 48), "header");
    // the actions sit in the middle of the piece so that the left piece never
    // covers them on the narrowest window
    const int rowWidth = 104 + 5 * 36;
    const int x0 = (664 - rowWidth) / 2;
    auto *count = label(middle, "标签_项目数量", QRect(x0, 8, 96, 32), QString(), "count");
    count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    struct Action {
        const char *name;
        IconKind icon;
        const char *hint;
    };
    const Action actions[] = {
        {"超级按钮_全部播放", IconKind::PlayAll, "全部播放"},
        {"超级按钮_随机播放", IconKind::Shuffle, "随机播放"},
        {"超级按钮_排序", IconKind::Sort, "排序"},
        {"超级按钮_媒体库刷新", IconKind::Refresh, "刷新媒体库"},
        {"超级按钮_其他设置", IconKind::Settings, "媒体库设置"},
    };
    int x = x0 + 104;
    for (const Action &a : actions) {
        // The sort button shows the current order in words beside its icon.
        const bool sort = a.icon == IconKind::Sort;
        const int width = sort ? 132 : 32;
        auto *b = pictureButton(middle, a.name, QRect(x, 8, width, 32), a.icon);
        if (sort)
            out.sortButton = b;
        else if (a.icon == IconKind::Refresh)
            out.refreshButton = b;
        else if (a.icon == IconKind::Settings)
            out.editorButton = b;
        b->setToolTip(u8(a.hint));
        if (sort)
            b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        x += width + 4;
    }

    pictureBox(page, "图片框_页首右", QRect(840, 0, 160, 48), "header");

    auto *search = editBox(page, "编辑框_搜索", QRect(856, 8, 144, 32), u8("搜索"));
    setRole(search, "search");
    search->setToolTip(u8("输入文字：在片名、演员、编码、类别和日期中查找\n"
                          "#lb剧情 yy张三：类别含“剧情”且演员含“张三”（前缀前加 ! 为不含）\n"
                          "*yy张三 yy李四：演员含“张三”或“李四”；其他前缀：pm片名 bm编码 "
                          "rq日期 xl系列 fx发行 zz制作 dy导演\n"
                          "收藏、已看：只列出收藏的或看过的影片"));
    auto *clear = label(search, "清空按钮", QRect(113, 4, 24, 24), QString());
    clear->setCursor(Qt::PointingHandCursor);
    clear->setAlignment(Qt::AlignCenter);
    clear->hide();
    auto *find = label(search, "搜索按钮", QRect(113, 4, 24, 24), QString());
    find->setCursor(Qt::PointingHandCursor);
    find->setAlignment(Qt::AlignCenter);

    auto *scale = slider(page, "封面比例滑块条", QRect(144, 32, 688, 40), 20, 100);
    scale->setValue(50);
    scale->setToolTip(u8("封面大小"));

    out.libraryWall = new WallView(page, "图标列表框_媒体库");
    out.libraryWall->setGeometry(144, 56, 144, 144);
    out.libraryWall->setEmptyText(u8("媒体库还是空的 · 在侧边栏新建媒体库并添加目录"));
    out.searchWall = new WallView(page, "图标列表框_搜索库");
    out.searchWall->setGeometry(224, 64, 144, 144);
    out.searchWall->setEmptyText(u8("没有找到匹配的项目"));
    out.searchWall->hide();

    return out;
}

} // namespace vesk::ui
