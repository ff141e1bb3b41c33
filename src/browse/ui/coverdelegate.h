#pragma once
// Paints one tile of a cover wall as its ten layers, at the places the tile
// geometry gives them. Paints only: the texts, the cover and the hover state
// all come from the CoverModel. The wall lies over the window's picture, so
// every scroll repaints every tile on screen: a tile costs two pixmap blits
// and two laid-out texts, with nothing scaled or shaped while scrolling.

#include "browse/ui/tileglyphs.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QStaticText>
#include <QStyledItemDelegate>

namespace vesk
{
struct BrowseState;
struct AppearanceState;
}

namespace vesk::ui
{

class CoverModel;

// The soft shadow under a cover: a rounded box of the cover's size and corner
// radius, dropped kShadowDrop pixels and blurred, on a picture kShadowMargin
// larger on every side (ARGB32 premultiplied, at dpr).
constexpr int kShadowMargin = 8; // room for the blur around the cover
constexpr int kShadowDrop = 3;   // the light comes from above
QImage coverShadowImage(QSize box, int radius, qreal dpr);
// The same, blurred over the whole picture (what coverShadowImage stretches).
QImage blurredShadowImage(QSize box, int radius, qreal dpr);

// The progress of a title in progress: a thin bar inside the bottom edge of
// the cover box, clear of its rounded corners, filled to the share watched.
void paintProgressBar(QPainter &p, const QRect &cover, int cornerRadius, double share);

class CoverDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // Colours and the corner radius of the veil are read from state at paint time.
    CoverDelegate(const CoverModel &model, const BrowseState &browse, const AppearanceState &appearance, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The title and subtitle fonts ("微软雅黑" 14, bold and regular, with a
    // CJK fallback where that face is missing).
    static QFont lineFont(bool bold);

private:
    struct TileText {
        QStaticText title, subtitle;
    };
    const TileText &textOf(const QModelIndex &index) const;
    // The rim of a soft shadow under a cover of this size and radius, made
    // once per size: four pieces (bottom, top, left, right) with the place of
    // each relative to the cover's top left corner. Each piece is blitted
    // whole at a point: a blit with a source rectangle goes span by span
    // through Qt's GUI thread pool, and the UI thread waits for it.
    struct ShadowRim {
        QSize box;
        int radius = -1;
        qreal dpr = 0;
        QPixmap pieces[4];
        QPoint places[4];
    };
    const ShadowRim &shadowFor(QSize box, int radius, qreal dpr) const;
    // The hovered tile's pieces as pixmaps, each drawn once and then blitted:
    // the pointer rests on the wall while the wheel scrolls it, so a hovered
    // tile is in nearly every frame. Shapes and scaled pictures drawn there
    // each time would go span by span through Qt's GUI thread pool.
    // The glyphs (hover icons and the watched badge) by glyph, state and size.
    const QPixmap &glyphPixmap(TileGlyph glyph, bool on, QSize size, qreal dpr) const;
    const QPixmap &veilPixmap(QSize size, qreal radius, qreal dpr) const;
    const QPixmap &zoomedCover(const QPixmap &cover, QSize size) const;

    const CoverModel &m_model;
    const BrowseState &m_browse;
    const AppearanceState &m_appearance;
    mutable QCache<int, TileText> m_texts;
    mutable ShadowRim m_shadow;
    // glyph pixmaps by size, glyph and state, at m_glyphDpr
    mutable QHash<qint64, QPixmap> m_glyphs;
    mutable qreal m_glyphDpr = 0;
    mutable QPixmap m_veil;
    mutable qreal m_veilRadius = -1;
    mutable QPixmap m_zoomed;
    mutable qint64 m_zoomedFrom = 0;
};

} // namespace vesk::ui
