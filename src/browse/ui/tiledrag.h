#pragma once
// Dragging tiles out of a wall: the file manager or another program gets the
// title folders as file URLs (text/uri-list). A press on a tile that then
// moves past the desktop's drag distance starts the drag; a press that does
// not move stays a click for the wall.

#include <QObject>
#include <QPoint>
#include <QPersistentModelIndex>

class QAbstractItemView;
class QMimeData;
class QModelIndex;

namespace vesk::ui
{

class TileDrag : public QObject
{
    Q_OBJECT
public:
    // Lets tiles of view be dragged out; keyRole gives a tile's title folder
    // as bytes. Called after the wall installs its own viewport filter (which
    // takes the presses), so this one sees them first and lets them through;
    // calling it again keeps one drag per view.
    static void attach(QAbstractItemView *view, int keyRole);

    // The data a drag from pressed carries: the selected tiles when pressed
    // is one of them, else pressed alone. Null when no tile has a folder.
    [[nodiscard]] static QMimeData *mimeDataFor(const QAbstractItemView &view,
                                                const QModelIndex &pressed, int keyRole);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TileDrag(QAbstractItemView *view, int keyRole);

    QAbstractItemView *m_view;
    int m_keyRole;
    QPersistentModelIndex m_pressed;
    QPoint m_pressAt;
};

} // namespace vesk::ui
