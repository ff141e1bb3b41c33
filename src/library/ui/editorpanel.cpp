// The library editor panel 图片框_设置窗口 that shows over the wall.

#include "library/ui/editorpanel.h"

#include "widgets/controls.h"

#include <QTableWidget>

namespace vesk::ui
{

// Builds the panel hidden at a fixed window position. LibraryEditor later finds each control by
// the object names given here and skips any it cannot find, so renaming one here quietly unbinds
// it there.
QFrame *buildLibraryEditorPanel(QWidget *window)
{
    QFrame *panel = pictureBox(window, "图片框_设置窗口", QRect(16, 648, 392, 550), "panel");
    auto *title =
        pictureButton(panel, "超级按钮_VESK设置", QRect(0, 4, 120, 24), IconKind::None);
    setRole(title, "title");
    title->setText(u8("媒体库设置"));
    pictureButton(panel, "超级按钮_设置关闭", QRect(360, 0, 32, 32), IconKind::Close);
    auto *inner =
        pictureBox(panel, "图片框_设置窗口1", QRect(1, 32, 390, 515), "panelInner");

    label(inner, "标签_视频标题2", QRect(24, 12, 200, 24), u8("媒体库名称"), "muted");
    editBox(inner, "编辑框_媒体库名", QRect(24, 40, 351, 32), u8("只用字母、数字、下划线或中文"));
    label(inner, "标签_默认视图", QRect(24, 84, 112, 24), u8("默认视图"), "muted");
    label(inner, "标签_默认标题", QRect(144, 84, 112, 24), u8("封面标题"), "muted");
    label(inner, "标签_默认副标题", QRect(264, 84, 112, 24), u8("封面副标题"), "muted");
    // The item order matters: the editor saves and restores these boxes by index, so reordering
    // the items changes what stored libraries mean.
    comboBox(inner, "下拉框_默认视图", QRect(24, 112, 112, 32), {u8("竖版封面"), u8("横版封面")},
             0);
    comboBox(inner, "下拉框_默认标题", QRect(144, 112, 112, 32),
             {u8("片名"), u8("编码"), u8("不显示")}, 0);
    comboBox(inner, "下拉框_默认副标题", QRect(264, 112, 112, 32),
             {u8("年份"), u8("日期"), u8("演员"), u8("类别"), u8("不显示")}, 0);
    label(inner, "标签_视频标题1", QRect(24, 156, 200, 24), u8("媒体库目录"), "muted");
    editBox(inner, "编辑框_加载路径", QRect(24, 184, 167, 32), u8("目录路径"));
    textButton(inner, "按钮_选择子文件夹", QRect(199, 184, 84, 32), u8("子文件夹"));
    textButton(inner, "按钮_选择文件夹", QRect(291, 184, 84, 32), u8("选择目录"));
    auto *folders =
        listTable(inner, "超级列表框_目录路径", {u8("序号"), u8("路径"), u8("操作"), u8("刷新")},
                  QRect(23, 224, 352, 240));
    // These widths match the 50, 180, 50, 50 that LibraryEditor::resetFolderList applies, so the
    // table looks the same before and after its first reset.
    folders->setColumnWidth(0, 50);
    folders->setColumnWidth(1, 180);
    folders->setColumnWidth(2, 50);
    folders->setColumnWidth(3, 50);
    textButton(inner, "按钮_删除媒体库", QRect(24, 472, 80, 32), u8("删除"), "danger");
    textButton(inner, "按钮_重置媒体库", QRect(112, 472, 80, 32), u8("重置"));
    textButton(inner, "按钮_新建", QRect(200, 472, 80, 32), u8("新建"));
    textButton(inner, "按钮_保存", QRect(288, 472, 88, 32), u8("保存"), "primary");
    // Starts hidden; the editor's setMode shows and raises it.
    panel->hide();
    return panel;
}

} // namespace vesk::ui
