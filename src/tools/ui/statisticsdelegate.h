#pragma once
// Draws the statistics page's items in their two layouts: for actors a
// 106 x 180 item with the picture over a one-line caption, for the other
// types a 210 x 70 card with the caption in large bold type.

#include "core/state.h"

#include <QFont>
#include <QStyledItemDelegate>

namespace vesk::ui {

class ActorPictures;

class StatisticsDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    StatisticsDelegate(const AppearanceState &appearance, const BrowseState &browse,
                       ActorPictures &pictures, QObject *parent = nullptr);

    // Actor items (true) or text cards.
    void setActorLayout(bool actors) { m_actors = actors; }
    [[nodiscard]] static QSize itemSize(bool actors);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    void paintActor(QPainter &p, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    void paintCard(QPainter &p, const QStyleOptionViewItem &option, const QModelIndex &index) const;

    const AppearanceState &m_appearance;
    const BrowseState &m_browse;
    ActorPictures &m_pictures;
    bool m_actors = false;
    QFont m_actorFont;
    QFont m_cardFont;
};

} // namespace vesk::ui
