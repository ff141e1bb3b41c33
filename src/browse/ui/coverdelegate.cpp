#include "browse/ui/coverdelegate.h"
#include "widgets/skin.h"

#include "core/state.h"
#include "browse/ui/covermodel.h"
#include "browse/ui/tileglyphs.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vesk::ui
{

namespace
{

QColor colourOf(uint32_t argb)
{
    return QColor::fromRgba(static_cast<QRgb>(argb));
}

QStaticText laidOut(const QString &text, const QFont &font, int width)
{
    QStaticText st(QFontMetrics(font).elidedText(text, Qt::ElideRight, width));
    st.setTextFormat(Qt::PlainText);
    st.prepare(QTransform(), font);
    return st;
}

void drawLine(QPainter &p, const QRect &rect, const QStaticText &text, const QFont &font,
              const QColor &colour)
{
    if (text.text().isEmpty())
        return;
    p.setFont(font);
    p.setPen(colour);
    const int top = rect.top() + (rect.height() - QFontMetrics(font).height()) / 2;
    p.drawStaticText(QPointF(rect.left(), top), text);
}

// Three box blurs of the alpha channel: close enough to a Gaussian for a shadow.
// Works on the alpha bytes of a premultiplied black picture, by scan line.
void blurAlpha(QImage &img, int radius)
{
    const int w = img.width(), h = img.height();
    std::vector<int> a(static_cast<std::size_t>(w * h)), tmp(a.size());
    for (int y = 0; y < h; ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        for (int x = 0; x < w; ++x)
            a[static_cast<std::size_t>(y * w + x)] = qAlpha(line[x]);
    }
    // one pass along lines (step 1) or columns (step w), a running sum over
    // the window that stops at the picture's edge
    auto pass = [&](const std::vector<int> &from, std::vector<int> &to, bool horizontal) {
        const int n = horizontal ? w : h, lines = horizontal ? h : w;
        const std::size_t step = horizontal ? 1 : static_cast<std::size_t>(w);
        for (int line = 0; line < lines; ++line) {
            const std::size_t base =
                horizontal ? static_cast<std::size_t>(line * w) : static_cast<std::size_t>(line);
            int sum = 0;
            for (int k = 0; k <= std::min(n - 1, radius); ++k)
                sum += from[base + k * step];
            for (int i = 0; i < n; ++i) {
                const int lo = std::max(0, i - radius), hi = std::min(n - 1, i + radius);
                to[base + i * step] = sum / (hi - lo + 1);
                if (i + radius + 1 < n)
                    sum += from[base + (i + radius + 1) * step];
                if (i - radius >= 0)
                    sum -= from[base + (i - radius) * step];
            }
        }
    };
    for (int round = 0; round < 3; ++round) {
        pass(a, tmp, true);
        pass(tmp, a, false);
    }
    for (int y = 0; y < h; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = qRgba(0, 0, 0, a[static_cast<std::size_t>(y * w + x)]);
    }
}

// A selected tile: the cover tinted and framed in the accent colour, with a
// tick in its corner, so the selection reads at a glance in either skin.
void paintSelected(QPainter &p, const QRect &box, Skin skin)
{
    if (box.isEmpty())
        return;
    QColor accent = skinColours(skin).accent;
    QColor tint = accent;
    tint.setAlpha(70);
    QPainterPath frame;
    frame.addRoundedRect(QRectF(box).adjusted(1.5, 1.5, -1.5, -1.5), 6, 6);
    p.fillPath(frame, tint);
    p.setPen(QPen(accent, 3));
    p.drawPath(frame);
    const int d = std::clamp(box.width() / 7, 18, 30);
    const QRectF dot(box.left() + 8, box.top() + 8, d, d);
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(accent);
    p.drawEllipse(dot);
    QPainterPath tick;
    tick.moveTo(dot.left() + d * 0.27, dot.top() + d * 0.52);
    tick.lineTo(dot.left() + d * 0.44, dot.top() + d * 0.69);
    tick.lineTo(dot.left() + d * 0.74, dot.top() + d * 0.34);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, std::max(2.0, d / 9.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(tick);
}

} // namespace

CoverDelegate::CoverDelegate(const CoverModel &model, const BrowseState &browse, const AppearanceState &appearance, QObject *parent)
    : QStyledItemDelegate(parent), m_model(model), m_browse(browse), m_appearance(appearance), m_texts(4000)
{
    // texts are laid out once per wall, and again when the tiles change size
    connect(&model, &QAbstractItemModel::modelReset, this, [this] { m_texts.clear(); });
    connect(&model, &QAbstractItemModel::layoutChanged, this, [this] { m_texts.clear(); });
    // the texts are kept by row: a removed tile moves every later title up one
    connect(&model, &QAbstractItemModel::rowsRemoved, this, [this] { m_texts.clear(); });
    connect(&model, &QAbstractItemModel::rowsInserted, this, [this] { m_texts.clear(); });
    connect(&model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &, const QModelIndex &, const QList<int> &roles) {
                if (roles.contains(CoverModel::SubtitleRole))
                    m_texts.clear();
            });
    // Load the two faces (and the CJK fallback behind them) now, while the
    // wall is built: the font database's first look-up and the face's
    // set-up would otherwise land in the wall's first paint.
    for (const bool bold : {true, false})
        QFontMetrics(lineFont(bold)).horizontalAdvance(QStringLiteral("影片 Title 01"));
}

QFont CoverDelegate::lineFont(bool bold)
{
    QFont f;
    f.setFamilies({QStringLiteral("微软雅黑"), QStringLiteral("Microsoft YaHei"),
                   QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans")});
    f.setPixelSize(14);
    f.setBold(bold);
    return f;
}

QSize CoverDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    // uniform: the wall asks once and lays out every tile from it
    return m_model.geometry().tileSize();
}

const CoverDelegate::TileText &CoverDelegate::textOf(const QModelIndex &index) const
{
    if (const TileText *t = m_texts.object(index.row()))
        return *t;
    static const QFont bold = lineFont(true);
    static const QFont regular = lineFont(false);
    const int width = m_model.geometry().layer(0).width() - 2;
    auto *t =
        new TileText{laidOut(index.data(Qt::DisplayRole).toString(), bold, width),
                     laidOut(index.data(CoverModel::SubtitleRole).toString(), regular, width)};
    m_texts.insert(index.row(), t);
    return *t;
}

QImage blurredShadowImage(QSize box, int radius, qreal dpr)
{
    const QSize size = box + QSize(2 * kShadowMargin, 2 * kShadowMargin);
    QImage img(size * dpr, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 110));
        p.drawRoundedRect(
            QRectF(kShadowMargin, kShadowMargin + kShadowDrop, box.width(), box.height()), radius,
            radius);
    }
    // black with an alpha is the same premultiplied or not
    blurAlpha(img, static_cast<int>(std::lround(2 * dpr)));
    return img;
}

QImage coverShadowImage(QSize box, int radius, qreal dpr)
{
    // Along a straight edge the blurred shadow is the same at every point, so
    // the shadow of a small box with the same corners, its middle column and
    // row repeated, is the shadow of any larger one: a few thousand pixels
    // blurred instead of the whole cover's area, which would cost a new
    // scale's first paint several milliseconds. The middle must lie clear of
    // the corners by the blur's reach (three passes of its radius), and the
    // stretch must be whole device pixels.
    const int blur = static_cast<int>(std::lround(2 * dpr));
    const int clear = static_cast<int>(std::ceil((3 * blur + 2) / dpr));
    const QSize small(std::min(box.width(), 2 * (radius + clear) + 1),
                      std::min(box.height(), 2 * (radius + clear) + 1));
    if (dpr != std::floor(dpr) || small == box)
        return blurredShadowImage(box, radius, dpr);
    const QImage from = blurredShadowImage(small, radius, dpr);
    QImage img((box + QSize(2 * kShadowMargin, 2 * kShadowMargin)) * dpr,
               QImage::Format_ARGB32_Premultiplied);
    // the middle of the small box (which the drop puts below the picture's middle)
    const int midX = static_cast<int>((kShadowMargin + small.width() / 2) * dpr);
    const int midY = static_cast<int>((kShadowMargin + kShadowDrop + small.height() / 2) * dpr);
    const int extraX = img.width() - from.width(), extraY = img.height() - from.height();
    for (int y = 0; y < img.height(); ++y) {
        const int sy = y < midY ? y : (y >= midY + extraY ? y - extraY : midY);
        const QRgb *in = reinterpret_cast<const QRgb *>(from.constScanLine(sy));
        QRgb *out = reinterpret_cast<QRgb *>(img.scanLine(y));
        std::copy(in, in + midX, out);
        std::fill(out + midX, out + midX + extraX, in[midX]);
        std::copy(in + midX, in + from.width(), out + midX + extraX);
    }
    return img;
}

const CoverDelegate::ShadowRim &CoverDelegate::shadowFor(QSize box, int radius, qreal dpr) const
{
    if (box == m_shadow.box && radius == m_shadow.radius && dpr == m_shadow.dpr)
        return m_shadow;
    const QSize size = box + QSize(2 * kShadowMargin, 2 * kShadowMargin);
    const QImage img = coverShadowImage(box, radius, dpr);

    // only the rim shows: the cover covers the rest
    const int inset = radius + kShadowMargin;
    const QRect rim[] = {
        {0, size.height() - inset - kShadowDrop, size.width(), inset + kShadowDrop},  // bottom
        {0, 0, size.width(), inset},                                                  // top
        {0, inset, inset, size.height() - 2 * inset - kShadowDrop},                   // left
        {size.width() - inset, inset, inset, size.height() - 2 * inset - kShadowDrop}, // right
    };
    const QPoint origin(-kShadowMargin, -kShadowMargin);
    for (int i = 0; i < 4; ++i) {
        const QRect part = rim[i];
        const QRect device(std::lround(part.x() * dpr), std::lround(part.y() * dpr),
                           std::lround(part.width() * dpr), std::lround(part.height() * dpr));
        m_shadow.pieces[i] =
            part.isEmpty() ? QPixmap() : QPixmap::fromImage(img.copy(device));
        m_shadow.pieces[i].setDevicePixelRatio(dpr);
        m_shadow.places[i] = origin + part.topLeft();
    }
    m_shadow.box = box;
    m_shadow.radius = radius;
    m_shadow.dpr = dpr;
    return m_shadow;
}

const QPixmap &CoverDelegate::glyphPixmap(TileGlyph glyph, bool on, QSize size, qreal dpr) const
{
    // a few glyphs of three sizes per tile size: made again when the tiles change
    if (dpr != m_glyphDpr || m_glyphs.size() > 32) {
        m_glyphs.clear();
        m_glyphDpr = dpr;
    }
    const qint64 key = (static_cast<qint64>(size.width()) << 32) |
                       (static_cast<qint64>(size.height()) << 8) |
                       (static_cast<int>(glyph) * 2 + (on ? 1 : 0));
    auto it = m_glyphs.find(key);
    if (it == m_glyphs.end()) {
        QPixmap pm(size * dpr);
        pm.setDevicePixelRatio(dpr);
        pm.fill(Qt::transparent);
        QPainter gp(&pm);
        paintTileGlyph(gp, glyph, QRectF(QPointF(0, 0), size), on);
        gp.end();
        it = m_glyphs.insert(key, pm);
    }
    return *it;
}

const QPixmap &CoverDelegate::veilPixmap(QSize size, qreal radius, qreal dpr) const
{
    if (m_veil.deviceIndependentSize().toSize() == size && m_veil.devicePixelRatio() == dpr &&
        m_veilRadius == radius)
        return m_veil;
    m_veil = QPixmap(size * dpr);
    m_veil.setDevicePixelRatio(dpr);
    m_veil.fill(Qt::transparent);
    QPainter vp(&m_veil);
    vp.setRenderHint(QPainter::Antialiasing);
    vp.setPen(Qt::NoPen);
    vp.setBrush(QColor(0, 0, 0, 77));
    vp.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), radius, radius);
    vp.end();
    m_veilRadius = radius;
    return m_veil;
}

const QPixmap &CoverDelegate::zoomedCover(const QPixmap &cover, QSize size) const
{
    const qreal dpr = cover.devicePixelRatio();
    if (m_zoomedFrom == cover.cacheKey() && m_zoomed.deviceIndependentSize().toSize() == size)
        return m_zoomed;
    m_zoomed = cover.scaled(size * dpr, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    m_zoomed.setDevicePixelRatio(dpr);
    m_zoomedFrom = cover.cacheKey();
    return m_zoomed;
}

void CoverDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const
{
    const TileGeometry &g = m_model.geometry();
    const int row = index.row();
    const bool hovered = row == m_model.hoveredRow();
    QPainter &p = *painter;
    p.save();
    p.translate(option.rect.topLeft());
    // No smooth pixmap transform for the blits: with it the raster engine
    // draws even an unscaled picture span by span through Qt's GUI thread
    // pool and the UI thread waits for the pool; only the scaled covers below
    // turn it on.
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);

    // layers 0 and 1: the title and subtitle lines
    static const QFont bold = lineFont(true);
    static const QFont regular = lineFont(false);
    const TileText &text = textOf(index);
    drawLine(p, g.layer(0), text.title, bold, colourOf(m_appearance.textColour));
    drawLine(p, g.layer(1), text.subtitle, regular, colourOf(m_appearance.secondaryColour));

    // layer 2: the cover, on a soft shadow of which only the rim is drawn
    const QPixmap cover = m_model.cover(row);
    const QRect box = g.layer(2);
    if (!cover.isNull() && !hovered) {
        const int r = std::min(m_browse.coverRadius, box.height() / 2);
        const ShadowRim &shadow =
            shadowFor(box.size(), std::max(r, 4), cover.devicePixelRatio());
        for (int i = 0; i < 4; ++i)
            if (!shadow.pieces[i].isNull())
                p.drawPixmap(box.topLeft() + shadow.places[i], shadow.pieces[i]);
    }
    if (!cover.isNull()) {
        if (cover.deviceIndependentSize().toSize() == box.size()) {
            p.drawPixmap(box.topLeft(), cover);
        } else {
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawPixmap(box, cover);
            p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        }
    }

    // how far the person got: a thin bar along the bottom of the cover
    const double progress = index.data(CoverModel::ProgressRole).toDouble();
    if (progress >= 0 && !hovered)
        paintProgressBar(p, box, m_browse.coverRadius, progress);

    if (hovered) {
        // layer 3: the cover again, a touch larger; layer 4: the veil
        const qreal dpr = p.device()->devicePixelRatioF();
        const QRect zoom = g.layer(3);
        if (!cover.isNull())
            p.drawPixmap(zoom.topLeft(), zoomedCover(cover, zoom.size()));
        const QRect veil = g.layer(4);
        const qreal r = std::min<qreal>(m_browse.coverRadius, veil.height() / 2.0);
        if (!veil.isEmpty())
            p.drawPixmap(veil.topLeft(), veilPixmap(veil.size(), r, dpr));
        if (progress >= 0)
            paintProgressBar(p, zoom, m_browse.coverRadius, progress);
        // layers 5 to 8: play, item menu, favourite, watched
        const std::pair<TileGlyph, bool> glyphs[] = {
            {TileGlyph::Play, false},
            {TileGlyph::ItemMenu, false},
            {TileGlyph::Favourite, m_model.favouriteIconOn()},
            {TileGlyph::Watched, m_model.watchedIconOn()},
        };
        for (int i = 0; i < 4; ++i) {
            const QRect at = g.layer(5 + i);
            if (!at.isEmpty())
                p.drawPixmap(at.topLeft(),
                             glyphPixmap(glyphs[i].first, glyphs[i].second, at.size(), dpr));
        }
    }

    // layer 9: the watched badge, drawn once per size and blitted after
    if (index.data(CoverModel::BadgeRole).toBool()) {
        const QRect badge = g.layer(9);
        p.drawPixmap(badge.topLeft(), glyphPixmap(TileGlyph::WatchedBadge, true, badge.size(),
                                                  p.device()->devicePixelRatioF()));
    }
    if (option.state & QStyle::State_Selected)
        paintSelected(p, hovered ? g.layer(3) : box, m_appearance.skin);
    p.restore();
}

} // namespace vesk::ui
