// Selecting tiles as in a file manager, on the view's own selection model:
// Ctrl+click toggles a tile, Shift+click takes the range from the last tile
// clicked so (Ctrl+Shift adds it), a press on the space between tiles starts a
// rubber band, Ctrl+A takes the whole wall and Esc lets go. A plain click
// still does what it always did. The bar over the wall counts the selection
// and offers the actions for all of it.

#include "browse/ui/coverwall.h"
#include "browse/ui/selectionbar.h"
#include "widgets/wallview.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>

namespace vesk::ui
{

void CoverWall::setUpSelection(WallView *wall)
{
    wall->setSelectionMode(QAbstractItemView::ExtendedSelection);
    wall->setSelectionRectVisible(true);
    wall->installEventFilter(this);
    SelectionBar *&bar = wall == m_controls.searchWall ? m_searchBar : m_libraryBar;
    if (!bar) {
        bar = new SelectionBar(wall);
        bar->restyle(m_appearance.skin);
        connect(bar, &SelectionBar::actionChosen, this,
                [this](const QString &action, const QPoint &at) {
                    if (action == QString::fromUtf8(SelectionBar::kClear))
                        clearSelection();
                    else if (m_hooks.selectionAction)
                        m_hooks.selectionAction(action, at);
                });
    }
    // A new model brings a new selection model; a reset empties the selection
    // without saying so.
    connect(wall->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this, wall] { selectionCountChanged(wall); });
    connect(wall->model(), &QAbstractItemModel::modelReset, this,
            [this, wall] { selectionCountChanged(wall); });
    connect(wall->model(), &QAbstractItemModel::rowsRemoved, this,
            [this, wall] { selectionCountChanged(wall); });
}

SelectionBar *CoverWall::selectionBar(WallView *wall) const
{
    if (wall && wall == m_controls.searchWall)
        return m_searchBar;
    if (wall && wall == m_controls.libraryWall)
        return m_libraryBar;
    return nullptr;
}

void CoverWall::selectionCountChanged(WallView *wall)
{
    SelectionBar *bar = selectionBar(wall);
    if (!bar || !wall->selectionModel())
        return;
    bar->restyle(m_appearance.skin);
    bar->setCount(int(wall->selectionModel()->selectedIndexes().size()));
    wall->setTopInset(bar->isVisible() ? SelectionBar::kHeight + 8 : 0);
}

bool CoverWall::selectionPress(WallView *wall, int row, const QMouseEvent *event)
{
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (event->button() != Qt::LeftButton || !(mods & (Qt::ControlModifier | Qt::ShiftModifier)))
        return false;
    QItemSelectionModel *selection = wall->selectionModel();
    CoverModel *model = modelOf(wall);
    if (!selection || !model)
        return false;
    const QModelIndex index = model->index(row);
    // The tile clicked last with Ctrl is where a Shift range starts. Kept
    // apart from the current index, whose change would scroll the wall.
    const char *anchorName = "selectionAnchor";
    if (mods & Qt::ShiftModifier) {
        const auto kept = wall->property(anchorName).value<QPersistentModelIndex>();
        const int from = kept.isValid() ? kept.row() : row;
        const int first = std::min(from, row), last = std::max(from, row);
        const QItemSelection range(model->index(first), model->index(last));
        selection->select(range, (mods & Qt::ControlModifier) ? QItemSelectionModel::Select
                                                              : QItemSelectionModel::ClearAndSelect);
        return true;
    }
    selection->select(index, QItemSelectionModel::Toggle);
    wall->setProperty(anchorName, QVariant::fromValue(QPersistentModelIndex(index)));
    return true;
}

bool CoverWall::selectionKey(WallView *wall, QEvent *event)
{
    if (event->type() == QEvent::Resize) {
        if (SelectionBar *bar = selectionBar(wall); bar && bar->isVisible())
            bar->place();
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() == Qt::Key_Escape && wall->selectionModel() &&
        wall->selectionModel()->hasSelection()) {
        wall->clearSelection();
        return true;
    }
    if (key->matches(QKeySequence::SelectAll)) {
        wall->selectAll();
        return true;
    }
    return false;
}

std::vector<std::string> CoverWall::selectedKeys() const
{
    std::vector<std::string> keys;
    WallView *wall = wallInUse();
    CoverModel *model = modelOf(wall);
    if (!wall || !model || !wall->selectionModel())
        return keys;
    QModelIndexList rows = wall->selectionModel()->selectedIndexes();
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    keys.reserve(std::size_t(rows.size()));
    for (const QModelIndex &i : rows)
        keys.push_back(model->key(i.row()));
    return keys;
}

void CoverWall::clearSelection()
{
    for (WallView *wall : {m_controls.libraryWall, m_controls.searchWall})
        if (wall)
            wall->clearSelection();
}

void CoverWall::showBatchProgress(const QString &text)
{
    WallView *wall = wallInUse();
    if (SelectionBar *bar = selectionBar(wall)) {
        bar->setProgress(text);
        wall->setTopInset(bar->isVisible() ? SelectionBar::kHeight + 8 : 0);
    }
}

void CoverWall::setUndoAvailable(bool available)
{
    for (SelectionBar *bar : {m_libraryBar, m_searchBar})
        if (bar)
            bar->setUndoAvailable(available);
}

} // namespace vesk::ui
