/*
 * A rounded, translucent bar holding a count label, a progress label and a row of buttons; each
 * button emits actionChosen() with its own text and a point just below it. setCount() and
 * setProgress() store their value and then call updateShown(). A non-empty progress text shows the
 * progress label and the stop button and hides the count and the action buttons. The bar is
 * visible while a batch runs or the count is above 0, and each time it is shown it is placed and
 * raised. It starts hidden in the dark skin.
 */
#include "browse/ui/selectionbar.h"

#include "widgets/skin.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace vesk::ui
{

SelectionBar::SelectionBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("图片框_批量操作"));
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(14, 4, 8, 4);
    m_row->setSpacing(6);
    m_countLabel = new QLabel(this);
    m_countLabel->setObjectName(QStringLiteral("标签_已选数量"));
    m_row->addWidget(m_countLabel);
    m_progressLabel = new QLabel(this);
    m_progressLabel->setObjectName(QStringLiteral("标签_批量进度"));
    // The progress label takes the spare width, pushing the buttons to the right.
    m_row->addWidget(m_progressLabel, 1);
    m_row->addStretch(0);
    // m_actions covers every button except stop, so updateShown() swaps them all against the stop
    // button as one group.
    m_actions = {addButton("按钮_批量收藏", kFavourite), addButton("按钮_批量已看", kWatched),
                 addButton("按钮_批量修改", kEdit)};
    m_undo = addButton("按钮_撤销批量修改", kUndo);
    m_actions << m_undo << addButton("按钮_取消选择", kClear);
    m_stop = addButton("按钮_停止批量修改", kStop);
    m_stop->hide();
    m_progressLabel->hide();
    // m_skin starts empty, so this first call always applies the style.
    restyle(Skin::Dark);
    hide();
}

QPushButton *SelectionBar::addButton(const char *objectName, const char *text)
{
    auto *b = new QPushButton(QString::fromUtf8(text), this);
    b->setObjectName(QString::fromUtf8(objectName));
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::NoFocus);
    const QString action = QString::fromUtf8(text);
    connect(b, &QPushButton::clicked, this, [this, b, action] {
        emit actionChosen(action, b->mapToGlobal(QPoint(0, b->height())));
    });
    m_row->addWidget(b);
    return b;
}

void SelectionBar::setCount(int count)
{
    m_count = count;
    m_countLabel->setText(QStringLiteral("已选择%1部影片").arg(count));
    updateShown();
}

void SelectionBar::setProgress(const QString &text)
{
    m_progressText = text;
    m_progressLabel->setText(text);
    updateShown();
}

void SelectionBar::setUndoAvailable(bool available)
{
    m_undo->setEnabled(available);
}

void SelectionBar::updateShown()
{
    const bool running = !m_progressText.isEmpty();
    m_progressLabel->setVisible(running);
    m_stop->setVisible(running);
    m_countLabel->setVisible(!running);
    for (QPushButton *b : m_actions)
        b->setVisible(!running);
    // For example, a count of 0 with no progress hides the bar, and a count of 0 while a batch
    // runs still shows it.
    setVisible(running || m_count > 0);
    if (isVisible()) {
        place();
        raise();
    }
}

void SelectionBar::restyle(Skin skin)
{
    // Called on every change of the selection: a style sheet set again would
    // polish every button again.
    if (m_skin == skin)
        return;
    m_skin = skin;
    const SkinColours c = skinColours(skin);
    m_ground = c.surface;
    // An alpha of 235 out of 255 lets a little of the wall show through the fill that paintEvent()
    // draws.
    m_ground.setAlpha(235);
    m_border = c.accent;
    const QString text = c.text.name(QColor::HexArgb);
    setStyleSheet(QStringLiteral("QLabel { color: %1; font-weight: bold; background: transparent; }"
                                 "QPushButton { color: %1; background: %2; border: 1px solid %3;"
                                 " border-radius: 4px; padding: 3px 10px; }"
                                 "QPushButton:hover { background: %4; }"
                                 "QPushButton:disabled { color: %5; }")
                      .arg(text, c.field.name(QColor::HexArgb), c.border.name(QColor::HexArgb),
                           c.hover.name(QColor::HexArgb), c.secondary.name(QColor::HexArgb)));
    update();
}

void SelectionBar::place()
{
    if (!parentWidget())
        return;
    const int margin = 8;
    // Sits 8 pixels in from each side and 4 pixels down. A parent 300 wide gives a width of 284,
    // and a parent narrower than 16 gives 0 rather than a negative width.
    setGeometry(margin, 4, std::max(0, parentWidget()->width() - 2 * margin), kHeight);
}

void SelectionBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The rect is inset half a pixel on each side, with corners of radius 8. The fill and the
    // border come from restyle() rather than the style sheet.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.fillPath(path, m_ground);
    p.setPen(QPen(m_border, 1.5));
    p.drawPath(path);
}

} // namespace vesk::ui
