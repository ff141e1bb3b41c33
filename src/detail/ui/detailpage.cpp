// Page 4 of the main tab: the detail page of one title with its poster, text
// panel, tags and preview strip, the preview viewer, and the NFO editor panel.

#include "detail/ui/detailpage.h"

#include "widgets/controls.h"

#include <QListWidget>
#include <QPlainTextEdit>

namespace vesk::ui
{

namespace
{

// Builds a borderless tag list. Items run left to right and wrap onto new rows, re-laid out on
// each resize. There is no selection and no horizontal scroll bar, so a long tag set grows
// downward. Items stay in place, and the list carries the role "tags".
QListWidget *tagList(QWidget *parent, const char *name, const QRect &design)
{
    auto *list = makeControl<QListWidget>(parent, name, design);
    list->setViewMode(QListView::ListMode);
    list->setFlow(QListView::LeftToRight);
    list->setWrapping(true);
    list->setResizeMode(QListView::Adjust);
    list->setMovement(QListView::Static);
    list->setSpacing(3);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setCursor(Qt::PointingHandCursor);
    list->setFrameShape(QFrame::NoFrame);
    setRole(list, "tags");
    return list;
}

} // namespace

// Creates the controls under their object names, which the controller and NfoEditorPanel look up
// with findChild. A renamed control is therefore never found. Each rect is relative to its parent:
// strip, poster and panel sit in the base frame, while buttons, labels, tags and parts sit in the
// panel. The viewer and the NFO panel are children of the page itself.
void buildDetailPage(QWidget *page)
{
    auto *base = pictureBox(page, "图片框_详情底图", QRect(16, 24, 968, 584), "plain");
    // The strip lies under the poster and panel (y 432, below 8 + 392 = 400). It is one unwrapped
    // row and starts hidden.
    auto *strip = makeControl<QListWidget>(base, "超级列表框EX_预览", QRect(0, 432, 888, 144));
    strip->setViewMode(QListView::ListMode);
    strip->setFlow(QListView::LeftToRight);
    strip->setWrapping(false);
    strip->setMovement(QListView::Static);
    strip->setSpacing(0);
    // Per-pixel scrolling lets the wheel handler move the bar by raw wheel deltas.
    strip->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setFrameShape(QFrame::NoFrame);
    strip->setSelectionMode(QAbstractItemView::SingleSelection);
    strip->hide();

    // the poster draws its own rounded corners and shadow
    auto *poster = label(base, "图片框_背景1", QRect(8, 8, 264, 392), QString(), "posterBox");
    poster->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    poster->setScaledContents(false);

    auto *panel = pictureBox(base, "图片框_详情背景", QRect(280, 8, 648, 392), "detailPanel");
    struct Tool {
        const char *name;
        int x;
        IconKind icon;
        const char *role;
    };
    // Buttons sit 40 pixels apart from x 16 (16, 56, …, 216), all at y 40 and 24 pixels square.
    const Tool tools[] = {
        {"超级按钮_详情删除", 16, IconKind::Delete, "detailAction"},
        {"超级按钮_浏览目录", 56, IconKind::Folder, "detailAction"},
        {"超级按钮_详情修改", 96, IconKind::Edit, "detailAction"},
        {"超级按钮_详情播放", 136, IconKind::Play, "detailPlay"},
        {"超级按钮_详情返回", 176, IconKind::Back, "detailAction"},
        {"超级按钮_刷新信息", 216, IconKind::Refresh, "detailAction"},
    };
    for (const Tool &t : tools) {
        // Buttons are created in the panel and found later by name, so nothing is kept from this
        // loop.
        auto *b = pictureButton(panel, t.name, QRect(t.x, 40, 24, 24), t.icon);
        setRole(b, t.role);
        b->setIconSize(QSize(16, 16));
        // white on the accent disc in both skins
        if (t.icon == IconKind::Play)
            b->setProperty("veskFixedWhite", true);
    }
    // shown only for titles of several parts; the page's layout puts it
    // beside the buttons
    auto *parts = comboBox(panel, "下拉框_分集part", QRect(216, 36, 328, 32), {});
    parts->hide();
    label(panel, "标签_详情片名", QRect(14, 0, 448, 32), QString(), "detailTitle");
    auto *code = label(panel, "标签_详情编码", QRect(64, 80, 352, 24), QString(), "detailCode");
    code->setCursor(Qt::PointingHandCursor);
    label(panel, "标签_详情日期", QRect(64, 112, 104, 24), QString(), "detailValue");
    label(panel, "标签_详情时长", QRect(224, 112, 104, 24), QString(), "detailValue");
    // Word-wrapped and top-aligned so the plot reads from its first line inside the fixed 392 by
    // 152 box.
    auto *plot = label(panel, "标签_详情简介", QRect(64, 232, 392, 152), QString(), "detailPlot");
    plot->setWordWrap(true);
    plot->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Captions are 56 wide at x 16 or 176, so each value starts 48 pixels to the right, at x 64 or
    // 224.
    const struct {
        const char *name;
        int x, y;
        const char *text;
    } captions[] = {
        {"标签_详情编码1", 16, 80, "编码"},   {"标签_详情日期1", 16, 112, "日期"},
        {"标签_详情时长1", 176, 112, "时长"}, {"标签_详情演员1", 16, 144, "演员"},
        {"标签_详情类别1", 16, 184, "类别"},  {"标签_详情简介1", 16, 232, "简介"},
    };
    for (const auto &c : captions)
        label(panel, c.name, QRect(c.x, c.y, 56, 24), u8(c.text), "detailCaption");
    tagList(panel, "超级列表框_演员", QRect(64, 140, 224, 64));
    tagList(panel, "超级列表框_类别", QRect(64, 180, 288, 64));

    // Placed on the page rather than the base, so the viewer stays apart from the base's controls.
    // It is hidden until a preview is shown.
    auto *viewer = label(page, "图片框_缩略图显示", QRect(792, 32, 131, 71), QString(), "viewer");
    viewer->setAlignment(Qt::AlignCenter);
    viewer->setCursor(Qt::PointingHandCursor);
    viewer->hide();

    // the NFO editor panel
    // the plot box holds several lines and scrolls past them
    constexpr int plotExtra = 96;
    auto *nfo = pictureBox(page, "图片框_编辑NFO", QRect(904, 504, 744, 432 + plotExtra), "panel");
    pictureButton(nfo, "超级按钮_编辑NFO关闭", QRect(712, 0, 32, 32), IconKind::Close);
    auto *title = pictureButton(nfo, "超级按钮_VESK设置1", QRect(0, 4, 144, 24), IconKind::None);
    setRole(title, "title");
    title->setText(u8("编辑信息"));
    auto *inner =
        pictureBox(nfo, "图片框_编辑NFO1", QRect(1, 32, 742, 399 + plotExtra), "panelInner");
    // caption, box geometry; the captions are check boxes that show the
    // fields a save writes (the boxes changed)
    const struct {
        const char *caption;
        QRect box;
    } fields[] = {
        {"片名", QRect(80, 16, 648, 38)},   {"编码", QRect(80, 64, 160, 38)},
        {"日期", QRect(320, 64, 164, 38)},  {"导演", QRect(564, 64, 164, 38)},
        {"系列", QRect(80, 112, 160, 38)},  {"发行", QRect(320, 112, 164, 38)},
        {"制作", QRect(564, 112, 164, 38)}, {"类别", QRect(80, 160, 648, 38)},
        {"演员", QRect(80, 208, 648, 38)},  {"简介", QRect(80, 256, 648, 38 + plotExtra)},
        {"时长", QRect(80, 304 + plotExtra, 64, 38)},
        {"大小", QRect(224, 304 + plotExtra, 64, 38)},
        {"高清", QRect(368, 304 + plotExtra, 64, 38)},
        {"格式", QRect(512, 304 + plotExtra, 64, 38)},
        {"评分", QRect(664, 304 + plotExtra, 64, 38)},
    };
    // Box i + 1 and check box i + 4 are the names NfoEditorPanel looks up, so box 1 goes with
    // check box 4 and box 15 with check box 18. The count of 15 matches the fields table; index 9
    // is the plot.
    for (int i = 0; i < 15; ++i) {
        const QByteArray boxName = QStringLiteral("详情编辑框%1").arg(i + 1).toUtf8();
        const QByteArray captionName = QStringLiteral("选择框标签%1").arg(i + 4).toUtf8();
        const QRect box = fields[i].box;
        // the plot keeps its line breaks
        if (i == 9)
            makeControl<QPlainTextEdit>(inner, boxName.constData(), box);
        else
            editBox(inner, boxName.constData(), box);
        // Each check box sits 72 pixels left of its box and 9 lower. For example, the title box at
        // (80, 16) gets its check box at (8, 25).
        checkBox(inner, captionName.constData(), QRect(box.x() - 72, box.y() + 9, 64, 20),
                 u8(fields[i].caption));
    }
    textButton(inner, "按钮_编辑NFO取消", QRect(592, 360 + plotExtra, 65, 32), u8("取消"));
    textButton(inner, "按钮_编辑NFO保存", QRect(664, 360 + plotExtra, 65, 32), u8("保存"),
               "primary");
    nfo->hide();
}

} // namespace vesk::ui
