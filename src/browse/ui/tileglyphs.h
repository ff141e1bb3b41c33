#pragma once
// The vector artwork of the cover walls: the hover icons of a tile, the
// watched badge, the placeholder cover and the sort direction arrows. Drawn
// with QPainter at any size, so they stay sharp at every cover scale.

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QRectF>

class QPainter;

namespace vesk::ui
{

enum class TileGlyph { Play, ItemMenu, Favourite, Watched, WatchedBadge };

// Paints a glyph filling rect. `on` selects the marked state of the favourite
// and watched icons; the others ignore it.
void paintTileGlyph(QPainter &p, TileGlyph glyph, const QRectF &rect, bool on);

// The built-in placeholder cover at its native 220 x 331: a white picture
// glyph on a pale pink ground.
QImage placeholderCoverImage();

// The sort button's direction icon, drawn in the skin's text colour.
QIcon sortDirectionIcon(bool descending, const QColor &colour, int size = 20);

} // namespace vesk::ui
