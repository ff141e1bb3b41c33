/*
 * An event filter on a view's viewport that turns a left press followed by a long enough move into
 * a drag of file URLs. A press records a persistent index and the point; a release clears them. A
 * move with the left button still held and beyond the drag distance builds the data with
 * mimeDataFor() and runs a QDrag. Only that move is consumed, so presses and clicks still reach
 * the wall. The filter is a child of the view, found again through findChild.
 */
#include "browse/ui/tiledrag.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDrag>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

#include <algorithm>

namespace vesk::ui
{

namespace
{

// A file URL from the folder's exact bytes: a name that is not UTF-8 (an old
// GBK archive) still names the same folder on the other side.
QUrl folderUrl(const QByteArray &key)
{
    return QUrl::fromEncoded("file://" + key.toPercentEncoding("/"), QUrl::StrictMode);
}

} // namespace

TileDrag::TileDrag(QAbstractItemView *view, int keyRole)
    : QObject(view), m_view(view), m_keyRole(keyRole)
{
}

void TileDrag::attach(QAbstractItemView *view, int keyRole)
{
    // An existing filter is reused, so a view never gets a second TileDrag, and the keyRole of a
    // later call is ignored.
    auto *drag = view->findChild<TileDrag *>(QString(), Qt::FindDirectChildrenOnly);
    if (!drag)
        drag = new TileDrag(view, keyRole);
    // installed anew, it is the first filter again
    view->viewport()->installEventFilter(drag);
}

QMimeData *TileDrag::mimeDataFor(const QAbstractItemView &view, const QModelIndex &pressed,
                                 int keyRole)
{
    QModelIndexList tiles;
    const QItemSelectionModel *selection = view.selectionModel();
    if (selection && selection->isSelected(pressed)) {
        tiles = selection->selectedIndexes();
        // in the wall's order, whatever order they were picked in
        std::sort(tiles.begin(), tiles.end(),
                  [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    } else {
        tiles << pressed;
    }
    QList<QUrl> urls;
    for (const QModelIndex &tile : tiles) {
        const QByteArray key = tile.data(keyRole).toByteArray();
        // Only keys that start with '/' become URLs; other tiles are left out of the drag.
        if (key.startsWith('/'))
            urls << folderUrl(key);
    }
    if (urls.isEmpty())
        return nullptr;
    auto *data = new QMimeData;
    data->setUrls(urls);
    return data;
}

bool TileDrag::eventFilter(QObject *, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *me = static_cast<QMouseEvent *>(event);
        // A press with any other button, or a press on empty space, leaves an invalid index, so no
        // drag can start from it.
        m_pressed = me->button() == Qt::LeftButton
                        ? QPersistentModelIndex(m_view->indexAt(me->position().toPoint()))
                        : QPersistentModelIndex();
        m_pressAt = me->position().toPoint();
        return false;
    }
    case QEvent::MouseButtonRelease:
        m_pressed = QPersistentModelIndex();
        return false;
    case QEvent::MouseMove: {
        auto *me = static_cast<QMouseEvent *>(event);
        // For example, a press at (10, 10) and a move to (13, 14) give a distance of 7, which
        // stays a click while the drag distance is above 7.
        if (!m_pressed.isValid() || !(me->buttons() & Qt::LeftButton) ||
            (me->position().toPoint() - m_pressAt).manhattanLength() <
                QApplication::startDragDistance())
            return false;
        const QModelIndex pressed = m_pressed;
        // Cleared before the drag, so one press starts at most one drag.
        m_pressed = QPersistentModelIndex();
        QMimeData *data = mimeDataFor(*m_view, pressed, m_keyRole);
        if (!data)
            return false;
        auto *drag = new QDrag(m_view);
        drag->setMimeData(data);
        // the cover under the pointer, small, as the drag's picture
        const QPixmap cover = m_view->viewport()->grab(m_view->visualRect(pressed));
        if (!cover.isNull()) {
            // Never enlarged: a cover narrower than 96 keeps its width, and a wider one is scaled
            // down to 96. The hot spot is the centre of the scaled picture.
            drag->setPixmap(cover.scaledToWidth(std::min(cover.width(), 96),
                                                Qt::SmoothTransformation));
            drag->setHotSpot(QPoint(drag->pixmap().width() / 2, drag->pixmap().height() / 2));
        }
        // QDrag::exec blocks until the drop. Copy is preferred and link is also offered, and
        // returning true keeps this move from the wall.
        drag->exec(Qt::CopyAction | Qt::LinkAction, Qt::CopyAction);
        return true;
    }
    default:
        return false;
    }
}

} // namespace vesk::ui
