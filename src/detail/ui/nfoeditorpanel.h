#pragma once
// The NFO editor panel 图片框_编辑NFO over the detail page: fifteen boxes
// filled from the shown title (an empty value shows as an empty box with a
// grey hint; left empty it stays unchanged), save, cancel and close. The
// check box beside each box is its caption and shows whether the box was
// changed (what a save writes); unticking it puts the value back.

#include "detail/nforewrite.h"

#include <QObject>

#include <array>
#include <functional>

class QCheckBox;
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
    // The caption check box of box i (0-based), 选择框标签(i+4).
    [[nodiscard]] QCheckBox *caption(int i) const;

    // 按钮_编辑NFO保存 with the boxes' texts, "NULL" in those still as filled;
    // the owner hides the panel when the save went through.
    std::function<void(const NfoBoxes &)> save;

private:
    QFrame *m_panel = nullptr;
    void boxEdited(int i);

    std::array<QWidget *, kNfoBoxCount> m_boxes{};
    std::array<QCheckBox *, kNfoBoxCount> m_captions{};
    NfoBoxes m_filled; // the texts as fill() left them
};

} // namespace vesk::ui
