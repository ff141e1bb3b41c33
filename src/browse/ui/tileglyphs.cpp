/*
 * Draws the small icons shown on tiles, a placeholder cover and the sort-direction icon, all from
 * vector shapes. paintTileGlyph() maps a 24 by 24 design grid onto the given rect and saves and
 * restores the painter, so the caller's pen, brush and transform come back unchanged. Every glyph
 * except Play sits on backdrop(): a faint shadow disc with a filled disc over it. Favourite and
 * Watched change their fill and style with on, while WatchedBadge always uses kWatchedOn.
 */
#include "browse/ui/tileglyphs.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace vesk::ui
{

namespace
{

const QColor kInk(0x1B, 0x1D, 0x23);
const QColor kFavouriteOn(0xFF, 0x4D, 0x6A);
const QColor kWatchedOn(0x2F, 0xBF, 0x71);

// Symmetric about x = 12: it runs from the bottom point (12, 19.2) up the left lobe to the notch
// at (12, 8.2), then down the right lobe back to the start.
QPainterPath heartPath()
{
    QPainterPath heart;
    heart.moveTo(12, 19.2);
    heart.cubicTo(6.2, 15.2, 4.4, 12.2, 5.0, 9.3);
    heart.cubicTo(5.7, 6.2, 9.6, 5.2, 12, 8.2);
    heart.cubicTo(14.4, 5.2, 18.3, 6.2, 19.0, 9.3);
    heart.cubicTo(19.6, 12.2, 17.8, 15.2, 12, 19.2);
    heart.closeSubpath();
    return heart;
}

QPolygonF checkMark()
{
    return QPolygonF({QPointF(7.6, 12.4), QPointF(10.7, 15.4), QPointF(16.6, 9.0)});
}

// The round backdrop that keeps the small icons readable on any cover.
void backdrop(QPainter &p, const QColor &fill)
{
    // The shadow disc is centred 0.6 lower than the fill disc and is 0.3 wider on each side, so it
    // shows as a thin rim, thickest at the bottom.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 50));
    p.drawEllipse(QRectF(0.2, 0.8, 23.6, 23.6));
    p.setBrush(fill);
    p.drawEllipse(QRectF(0.5, 0.5, 23, 23));
}

} // namespace

void paintTileGlyph(QPainter &p, TileGlyph glyph, const QRectF &rect, bool on)
{
    // An empty or inverted rect draws nothing, which also avoids a zero or negative scale below.
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(rect.topLeft());
    p.scale(rect.width() / 24.0, rect.height() / 24.0);
    const QPen white(Qt::white, 1.9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);

    // Each glyph is drawn in a 24 by 24 grid that the earlier translate and scale map onto rect,
    // so the coordinates below stay fixed whatever the size of rect.
    switch (glyph) {
    // Play draws its own backdrop: a slightly darker shadow and a nearly opaque white disc, so the
    // dark triangle reads on any cover.
    case TileGlyph::Play: {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 60));
        p.drawEllipse(QRectF(0.3, 0.9, 23.4, 23.4));
        p.setBrush(QColor(255, 255, 255, 238));
        p.drawEllipse(QRectF(0.5, 0.5, 23, 23));
        // nudged right: a centred triangle looks off-centre to the eye
        QPainterPath tri;
        tri.moveTo(9.6, 7.4);
        tri.lineTo(17.2, 12);
        tri.lineTo(9.6, 16.6);
        tri.closeSubpath();
        p.setPen(QPen(kInk, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(kInk);
        p.drawPath(tri);
        break;
    }
    case TileGlyph::ItemMenu:
        backdrop(p, QColor(20, 22, 28, 170));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        for (double x : {7.2, 12.0, 16.8})
            p.drawEllipse(QPointF(x, 12), 1.7, 1.7);
        break;
    case TileGlyph::Favourite:
        backdrop(p, on ? kFavouriteOn : QColor(20, 22, 28, 170));
        // Shrinks the heart to 78% about (12, 12.4) inside the disc, e.g. the bottom point (12,
        // 19.2) moves to y = 12.4 + 6.8 × 0.78 ≈ 17.7. When on, the heart is filled white; when
        // off, it is a white outline.
        p.translate(12, 12.4);
        p.scale(0.78, 0.78);
        p.translate(-12, -12.4);
        if (on) {
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
        } else {
            p.setPen(QPen(Qt::white, 2.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
        }
        p.drawPath(heartPath());
        break;
    case TileGlyph::Watched:
        backdrop(p, on ? kWatchedOn : QColor(20, 22, 28, 170));
        p.setPen(white);
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(checkMark());
        break;
    case TileGlyph::WatchedBadge:
        backdrop(p, kWatchedOn);
        p.setPen(QPen(Qt::white, 2.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(checkMark());
        break;
    }
    p.restore();
}

QImage placeholderCoverImage()
{
    // A fixed 220 by 331 image: a vertical two-colour gradient with a white picture frame, a sun
    // and hills drawn at its centre.
    QImage img(220, 331, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient ground(0, 0, 0, 331);
    ground.setColorAt(0, QColor(0xFA, 0xE4, 0xE9));
    ground.setColorAt(1, QColor(0xF2, 0xCB, 0xD5));
    p.fillRect(img.rect(), ground);

    // A 76 by 60 frame centred on (110, 165), giving left 72, top 135, right 148 and bottom 195.
    // The sun sits at (94, 154), and the hills rise from (80, 187) to (140, 187).
    const QRectF frame(110 - 38, 165 - 30, 76, 60);
    p.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(frame, 9, 9);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(frame.left() + 22, frame.top() + 19), 6.5, 6.5);
    QPainterPath hills;
    hills.moveTo(frame.left() + 8, frame.bottom() - 8);
    hills.lineTo(frame.left() + 30, frame.top() + 30);
    hills.lineTo(frame.left() + 42, frame.top() + 41);
    hills.lineTo(frame.left() + 52, frame.top() + 25);
    hills.lineTo(frame.right() - 8, frame.bottom() - 8);
    hills.closeSubpath();
    p.drawPath(hills);
    return img;
}

QIcon sortDirectionIcon(bool descending, const QColor &colour, int size)
{
    QIcon icon;
    // Builds a 1x and a 2x pixmap. Each keeps its logical size of size because its device pixel
    // ratio is set, so the scale of size / 24 puts the grid onto the same logical area in both.
    for (const qreal dpr : {1.0, 2.0}) {
        QPixmap pm(static_cast<int>(size * dpr), static_cast<int>(size * dpr));
        pm.setDevicePixelRatio(dpr);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(size / 24.0, size / 24.0);
        p.setPen(QPen(colour, 1.9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(7, 5), QPointF(7, 19));
        // The shaft always runs at x = 7 from y = 5 to y = 19. Descending puts the arrow head at
        // the bottom and ascending puts it at the top.
        if (descending)
            p.drawPolyline(QPolygonF({QPointF(3.8, 15.8), QPointF(7, 19), QPointF(10.2, 15.8)}));
        else
            p.drawPolyline(QPolygonF({QPointF(3.8, 8.2), QPointF(7, 5), QPointF(10.2, 8.2)}));
        // Three bars at y = 7, 12 and 17 start at x = 13. Descending makes them 9, 6 and 3 long,
        // longest on top, and ascending reverses that order.
        const double lengths[3] = {descending ? 9.0 : 3.0, 6.0, descending ? 3.0 : 9.0};
        for (int i = 0; i < 3; ++i)
            p.drawLine(QPointF(13, 7 + 5 * i), QPointF(13 + lengths[i], 7 + 5 * i));
        // The painter is ended before the pixmap is added to the icon, so all the drawing is
        // finished first.
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

} // namespace vesk::ui
