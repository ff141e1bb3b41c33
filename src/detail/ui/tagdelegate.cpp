#include "detail/ui/tagdelegate.h"

#include <QFontMetrics>
#include <QListWidget>
#include <QPainter>

#include <string>
#include <vector>

namespace vesk::ui
{

TagDelegate::TagDelegate(QObject *parent) : QStyledItemDelegate(parent), m_font(tagFont()) {}

QFont TagDelegate::tagFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("微软雅黑"), QStringLiteral("Microsoft YaHei"),
                      QStringLiteral("Noto Sans CJK SC")});
    font.setPixelSize(14);
    font.setBold(true);
    return font;
}

void TagDelegate::setColours(const QColor &text, const QColor &chip, const QColor &hover)
{
    m_text = text;
    m_chip = chip;
    m_hover = hover;
}

void TagDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                        const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // the chip sits in the middle of its 38-pixel cell
    const QRectF chip = QRectF(option.rect).adjusted(0.5, 5.5, -0.5, -5.5);
    const bool hot = option.state & QStyle::State_MouseOver;
    painter->setPen(Qt::NoPen);
    painter->setBrush(hot ? m_hover : m_chip);
    painter->drawRoundedRect(chip, chip.height() / 2, chip.height() / 2);
    painter->setFont(m_font);
    painter->setPen(m_text);
    painter->drawText(option.rect, Qt::AlignCenter, index.data(Qt::DisplayRole).toString());
    painter->restore();
}

QSize TagDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const QFontMetrics metrics(m_font);
    return {metrics.horizontalAdvance(index.data(Qt::DisplayRole).toString()) + kExtraWidth,
            kHeight};
}

void fillTags(QListWidget *list, const std::vector<std::string> &pieces)
{
    list->clear();
    for (const std::string &piece : pieces)
        list->addItem(QString::fromStdString(piece));
}

int tagRowsHeight(const QListWidget *list, int width, int maxRows)
{
    const QFontMetrics metrics(TagDelegate::tagFont());
    const int spacing = list->spacing();
    int rows = list->count() > 0 ? 1 : 0;
    int x = 0;
    for (int i = 0; i < list->count(); ++i) {
        const int w = metrics.horizontalAdvance(list->item(i)->text()) + TagDelegate::kExtraWidth +
                      2 * spacing;
        if (x > 0 && x + w > width) {
            ++rows;
            x = 0;
        }
        x += w;
    }
    rows = std::min(std::max(rows, 1), maxRows);
    return rows * (TagDelegate::kHeight + 2 * spacing);
}

} // namespace vesk::ui
