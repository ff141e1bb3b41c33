// The progress bar of a tile whose title is in progress.

#include "browse/ui/coverdelegate.h"

#include <QPainter>

#include <algorithm>

namespace vesk::ui
{

void paintProgressBar(QPainter &p, const QRect &cover, int cornerRadius, double share)
{
    constexpr int kHeight = 4;
    constexpr int kMargin = 6; // above the bottom edge
    // the rounded corners take the ends of the bottom edge away
    const int inset = std::max(kMargin, std::min(cornerRadius, cover.height() / 2) * 3 / 4);
    const QRectF track(cover.left() + inset, cover.bottom() - kMargin - kHeight + 1,
                       cover.width() - 2 * inset, kHeight);
    if (track.width() <= 0)
        return;
    const qreal r = kHeight / 2.0;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // a grey track reads on light and dark pictures alike
    p.setBrush(QColor(128, 128, 128, 170));
    p.drawRoundedRect(track.adjusted(-1, -1, 1, 1), r + 1, r + 1);
    QRectF done = track;
    done.setWidth(std::max<qreal>(kHeight, track.width() * std::clamp(share, 0.0, 1.0)));
    p.setBrush(QColor(0x40, 0x9E, 0xFF));
    p.drawRoundedRect(done, r, r);
    p.restore();
}

} // namespace vesk::ui
