/*
 * Paints statistics items without child widgets. paint() saves the painter, turns on smooth
 * rendering and picks the actor or card painter by the flag that the view sets before it fills the
 * model. Actor items ask ActorPictures while painting and draw a framed placeholder until ready()
 * brings a repaint. Cards draw a tinted rounded box, an accent bar and a caption of at most two
 * lines.
 */
#include "tools/ui/statisticsdelegate.h"

#include "tools/ui/actorpictures.h"
#include "tools/ui/statisticsmodel.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace vesk::ui {

namespace {

// Several families are listed so that CJK text still finds a font where the first is missing; the
// size is in pixels, not points.
QFont pageFont(int pixelSize, bool bold)
{
    QFont f;
    f.setFamilies({QStringLiteral("微软雅黑"), QStringLiteral("Microsoft YaHei"),
                   QStringLiteral("Noto Sans CJK SC"), QStringLiteral("sans-serif")});
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

// Scales the colour's own alpha, so a colour at half alpha drawn at 0.5 ends up at about a quarter
// opacity.
QColor colourOf(uint32_t argb, qreal alpha = 1.0)
{
    QColor c = QColor::fromRgba(static_cast<QRgb>(argb));
    c.setAlphaF(c.alphaF() * alpha);
    return c;
}

// Up to two lines of text in rect, the second elided when the text runs on.
void drawTwoLines(QPainter &p, const QRect &rect, const QString &text, const QFont &font)
{
    const QFontMetrics fm(font);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid() && lines.size() < 2;
         line = layout.createLine()) {
        line.setLineWidth(rect.width());
        const QString piece = text.mid(line.textStart(), line.textLength());
        // When more text follows the second line, that line is replaced by the rest of the text
        // elided to the width, so a third line never shows.
        if (lines.size() == 1 && line.textStart() + line.textLength() < text.size())
            lines << fm.elidedText(text.mid(line.textStart()), Qt::ElideRight, rect.width());
        else
            lines << piece;
    }
    layout.endLayout();
    const int lineHeight = fm.height();
    // Centres the lines vertically: in the 60 px card rect with a 22 px line height, two lines
    // start 8 px below the top and one line starts 19 px below it.
    int y = rect.top() + (rect.height() - lineHeight * static_cast<int>(lines.size())) / 2;
    p.setFont(font);
    for (const QString &line : lines) {
        p.drawText(QRect(rect.left(), y, rect.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   line.trimmed());
        y += lineHeight;
    }
}

} // namespace

StatisticsDelegate::StatisticsDelegate(const AppearanceState &appearance,
                                       const BrowseState &browse, ActorPictures &pictures,
                                       QObject *parent)
    : QStyledItemDelegate(parent), m_appearance(appearance), m_browse(browse),
      m_pictures(pictures), m_actorFont(pageFont(13, false)), m_cardFont(pageFont(16, true))
{
}

// Every item of one layout has the same size, which setUniformItemSizes in the view relies on.
QSize StatisticsDelegate::itemSize(bool actors)
{
    return actors ? QSize(106, 180) : QSize(210, 70);
}

QSize StatisticsDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return itemSize(m_actors);
}

void StatisticsDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const
{
    // save/restore keeps the render hints, pen and font set here from reaching the next item.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_actors)
        paintActor(*painter, option, index);
    else
        paintCard(*painter, option, index);
    painter->restore();
}

void StatisticsDelegate::paintActor(QPainter &p, const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const
{
    const QRect item(option.rect.topLeft(), itemSize(true));
    const QRect pictureBox(item.topLeft(), kActorPictureSize);
    const bool hover = option.state & QStyle::State_MouseOver;
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const std::string value = index.data(StatisticsModel::ValueRole).toByteArray().toStdString();

    // Asking while painting queues the picture if needed; ready() later repaints this item.
    const ActorPictures::Answer answer = m_pictures.picture(value, m_browse.coverRadius, dpr);
    if (!answer.pixmap.isNull() && !answer.placeholder) {
        p.drawPixmap(pictureBox.topLeft(), answer.pixmap);
    } else {
        // in work or without a picture: a quiet frame with the placeholder in it
        const int radius = std::max(m_browse.coverRadius, 6);
        p.setPen(Qt::NoPen);
        p.setBrush(colourOf(m_appearance.textColour, 0.06));
        p.drawRoundedRect(pictureBox, radius, radius);
        const QPixmap placeholder = m_pictures.placeholder(dpr);
        const QSize side = placeholder.deviceIndependentSize().toSize();
        p.drawPixmap(pictureBox.left() + (pictureBox.width() - side.width()) / 2,
                     pictureBox.top() + (pictureBox.height() - side.height()) / 2, placeholder);
    }
    if (hover) {
        const int radius = m_browse.coverRadius;
        p.setPen(QPen(colourOf(m_appearance.textColour, 0.55), 2));
        p.setBrush(Qt::NoBrush);
        // The outline is inset by half its 2 px pen, so it stays inside the 106 x 150 box.
        p.drawRoundedRect(QRectF(pictureBox).adjusted(1, 1, -1, -1), radius, radius);
    }

    // The caption fills the last 20 px of the 180 px item, under the picture.
    const QRect caption(item.left(), item.top() + 150, 106, 20);
    p.setFont(m_actorFont);
    p.setPen(colourOf(m_appearance.textColour, hover ? 1.0 : 0.92));
    p.drawText(caption, Qt::AlignCenter,
               QFontMetrics(m_actorFont)
                   .elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideMiddle,
                               caption.width()));
}

void StatisticsDelegate::paintCard(QPainter &p, const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const
{
    const QRect item(option.rect.topLeft(), itemSize(false));
    const bool hover = option.state & QStyle::State_MouseOver;
    p.setPen(Qt::NoPen);
    p.setBrush(colourOf(m_appearance.textColour, hover ? 0.14 : 0.07));
    p.drawRoundedRect(QRectF(item).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    // a thin accent on the left edge, in the skin's secondary colour
    p.setBrush(colourOf(m_appearance.secondaryColour, hover ? 0.9 : 0.6));
    // The bar is 3 px wide and spans the 70 px card less 14 px at each end, so it is 42 px high.
    p.drawRoundedRect(QRectF(item.left() + 1, item.top() + 14, 3, item.height() - 28), 1.5, 1.5);

    p.setPen(colourOf(m_appearance.textColour));
    // The text starts 14 px in, past the bar, and is 191 px wide, which leaves 5 px on the right
    // of the 210 px card.
    drawTwoLines(p, QRect(item.left() + 14, item.top() + 5, 191, 60),
                 index.data(Qt::DisplayRole).toString(), m_cardFont);
}

} // namespace vesk::ui
