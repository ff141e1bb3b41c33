/*
 * Wires the statistics model, delegate and actor pictures to the wall and handles the page's
 * events. show() recounts through computeStatistics and resets the model. ActorPictures::ready
 * becomes a dataChanged for the matching row, so only that item repaints. A click goes through
 * activate() to the search hook unless a refresh is running.
 */
#include "tools/ui/statisticsview.h"

#include "scan/ui/refreshmenu.h"

#include "tools/statistics.h"
#include "tools/ui/actorpictures.h"
#include "tools/ui/statisticsdelegate.h"
#include "tools/ui/statisticsmodel.h"
#include "widgets/wallview.h"

#include <QEvent>

namespace vesk::ui {

StatisticsView::StatisticsView(WallView *wall, const BrowseState &browse,
                               const AppearanceState &appearance, const RefreshState &refresh,
                               StatisticsState &statistics, CatalogueDb &db,
                               const PictureDirectories &pictures, Shell &shell,
                               StatisticsViewHooks hooks, QObject *parent)
    : QObject(parent), m_wall(wall), m_browse(browse), m_appearance(appearance),
      m_refresh(refresh), m_statistics(statistics), m_db(db), m_shell(shell),
      m_hooks(std::move(hooks)), m_pictures(new ActorPictures(pictures, this)),
      m_model(new StatisticsModel(this)),
      m_delegate(new StatisticsDelegate(appearance, browse, *m_pictures, this))
{
    connect(m_pictures, &ActorPictures::ready, this, [this](const QString &name) {
        // The row is looked up by value each time, since a reset may have moved or removed it; a
        // name that is no longer listed is ignored.
        const int row = m_model->rowOf(name.toStdString());
        if (row >= 0) {
            const QModelIndex index = m_model->index(row);
            emit m_model->dataChanged(index, index, {Qt::DecorationRole});
        }
    });
    if (!m_wall)
        return;
    QAbstractItemModel *old = m_wall->model();
    m_wall->setModel(m_model);
    // The old model is deleted only when the wall owned it, and only later, once the view has let
    // go of it.
    if (old && old->parent() == m_wall)
        old->deleteLater();
    m_wall->setItemDelegate(m_delegate);
    m_wall->setUniformItemSizes(true);
    m_wall->setSelectionMode(QAbstractItemView::NoSelection);
    m_wall->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_wall->setMouseTracking(true);
    m_wall->setFocusPolicy(Qt::StrongFocus);
    m_wall->installEventFilter(this);
    m_wall->viewport()->installEventFilter(this);
    connect(m_wall, &QAbstractItemView::clicked, this,
            [this](const QModelIndex &index) { activate(index.row()); });
}

StatisticsView::~StatisticsView() = default;

void StatisticsView::show(int type)
{
    const std::optional<StatisticsType> kind = statisticsTypeOf(type);
    // An unknown code leaves the stored type and the list unchanged.
    if (!kind)
        return;
    m_statistics.statisticsType = type;
    const bool actors = *kind == StatisticsType::Actor;
    // Updates stay off while the list is recounted and laid out again, so old items are never
    // drawn in the new layout.
    if (m_wall)
        m_wall->setUpdatesEnabled(false);
    // Clearing first makes picture results still in work for the old list drop out.
    m_pictures->clear();
    m_delegate->setActorLayout(actors);
    m_model->reset(*kind, computeStatistics(m_db, m_browse.library, *kind, m_shell));
    if (m_wall) {
        m_wall->setSpacing(actors ? 10 : 12);
        m_wall->scrollToTop();
        m_wall->setUpdatesEnabled(true);
        m_wall->viewport()->update();
    }
}

void StatisticsView::redraw()
{
    // The pictures were rounded for the old radius, so they are made again on the next paint.
    m_pictures->clear();
    if (m_wall)
        m_wall->viewport()->update();
}

void StatisticsView::picturesChanged()
{
    redraw();
}

void StatisticsView::activate(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    // a search reads the catalogue, which a running refresh is writing
    if (refuseWhileRefreshing(m_refresh, m_shell))
        return;
    if (m_hooks.search)
        m_hooks.search(m_model->entries()[static_cast<std::size_t>(row)].value);
}

bool StatisticsView::eventFilter(QObject *watched, QEvent *event)
{
    // Entering the wall or its viewport gives the wall the focus; only leaving the wall itself
    // resets the title.
    if (m_wall && (watched == m_wall || watched == m_wall->viewport())) {
        if (event->type() == QEvent::Enter)
            m_wall->setFocus(Qt::MouseFocusReason);
        else if (event->type() == QEvent::Leave && watched == m_wall)
            m_shell.setTitle(std::string());
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vesk::ui
