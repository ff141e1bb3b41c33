// The events on the parts of a tile: hover, the copy gesture on the text
// lines, the play, item-menu, favourite and watched icons, and the double
// click that opens the detail page.

#include "core/shell.h"
#include "widgets/wallview.h"
#include "browse/ui/coverwall.h"
#include "storage/cataloguedb.h"
#include "storage/catalogueschema.h"
#include "library/titlerow.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>

namespace vesk::ui
{

namespace
{

bool isClickable(int layer)
{
    return layer == 0 || layer == 1 || (layer >= 5 && layer <= 8);
}

} // namespace

int CoverWall::layerAt(const CoverModel &model, int row, const QPoint &p) const
{
    const TileGeometry &g = model.geometry();
    if (row == model.hoveredRow()) {
        for (int layer : {8, 7, 6, 5})
            if (g.layer(layer).contains(p))
                return layer;
        // the veil covers the whole picture, the badge included, while hovered
        if (g.layer(4).contains(p))
            return 4;
    }
    if (g.layer(2).contains(p))
        return 2;
    if (g.layer(1).contains(p))
        return 1;
    if (g.layer(0).contains(p))
        return 0;
    return -1;
}

bool CoverWall::viewportEvent(WallView *wall, QEvent *event)
{
    CoverModel *model = modelOf(wall);
    if (!model)
        return false;
    auto hit = [&](const QPoint &pos, int *layer) {
        const QModelIndex index = wall->indexAt(pos);
        *layer = -1;
        if (!index.isValid())
            return -1;
        *layer = layerAt(*model, index.row(), pos - wall->visualRect(index).topLeft());
        return index.row();
    };

    switch (event->type()) {
    case QEvent::MouseMove: {
        const QPoint pos = static_cast<QMouseEvent *>(event)->position().toPoint();
        updateHover(wall, pos);
        int layer = -1;
        const int row = hit(pos, &layer);
        const bool hand = row >= 0 && row == model->hoveredRow() && isClickable(layer);
        wall->viewport()->setCursor(hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
        return false;
    }
    case QEvent::ToolTip: {
        // a caption line cut by its tile shows its whole text
        auto *help = static_cast<QHelpEvent *>(event);
        int layer = -1;
        const int row = hit(help->pos(), &layer);
        QString text;
        if (row >= 0 && (layer == 0 || layer == 1))
            text = model->data(model->index(row),
                               layer == 0 ? int(Qt::DisplayRole) : int(CoverModel::SubtitleRole))
                       .toString();
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, wall->viewport());
        return true;
    }
    case QEvent::Leave:
        if (model->hoveredRow() >= 0)
            tileEvent(wall, TileEventKind::HoverLeave, model->hoveredRow(), -1);
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto *me = static_cast<QMouseEvent *>(event);
        int layer = -1;
        const int row = hit(me->position().toPoint(), &layer);
        if (row < 0)
            return false;
        const bool doubled = event->type() == QEvent::MouseButtonDblClick;
        if (!doubled && selectionPress(wall, row, me)) {
            m_press = {};
            return true;
        }
        m_press = {wall, row, layer, me->button(), doubled};
        if (doubled && me->button() == Qt::LeftButton)
            tileEvent(wall, TileEventKind::DoubleClick, row, layer, me->globalPosition().toPoint());
        // the view's own press handling (current item, scrolling to it) has no place here
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto *me = static_cast<QMouseEvent *>(event);
        const Press press = m_press;
        m_press = {};
        int layer = -1;
        const int row = hit(me->position().toPoint(), &layer);
        if (row < 0 || press.wall != wall || press.doubled || press.row != row ||
            press.layer != layer || press.button != me->button())
            return row >= 0;
        if (me->button() == Qt::LeftButton)
            tileEvent(wall, TileEventKind::Click, row, layer, me->globalPosition().toPoint());
        else if (me->button() == Qt::RightButton)
            tileEvent(wall, TileEventKind::RightClick, row, layer, me->globalPosition().toPoint());
        return true;
    }
    default:
        return false;
    }
}

void CoverWall::updateHover(WallView *wall, const QPoint &viewportPos)
{
    CoverModel *model = modelOf(wall);
    if (!model)
        return;
    const QModelIndex index = wall->indexAt(viewportPos);
    const int row = index.isValid() ? index.row() : -1;
    if (row == model->hoveredRow())
        return;
    if (model->hoveredRow() >= 0)
        tileEvent(wall, TileEventKind::HoverLeave, model->hoveredRow(), -1);
    if (row >= 0)
        tileEvent(wall, TileEventKind::HoverEnter, row, -1);
}

void CoverWall::tileEvent(WallView *wall, TileEventKind kind, int index, int layer,
                          const QPoint &globalPos)
{
    CoverModel *model = modelOf(wall);
    if (!model)
        return;
    // leaving always takes the hover look away, so no tile stays lit through a refresh
    if (kind == TileEventKind::HoverLeave) {
        hoverLeave(*model);
        return;
    }
    if (m_refreshState.refreshRunning || index < 0 || index >= model->rowCount())
        return;
    wall->setFocus(Qt::MouseFocusReason);
    const std::string key = model->key(index);
    auto play = [&] {
        m_playback.externalOnce = false;
        if (m_hooks.play)
            m_hooks.play(key, index);
    };

    switch (kind) {
    case TileEventKind::HoverEnter:
        hoverEnter(wall, *model, index);
        break;
    case TileEventKind::Click:
        switch (layer) {
        case 0:
            copyLine(model->data(model->index(index), Qt::DisplayRole).toString());
            break;
        case 1:
            copyLine(model->data(model->index(index), CoverModel::SubtitleRole).toString());
            break;
        case 5:
            play();
            break;
        case 6:
            m_browse.menuTarget = index;
            if (m_hooks.itemMenu)
                m_hooks.itemMenu(key, index, globalPos);
            break;
        case 7:
        case 8: {
            // The icon shows what the catalogue holds: a mark that could not be
            // written (another program busy with the catalogue) keeps its icon
            // and says so.
            const MarkResult mark = layer == 7 ? toggleFavourite(m_db, m_browse.library, key)
                                               : toggleWatched(m_db, m_browse.library, key);
            if (!mark.written)
                m_shell.popup(mark.failure, "失败");
            else if (layer == 7)
                model->setFavouriteIcon(index, mark.on);
            else
                model->setWatchedMarks(index, mark.on);
            if (mark.written && m_hooks.marksChanged)
                m_hooks.marksChanged();
            break;
        }
        default:
            break;
        }
        break;
    case TileEventKind::RightClick:
        // on a selected tile: the menu for the whole selection
        if (m_hooks.selectionMenu &&
            wall->selectionModel()->isSelected(model->index(index))) {
            m_hooks.selectionMenu(globalPos);
            break;
        }
        // anywhere on a tile, its play icon included, the item menu its "⋯"
        // icon opens: a right click never starts anything by itself
        m_browse.menuTarget = index;
        if (m_hooks.itemMenu)
            m_hooks.itemMenu(key, index, globalPos);
        break;
    case TileEventKind::DoubleClick:
        if (layer == 4) {
            m_browse.menuTarget = index;
            if (m_hooks.openDetail)
                m_hooks.openDetail(key, index);
        }
        break;
    case TileEventKind::HoverLeave:
        break;
    }
}

void CoverWall::hoverEnter(WallView *, CoverModel &model, int row)
{
    std::string favourite, watched;
    if (isSafeIdentifier(m_browse.library)) {
        // only the two marks: a hover must not fetch the whole row
        Statement st = m_db.prepare("select state_收藏, state_已看 from " +
                                    libraryTable(m_browse.library) + " where only_code = ?");
        st.bind(1, model.key(row));
        if (st.step()) {
            favourite = st.columnText(0);
            watched = st.columnText(1);
        }
    }
    // on unless explicitly "假": an empty mark shows as on
    model.setHover(row, favourite != "假", watched != "假");
}

void CoverWall::hoverLeave(CoverModel &model)
{
    model.clearHover();
}

void CoverWall::copyLine(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
    m_shell.popup("复制:" + text.toStdString(), "完成");
}

} // namespace vesk::ui
