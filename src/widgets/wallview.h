#pragma once
// The tile walls (图标列表框_*). An icon-mode list view with uniform items;
// the cover wall sets its own model and delegate. While the model is empty the
// view shows a quiet hint instead of a blank area.
//
// A wall of tiles (setFillWidth) lays its tiles out on a grid that fills the
// width: as many columns as fit with at least spacing() between them, and the
// width left over shared out evenly between the columns, each tile centred in
// its column; rows are spacing() apart. Tiles keep their size; the grid
// follows the view's width and the tile size. A changed tile repaints its own rectangle only, and tiles changed
// in one turn of the event loop are repainted as one rectangle, never as a
// region of many: the raster engine draws into a rectangle with plain SIMD
// blends, while into a region it goes span by span through Qt's GUI thread
// pool and waits for it.

#include <QListView>
#include <QPixmap>

#include <optional>
#include <utility>

namespace vesk::ui
{

class WallView : public QListView
{
    Q_OBJECT
public:
    WallView(QWidget *parent, const char *name);

    void setEmptyText(const QString &text);
    QString emptyText() const { return m_emptyText; }

    void setFillWidth(bool on);
    [[nodiscard]] bool fillsWidth() const { return m_fillWidth; }
    // The grid of a wall of tiles for a layout width: columns and column width.
    struct Grid {
        int columns = 0;
        int columnWidth = 0;
    };
    [[nodiscard]] static Grid gridFor(int layoutWidth, int tileWidth, int spacing);
    // Columns of the grid now in use (0 when the wall has no tiles or does not fill).
    [[nodiscard]] int columnCount() const { return m_columns; }
    // The items of the `rows` grid rows just beyond the view, below it for a
    // positive direction and above it for a negative one, as [first, last);
    // empty when the wall does not fill its width.
    [[nodiscard]] std::pair<int, int> itemsAhead(int direction, int rows) const;

    void setModel(QAbstractItemModel *model) override;

    // Room above the tiles for a bar over the wall (the selection's); the
    // tiles and the scroll bar start below it.
    void setTopInset(int pixels);

    // Where the pointer is over the viewport, in its coordinates; nullopt when
    // it is elsewhere. Kept from the viewport's own pointer events, so asking
    // costs no round trip to the display server.
    [[nodiscard]] std::optional<QPoint> pointerInViewport() const;

protected:
    bool viewportEvent(QEvent *event) override;
    void verticalScrollbarValueChanged(int value) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;

private:
    // Recomputes the grid from the tile size and the width the layout gets.
    void updateGrid();
    [[nodiscard]] int layoutWidth() const;

    QString m_emptyText;
    // the empty hint's logo, redrawn only when the text colour changes
    QPixmap m_emptyLogo;
    QColor m_emptyLogoColour;

    bool m_fillWidth = false;
    int m_topInset = 0;
    int m_columns = 0;
    // tiles changed since the last paint, as one rectangle
    QRect m_dirtyTiles;
    std::optional<QPoint> m_pointer;
    QList<QMetaObject::Connection> m_modelLinks;
};

} // namespace vesk::ui
