#pragma once
// The NFO editor panel 图片框_编辑NFO over the detail page: fifteen boxes
// filled from the shown title ("NULL" for an empty value), save, cancel and
// close. The check boxes beside the boxes are captions only.

#include "detail/nforewrite.h"

#include <QObject>

#include <array>
#include <functional>

class QFrame;
class QWidget;

namespace vesk
{
struct DetailRecord;
}

namespace vesk::ui
{

class NfoEditorPanel : public QObject
{
    Q_OBJECT
public:
    explicit NfoEditorPanel(QWidget &page, QObject *parent = nullptr);

    // 超级按钮_详情修改: fills the boxes and shows the panel, or hides it.
    void toggle(const DetailRecord &record);
    void fill(const DetailRecord &record);
    void hide();
    [[nodiscard]] bool isShown() const;
    [[nodiscard]] NfoBoxes boxes() const;
    // Box i (0-based) as the panel shows it.
    void setBox(int i, const QString &text);

    // 按钮_编辑NFO保存 with the boxes' texts, "NULL" in those still as filled;
    // the owner hides the panel when the save went through.
    std::function<void(const NfoBoxes &)> save;

private:
    QFrame *m_panel = nullptr;
    std::array<QWidget *, kNfoBoxCount> m_boxes{};
    NfoBoxes m_filled; // the texts as fill() left them
};

} // namespace vesk::ui
