#include "widgets/wallview.h"

#include "widgets/controls.h"

#include <QCursor>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <QStandardItemModel>

namespace vesk::ui
{

WallView::WallView(QWidget *parent, const char *name) : QListView(parent)
{
    setObjectName(u8(name));
    setRole(this, "wall");
    setViewMode(QListView::IconMode);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    setSpacing(12);
    setModel(new QStandardItemModel(this));
}

void WallView::setEmptyText(const QString &text)
{
    m_emptyText = text;
    viewport()->update();
}

WallView::Grid WallView::gridFor(int layoutWidth, int tileWidth, int spacing)
{
    if (tileWidth <= 0)
        return {};
    // The grid's cells start at the left edge and each tile sits centred in
    // its cell, so a column's share of the spare width falls half on either
    // side of its tile: gaps between tiles are at least `spacing` plus a bit,
    // the edges half a gap. One column always, however narrow the wall.
    const int columns = std::max(1, (layoutWidth - spacing) / (tileWidth + spacing));
    // the list view starts a new row when a cell would reach the last pixel
    const int columnWidth = std::max(tileWidth, (layoutWidth - 1) / columns);
    return {columns, columnWidth};
}

void WallView::setFillWidth(bool on)
{
    if (m_fillWidth == on)
        return;
    m_fillWidth = on;
    // grid cells start at the top of the viewport: the strip above the first
    // row is kept outside it, as wide as the gap between two rows
    setViewportMargins(0, (on ? spacing() : 0) + m_topInset, 0, 0);
    if (!on) {
        m_columns = 0;
        setGridSize(QSize());
    }
    updateGrid();
}

void WallView::setTopInset(int pixels)
{
    if (m_topInset == pixels)
        return;
    m_topInset = pixels;
    setViewportMargins(0, (m_fillWidth ? spacing() : 0) + m_topInset, 0, 0);
}

void WallView::setModel(QAbstractItemModel *model)
{
    for (const QMetaObject::Connection &c : std::as_const(m_modelLinks))
        disconnect(c);
    m_modelLinks.clear();
    QListView::setModel(model);
    if (model) {
        // the tile size comes from the delegate, and changes with the model's make
        m_modelLinks << connect(model, &QAbstractItemModel::modelReset, this,
                                &WallView::updateGrid);
        m_modelLinks << connect(model, &QAbstractItemModel::layoutChanged, this,
                                &WallView::updateGrid);
        m_modelLinks << connect(model, &QAbstractItemModel::rowsInserted, this,
                                &WallView::updateGrid);
        m_modelLinks << connect(model, &QAbstractItemModel::rowsRemoved, this,
                                &WallView::updateGrid);
    }
    updateGrid();
}

int WallView::layoutWidth() const
{
    // the width the list view lays its items out in: it keeps room for a
    // vertical scroll bar that is shown as needed, so that the columns do not
    // change when the bar comes and goes
    int width = maximumViewportSize().width();
    if (verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded)
        width -= style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
    return width;
}

void WallView::updateGrid()
{
    if (!m_fillWidth)
        return;
    QAbstractItemModel *m = model();
    const QModelIndex first = m && m->rowCount(rootIndex()) > 0 ? m->index(0, 0, rootIndex())
                                                                 : QModelIndex();
    const QSize tile = first.isValid() ? sizeHintForIndex(first) : QSize();
    if (!tile.isValid() || tile.isEmpty()) {
        m_columns = 0;
        if (gridSize().isValid())
            setGridSize(QSize());
        return;
    }
    const Grid grid = gridFor(layoutWidth(), tile.width(), spacing());
    m_columns = grid.columns;
    const QSize cell(grid.columnWidth, tile.height() + spacing());
    if (gridSize() != cell)
        setGridSize(cell);
}

std::pair<int, int> WallView::itemsAhead(int direction, int rows) const
{
    const int rowHeight = gridSize().height();
    if (m_columns <= 0 || rowHeight <= 0 || direction == 0 || rows <= 0)
        return {0, 0};
    const int top = verticalOffset();
    const int firstRow = top / rowHeight;
    const int lastRow = (top + viewport()->height() - 1) / rowHeight;
    const int from = direction > 0 ? lastRow + 1 : std::max(0, firstRow - rows);
    const int to = direction > 0 ? lastRow + 1 + rows : firstRow;
    return {from * m_columns, to * m_columns};
}

void WallView::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    updateGrid();
}

void WallView::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    // The viewport lies over the window's picture, so a scroll repaints all of
    // it, and the scroll bar beside it repaints too. Marking the whole view
    // makes the two one rectangle: painted under a clip of several
    // rectangles, the picture behind goes span by span through Qt's GUI
    // thread pool instead of being copied.
    if (m_fillWidth)
        update();
}

bool WallView::viewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Enter:
        m_pointer = static_cast<QEnterEvent *>(event)->position().toPoint();
        break;
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        m_pointer = static_cast<QMouseEvent *>(event)->position().toPoint();
        break;
    case QEvent::Leave:
        m_pointer.reset();
        break;
    default:
        break;
    }
    return QListView::viewportEvent(event);
}

std::optional<QPoint> WallView::pointerInViewport() const
{
    if (!viewport()->underMouse())
        return std::nullopt;
    // under the pointer without an event of its own (shown under a resting
    // pointer): ask the display server once
    return m_pointer ? m_pointer : viewport()->mapFromGlobal(QCursor::pos());
}

void WallView::verticalScrollbarValueChanged(int value)
{
    // The item view asks the display server where the pointer is at every
    // step of a scroll, to move its hover index: a round trip that waits for
    // the server to finish the frames before it. A wall of tiles keeps its
    // own hover, from pointerInViewport().
    if (!m_fillWidth) {
        QListView::verticalScrollbarValueChanged(value);
        return;
    }
    if (model() && value == verticalScrollBar()->maximum() && model()->canFetchMore(rootIndex()))
        model()->fetchMore(rootIndex());
}

void WallView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                           const QList<int> &roles)
{
    // a wall of tiles has no editors and tiles of one size: a changed tile
    // needs its pixels repainted and nothing else
    if (!m_fillWidth || topLeft != bottomRight || !topLeft.isValid()) {
        QListView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    const QRect tile = visualRect(topLeft);
    if (!tile.intersects(viewport()->rect()))
        return;
    m_dirtyTiles |= tile;
    viewport()->update(m_dirtyTiles);
}

void WallView::paintEvent(QPaintEvent *event)
{
    m_dirtyTiles = QRect();
    QListView::paintEvent(event);
    if (m_emptyText.isEmpty() || (model() && model()->rowCount(rootIndex()) > 0))
        return;
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    QColor c = palette().color(QPalette::Text);
    c.setAlphaF(0.45);
    const QRect area = viewport()->rect();
    const QRect iconBox(area.center().x() - 28, area.center().y() - 64, 56, 56);
    if (m_emptyLogo.isNull() || m_emptyLogoColour != c) {
        m_emptyLogo = makePixmap(IconKind::Logo, c, 56);
        m_emptyLogoColour = c;
    }
    p.drawPixmap(iconBox, m_emptyLogo);
    p.setPen(c);
    QFont f = font();
    f.setPixelSize(15);
    p.setFont(f);
    p.drawText(QRect(area.left(), iconBox.bottom() + 12, area.width(), 32), Qt::AlignCenter,
               m_emptyText);
}

} // namespace vesk::ui
