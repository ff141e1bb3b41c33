#include "browse/ui/coverdelegate.h"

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

constexpr int kShadowMargin = 8; // room for the blur around the cover
constexpr int kShadowDrop = 3;   // the light comes from above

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
void blurAlpha(QImage &img, int radius)
{
    const int w = img.width(), h = img.height();
    std::vector<int> a(static_cast<std::size_t>(w * h)), tmp(a.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            a[static_cast<std::size_t>(y * w + x)] = qAlpha(img.pixel(x, y));
    auto pass = [&](std::vector<int> &from, std::vector<int> &to, bool horizontal) {
        const int n = horizontal ? w : h, lines = horizontal ? h : w;
        for (int line = 0; line < lines; ++line) {
            auto at = [&](int i) -> int & {
                const int x = horizontal ? i : line, y = horizontal ? line : i;
                return from[static_cast<std::size_t>(y * w + x)];
            };
            for (int i = 0; i < n; ++i) {
                int sum = 0, count = 0;
                for (int k = std::max(0, i - radius); k <= std::min(n - 1, i + radius);
                     ++k, ++count)
                    sum += at(k);
                const int x = horizontal ? i : line, y = horizontal ? line : i;
                to[static_cast<std::size_t>(y * w + x)] = sum / std::max(count, 1);
            }
        }
    };
    for (int round = 0; round < 3; ++round) {
        pass(a, tmp, true);
        pass(tmp, a, false);
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgba(0, 0, 0, a[static_cast<std::size_t>(y * w + x)]));
}

} // namespace

CoverDelegate::CoverDelegate(const CoverModel &model, const BrowseState &browse, const AppearanceState &appearance, QObject *parent)
    : QStyledItemDelegate(parent), m_model(model), m_browse(browse), m_appearance(appearance), m_texts(4000)
{
    // texts are laid out once per wall, and again when the tiles change size
    connect(&model, &QAbstractItemModel::modelReset, this, [this] { m_texts.clear(); });
    connect(&model, &QAbstractItemModel::layoutChanged, this, [this] { m_texts.clear(); });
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

const QPixmap &CoverDelegate::shadowFor(QSize box, int radius, qreal dpr) const
{
    if (box == m_shadowBox && radius == m_shadowRadius && m_shadow.devicePixelRatio() == dpr)
        return m_shadow;
    const QSize size = box + QSize(2 * kShadowMargin, 2 * kShadowMargin);
    QImage img(size * dpr, QImage::Format_ARGB32);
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
    blurAlpha(img, static_cast<int>(std::lround(2 * dpr)));
    m_shadow = QPixmap::fromImage(img.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    m_shadow.setDevicePixelRatio(dpr);
    m_shadowBox = box;
    m_shadowRadius = radius;
    return m_shadow;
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
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                     QPainter::TextAntialiasing);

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
        const QPixmap &shadow = shadowFor(box.size(), std::max(r, 4), cover.devicePixelRatio());
        const qreal dpr = shadow.devicePixelRatio();
        const QPoint origin = box.topLeft() - QPoint(kShadowMargin, kShadowMargin);
        const int inset = std::max(r, 4) + kShadowMargin;
        const QSize s = shadow.deviceIndependentSize().toSize();
        const QRect rim[] = {
            {0, s.height() - inset - kShadowDrop, s.width(), inset + kShadowDrop},   // bottom
            {0, 0, s.width(), inset},                                                // top
            {0, inset, inset, s.height() - 2 * inset - kShadowDrop},                 // left
            {s.width() - inset, inset, inset, s.height() - 2 * inset - kShadowDrop}, // right
        };
        for (const QRect &part : rim)
            p.drawPixmap(
                part.translated(origin), shadow,
                QRectF(part.x() * dpr, part.y() * dpr, part.width() * dpr, part.height() * dpr));
    }
    if (!cover.isNull()) {
        if (cover.deviceIndependentSize().toSize() == box.size())
            p.drawPixmap(box.topLeft(), cover);
        else
            p.drawPixmap(box, cover);
    }

    if (hovered) {
        // layer 3: the cover again, a touch larger; layer 4: the veil
        if (!cover.isNull())
            p.drawPixmap(g.layer(3), cover);
        const QRect veil = g.layer(4);
        const qreal r = std::min<qreal>(m_browse.coverRadius, veil.height() / 2.0);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 77));
        p.drawRoundedRect(QRectF(veil), r, r);
        // layers 5 to 8: play, item menu, favourite, watched
        paintTileGlyph(p, TileGlyph::Play, g.layer(5), false);
        paintTileGlyph(p, TileGlyph::ItemMenu, g.layer(6), false);
        paintTileGlyph(p, TileGlyph::Favourite, g.layer(7), m_model.favouriteIconOn());
        paintTileGlyph(p, TileGlyph::Watched, g.layer(8), m_model.watchedIconOn());
    }

    // layer 9: the watched badge, drawn once per size and blitted after
    if (index.data(CoverModel::BadgeRole).toBool()) {
        const QRect badge = g.layer(9);
        const qreal dpr = p.device()->devicePixelRatioF();
        if (m_badge.deviceIndependentSize().toSize() != badge.size() ||
            m_badge.devicePixelRatio() != dpr) {
            m_badge = QPixmap(badge.size() * dpr);
            m_badge.setDevicePixelRatio(dpr);
            m_badge.fill(Qt::transparent);
            QPainter bp(&m_badge);
            paintTileGlyph(bp, TileGlyph::WatchedBadge, QRectF(QPointF(0, 0), badge.size()), true);
        }
        p.drawPixmap(badge.topLeft(), m_badge);
    }
    p.restore();
}

} // namespace vesk::ui
