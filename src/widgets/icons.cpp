/*
 * Draws the program's icons as strokes and fills on a 24 x 24 design grid, scaled to any pixel
 * size. makePixmap hands drawGlyph to glyphPixmap, which prepares a transparent, antialiased
 * pixmap that is aware of the device pixel ratio. makeIcon pairs a normal pixmap with a dimmed
 * disabled one. Buttons first get a kind stored as a property by setButtonIcon. tintIcons later
 * walks a widget tree, reads that property and sets icons in the given colour, with the checked
 * state drawn in the accent colour. tintIcons has to run again after a colour change or after
 * buttons are added.
 */
#include "widgets/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVariant>

#include <cmath>

namespace vesk::ui
{

namespace
{

// The dynamic property under which setButtonIcon stores the kind as an int.
constexpr const char *kIconProperty = "veskIcon";

// All coordinates are in the 24-unit grid that glyphPixmap scales to the pixmap size. Strokes are
// 1.8 units wide with round ends, in colour c, unless a case sets its own pen.
void drawGlyph(QPainter &p, IconKind kind, const QColor &c)
{
    QPen pen(c, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Fills a path with no outline. save and restore put the stroke pen back for lines drawn later
    // in the same glyph.
    auto filled = [&](const QPainterPath &path) {
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawPath(path);
        p.restore();
    };
    switch (kind) {
    case IconKind::None:
        break;
    case IconKind::Logo: {
        QPainterPath frame;
        frame.addRoundedRect(QRectF(2.5, 4.5, 19, 15), 3.5, 3.5);
        p.drawPath(frame);
        QPainterPath tri;
        tri.moveTo(10, 8.5);
        tri.lineTo(16, 12);
        tri.lineTo(10, 15.5);
        tri.closeSubpath();
        filled(tri);
        break;
    }
    case IconKind::Menu:
        p.drawLine(QPointF(4, 7), QPointF(20, 7));
        p.drawLine(QPointF(4, 12), QPointF(20, 12));
        p.drawLine(QPointF(4, 17), QPointF(14, 17));
        break;
    case IconKind::Play:
    // Play is the filled triangle; PlayAll draws the same triangle as an outline, with a bar at
    // its left.
    case IconKind::PlayAll: {
        QPainterPath tri;
        tri.moveTo(8, 5);
        tri.lineTo(19, 12);
        tri.lineTo(8, 19);
        tri.closeSubpath();
        if (kind == IconKind::Play) {
            filled(tri);
        } else {
            p.drawPath(tri);
            p.drawLine(QPointF(4, 5), QPointF(4, 19));
        }
        break;
    }
    case IconKind::Pause: {
        QPainterPath bars;
        bars.addRoundedRect(QRectF(6.5, 5, 3.5, 14), 1, 1);
        bars.addRoundedRect(QRectF(14, 5, 3.5, 14), 1, 1);
        filled(bars);
        break;
    }
    case IconKind::Stop: {
        QPainterPath sq;
        sq.addRoundedRect(QRectF(6.5, 6.5, 11, 11), 2, 2);
        filled(sq);
        break;
    }
    case IconKind::SeekBack:
    case IconKind::SeekForward: {
        const bool back = kind == IconKind::SeekBack;
        // Both triangles go into one path, which is filled once. The second starts 8.5 units right
        // of the first, and back flips each triangle to point left.
        QPainterPath a;
        auto tri = [&](double x0) {
            if (back) {
                a.moveTo(x0 + 8, 6.5);
                a.lineTo(x0, 12);
                a.lineTo(x0 + 8, 17.5);
            } else {
                a.moveTo(x0, 6.5);
                a.lineTo(x0 + 8, 12);
                a.lineTo(x0, 17.5);
            }
            a.closeSubpath();
        };
        tri(back ? 3 : 4);
        tri(back ? 11.5 : 12.5);
        filled(a);
        break;
    }
    case IconKind::Back: {
        QPainterPath a;
        a.moveTo(10, 6);
        a.lineTo(4.5, 11.5);
        a.lineTo(10, 17);
        p.drawPath(a);
        QPainterPath b;
        b.moveTo(5, 11.5);
        b.lineTo(14, 11.5);
        b.cubicTo(17.5, 11.5, 20, 14, 20, 17);
        b.lineTo(20, 19);
        p.drawPath(b);
        break;
    }
    case IconKind::Volume:
    case IconKind::Muted: {
        QPainterPath spk;
        spk.moveTo(4, 9.5);
        spk.lineTo(7.5, 9.5);
        spk.lineTo(12, 5.5);
        spk.lineTo(12, 18.5);
        spk.lineTo(7.5, 14.5);
        spk.lineTo(4, 14.5);
        spk.closeSubpath();
        filled(spk);
        if (kind == IconKind::Volume) {
            // Arc angles are in sixteenths of a degree. Running from -60 to +60 degrees, both arcs
            // open to the right of the speaker, the second one wider.
            p.drawArc(QRectF(10, 8, 6, 8), -60 * 16, 120 * 16);
            p.drawArc(QRectF(10, 5, 10, 14), -60 * 16, 120 * 16);
        } else {
            // Muted replaces the arcs with a cross beside the speaker.
            p.drawLine(QPointF(15, 9.5), QPointF(20, 14.5));
            p.drawLine(QPointF(20, 9.5), QPointF(15, 14.5));
        }
        break;
    }
    case IconKind::Fullscreen:
        p.drawPolyline(QPolygonF({QPointF(4, 9), QPointF(4, 4), QPointF(9, 4)}));
        p.drawPolyline(QPolygonF({QPointF(15, 4), QPointF(20, 4), QPointF(20, 9)}));
        p.drawPolyline(QPolygonF({QPointF(20, 15), QPointF(20, 20), QPointF(15, 20)}));
        p.drawPolyline(QPolygonF({QPointF(9, 20), QPointF(4, 20), QPointF(4, 15)}));
        break;
    case IconKind::Pin: {
        QPainterPath a;
        a.moveTo(9, 4);
        a.lineTo(15, 4);
        a.lineTo(14, 10);
        a.lineTo(17, 13.5);
        a.lineTo(7, 13.5);
        a.lineTo(10, 10);
        a.closeSubpath();
        p.drawPath(a);
        p.drawLine(QPointF(12, 13.5), QPointF(12, 20));
        break;
    }
    case IconKind::Info:
        p.drawEllipse(QRectF(3.5, 3.5, 17, 17));
        p.drawLine(QPointF(12, 11), QPointF(12, 16.5));
        // With the round cap of the 1.8-unit pen, the point shows as the dot above the stem.
        p.drawPoint(QPointF(12, 7.8));
        break;
    case IconKind::OnTop:
        p.drawLine(QPointF(5, 4.5), QPointF(19, 4.5));
        p.drawLine(QPointF(12, 9), QPointF(12, 20));
        p.drawPolyline(QPolygonF({QPointF(7.5, 13.5), QPointF(12, 9), QPointF(16.5, 13.5)}));
        break;
    case IconKind::Shuffle:
        p.drawLine(QPointF(4, 7), QPointF(8, 7));
        p.drawLine(QPointF(8, 7), QPointF(16, 17));
        p.drawLine(QPointF(16, 17), QPointF(20, 17));
        p.drawLine(QPointF(4, 17), QPointF(8, 17));
        p.drawLine(QPointF(8, 17), QPointF(16, 7));
        p.drawLine(QPointF(16, 7), QPointF(20, 7));
        p.drawPolyline(QPolygonF({QPointF(17.5, 4.5), QPointF(20, 7), QPointF(17.5, 9.5)}));
        p.drawPolyline(QPolygonF({QPointF(17.5, 14.5), QPointF(20, 17), QPointF(17.5, 19.5)}));
        break;
    case IconKind::Sort:
        p.drawLine(QPointF(7, 4.5), QPointF(7, 19.5));
        p.drawPolyline(QPolygonF({QPointF(3.5, 8), QPointF(7, 4.5), QPointF(10.5, 8)}));
        p.drawLine(QPointF(17, 4.5), QPointF(17, 19.5));
        p.drawPolyline(QPolygonF({QPointF(13.5, 16), QPointF(17, 19.5), QPointF(20.5, 16)}));
        break;
    case IconKind::Refresh: {
        // The arc, of radius 7.5 around (12, 12), starts at 40 degrees and runs 280 degrees
        // counter-clockwise, leaving an 80-degree gap.
        p.drawArc(QRectF(4.5, 4.5, 15, 15), 40 * 16, 280 * 16);
        QPainterPath head;
        const double a = 40 * M_PI / 180.0;
        // The arrow head sits where the arc starts. Qt counts arc angles upward while y grows
        // downward, so the sine is subtracted: cos 40° ≈ 0.766 gives x ≈ 17.7, and y ≈ 12 − 4.8 ≈
        // 7.2.
        const QPointF tip(12 + 7.5 * std::cos(a), 12 - 7.5 * std::sin(a));
        head.moveTo(tip + QPointF(-4.5, -1));
        head.lineTo(tip);
        head.lineTo(tip + QPointF(0.5, -4.5));
        p.drawPath(head);
        break;
    }
    case IconKind::Settings: {
        p.drawEllipse(QRectF(9, 9, 6, 6));
        QPainterPath gear;
        // Eight spokes, one every 45 degrees, run from radius 6.2 out to 8.8. The ring drawn below
        // has the same 6.2 radius, so each spoke starts on it.
        for (int i = 0; i < 8; ++i) {
            const double a0 = i * M_PI / 4;
            const QPointF in(12 + 6.2 * std::cos(a0), 12 + 6.2 * std::sin(a0));
            const QPointF out(12 + 8.8 * std::cos(a0), 12 + 8.8 * std::sin(a0));
            p.drawLine(in, out);
        }
        p.drawEllipse(QRectF(5.8, 5.8, 12.4, 12.4));
        break;
    }
    case IconKind::Search:
        p.drawEllipse(QRectF(4.5, 4.5, 11, 11));
        p.drawLine(QPointF(14, 14), QPointF(19.5, 19.5));
        break;
    case IconKind::Clear:
    // Clear and Close share one cross.
    case IconKind::Close:
        p.drawLine(QPointF(6.5, 6.5), QPointF(17.5, 17.5));
        p.drawLine(QPointF(17.5, 6.5), QPointF(6.5, 17.5));
        break;
    case IconKind::Minimise:
        p.drawLine(QPointF(6, 12.5), QPointF(18, 12.5));
        break;
    case IconKind::Maximise:
        p.drawRoundedRect(QRectF(6.5, 6.5, 11, 11), 1.5, 1.5);
        break;
    case IconKind::Delete:
        p.drawLine(QPointF(4.5, 7), QPointF(19.5, 7));
        p.drawLine(QPointF(9.5, 7), QPointF(10, 4.5));
        p.drawLine(QPointF(10, 4.5), QPointF(14, 4.5));
        p.drawLine(QPointF(14, 4.5), QPointF(14.5, 7));
        p.drawPolyline(QPolygonF(
            {QPointF(6.5, 7), QPointF(7.5, 19.5), QPointF(16.5, 19.5), QPointF(17.5, 7)}));
        break;
    case IconKind::Folder: {
        QPainterPath f;
        f.moveTo(3.5, 18.5);
        f.lineTo(3.5, 5.5);
        f.lineTo(9.5, 5.5);
        f.lineTo(11.5, 8);
        f.lineTo(20.5, 8);
        f.lineTo(20.5, 18.5);
        f.closeSubpath();
        p.drawPath(f);
        break;
    }
    case IconKind::Edit: {
        QPainterPath e;
        e.moveTo(5, 19);
        e.lineTo(5.8, 15);
        e.lineTo(15.5, 5.3);
        e.lineTo(18.7, 8.5);
        e.lineTo(9, 18.2);
        e.closeSubpath();
        p.drawPath(e);
        break;
    }
    case IconKind::Plus:
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
        break;
    case IconKind::Success:
    case IconKind::Failure: {
        // These two ignore the colour passed in. They draw a fixed green or red disc with a white
        // mark, using a heavier 2.2-unit pen.
        const QColor fill =
            kind == IconKind::Success ? QColor(0x67, 0xC2, 0x3A) : QColor(0xF5, 0x6C, 0x6C);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(QRectF(2, 2, 20, 20));
        QPen w(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(w);
        p.setBrush(Qt::NoBrush);
        if (kind == IconKind::Success) {
            p.drawPolyline(QPolygonF({QPointF(7, 12.5), QPointF(10.5, 16), QPointF(17, 8.5)}));
        } else {
            p.drawLine(QPointF(8.5, 8.5), QPointF(15.5, 15.5));
            p.drawLine(QPointF(15.5, 8.5), QPointF(8.5, 15.5));
        }
        break;
    }
    }
}

} // namespace

QPixmap glyphPixmap(int size, qreal dpr, const std::function<void(QPainter &)> &draw)
{
    // The pixmap holds size × dpr device pixels and reports dpr, so it lays out at size logical
    // pixels: size 22 at ratio 2 gives 44 × 44. The product is truncated, so 22 at 1.25 gives 27.
    QPixmap pm(static_cast<int>(size * dpr), static_cast<int>(size * dpr));
    pm.setDevicePixelRatio(dpr);
    // A new QPixmap's content is undefined, so it is cleared before drawing.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Maps the 24-unit grid onto size logical pixels; size 22 scales by 22/24.
    p.scale(size / 24.0, size / 24.0);
    draw(p);
    return pm;
}

QPixmap makePixmap(IconKind kind, const QColor &colour, int size, qreal dpr)
{
    return glyphPixmap(size, dpr, [&](QPainter &p) { drawGlyph(p, kind, colour); });
}

QIcon makeIcon(IconKind kind, const QColor &colour, int size)
{
    QIcon icon;
    icon.addPixmap(makePixmap(kind, colour, size), QIcon::Normal, QIcon::Off);
    // The disabled pixmap is the same glyph at 35 percent opacity.
    QColor dim = colour;
    dim.setAlphaF(0.35);
    icon.addPixmap(makePixmap(kind, dim, size), QIcon::Disabled, QIcon::Off);
    return icon;
}

IconKind checkedKind(IconKind kind)
{
    // the sound button ticked is the sound off: it shows the struck speaker
    return kind == IconKind::Volume ? IconKind::Muted : kind;
}

void setButtonIcon(QToolButton *button, IconKind kind)
{
    // Only the kind is recorded; the button shows nothing from it until tintIcons runs.
    button->setProperty(kIconProperty, static_cast<int>(kind));
}

void tintIcons(QWidget *root, const QColor &colour, const QColor &accent)
{
    for (QToolButton *b : root->findChildren<QToolButton *>()) {
        const QVariant v = b->property(kIconProperty);
        // Tool buttons never given a kind have no property and keep whatever icon they have.
        if (!v.isValid())
            continue;
        const auto kind = static_cast<IconKind>(v.toInt());
        if (kind == IconKind::None)
            continue;
        // checkable buttons show their "on" state in the accent colour
        QIcon icon = makeIcon(kind, colour);
        if (b->isCheckable())
            icon.addPixmap(makePixmap(checkedKind(kind), accent, 24), QIcon::Normal, QIcon::On);
        b->setIcon(icon);
    }
}

} // namespace vesk::ui
