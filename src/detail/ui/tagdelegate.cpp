/*
 * Paints each tag cell as a rounded chip with its text centred, and sizes each cell from its
 * text's width in the tag font. A chip is drawn as two cached end pixmaps and a filled middle
 * rectangle, and the cache is keyed by fill colour, cell height and side. The colours come only
 * from setColours. tagRowsHeight replays the list's left-to-right wrapping with the same cell
 * widths to predict how tall the list must be.
 */
#include "detail/ui/tagdelegate.h"

#include <QFontMetrics>
#include <QListWidget>
#include <QPainter>

#include <cmath>

#include <string>
#include <vector>

namespace vesk::ui
{

// m_font is built once here and used by paint and sizeHint; tagRowsHeight builds the same font
// through tagFont, so its widths match.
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

namespace
{

// The chip inside a cell of this height, in the cell's own coordinates: it
// sits in the middle of its 38-pixel cell, on half pixels for soft edges. Only
// its right edge depends on the cell's width.
QRectF chipIn(QSize cell)
{
    // For a 38-high cell the chip spans y 5.5 to 32.5, so it is 27 high, and x 0.5 to width - 0.5.
    return QRectF(QRect(QPoint(0, 0), cell)).adjusted(0.5, 5.5, -0.5, -5.5);
}

// Width of one round end: from the cell's edge to the end of the curve.
int endWidthOf(const QRectF &chip)
{
    // The left inset plus the radius, rounded up: for a 27-high chip, ceil(0.5 + 13.5) = 14.
    return static_cast<int>(std::ceil(chip.left() + chip.height() / 2));
}

} // namespace

const QPixmap &TagDelegate::chipEnd(const QColor &fill, int cellHeight, bool right) const
{
    // Colour goes in the upper 32 bits and the height, shifted past the side bit, in the lower
    // ones, so each combination gets its own entry.
    const quint64 key = (static_cast<quint64>(fill.rgba()) << 32) |
                        (static_cast<quint64>(cellHeight) << 1) | (right ? 1 : 0);
    auto it = m_ends.find(key);
    if (it != m_ends.end())
        return *it;
    // Bounds the cache: past 64 entries it starts again empty instead of growing with every colour
    // and height seen.
    if (m_ends.size() > 64)
        m_ends.clear();
    const QRectF chip = chipIn(QSize(0, cellHeight));
    const int width = endWidthOf(chip);
    QPixmap end(width, cellHeight);
    end.fill(Qt::transparent);
    QPainter p(&end);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    // a whole round chip, of which the pixmap keeps the left or the right end
    const qreal d = chip.height();
    // The right end's circle is placed so that its right edge sits at width - 0.5: with width 14
    // and d 27 it starts at -13.5, and the pixmap keeps its right half.
    const qreal left = right ? width - chip.left() - d : chip.left();
    p.drawRoundedRect(QRectF(left, chip.top(), d, d), d / 2, d / 2);
    p.end();
    return *m_ends.insert(key, end);
}

void TagDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                        const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect cell = option.rect;
    const QRectF chip = chipIn(cell.size());
    const bool hot = option.state & QStyle::State_MouseOver;
    const QColor fill = hot ? m_hover : m_chip;
    const int endWidth = endWidthOf(chip);
    // Both ends need room; a narrower cell, or a chip with no height, falls back to one whole
    // rounded rectangle.
    if (chip.height() > 0 && cell.width() >= 2 * endWidth) {
        painter->drawPixmap(cell.topLeft(), chipEnd(fill, cell.height(), false));
        // For a 100-wide cell the left end covers x 0 to 14 and the right end starts at 86. The
        // middle fills 14 to 86, so the curve ends at 99.5, as chipIn gives.
        painter->drawPixmap(cell.right() + 1 - endWidth, cell.top(),
                            chipEnd(fill, cell.height(), true));
        painter->fillRect(QRectF(cell.left() + endWidth, cell.top() + chip.top(),
                                 cell.width() - 2 * endWidth, chip.height()),
                          fill);
    } else {
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        painter->drawRoundedRect(chip.translated(cell.topLeft()), chip.height() / 2,
                                 chip.height() / 2);
    }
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
    // Each cell is its text advance plus kExtraWidth plus spacing on both sides. A cell that would
    // pass the width starts a new row, unless it is the first in its row.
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
    // An empty list still reserves one row. Example: width 200, spacing 2 and three texts 80 wide
    // give cells of 94. Two cells fill 188, the third wraps, so there are 2 rows and 2 x 42 = 84
    // pixels.
    rows = std::min(std::max(rows, 1), maxRows);
    return rows * (TagDelegate::kHeight + 2 * spacing);
}

} // namespace vesk::ui
