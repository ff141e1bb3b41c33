// The detail page's mouse and wheel handling: tags, the preview strip, the
// viewer and the plot, routed through one event filter.
#include "detail/ui/detailcontroller.h"

#include "detail/ui/previewstrip.h"
#include "widgets/popupmenu.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

namespace vesk::ui
{

// Serves both the actor and the category list. A right press on a tag copies its text. A left
// press on a tag is consumed so the list does nothing with it, and the search runs on the left
// release over whichever tag is then under the cursor. Presses and releases on empty space pass
// through.
bool DetailController::tagEvent(QListWidget *list, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Enter:
        // Hovering gives the list keyboard focus; the event itself is not consumed.
        list->setFocus();
        return false;
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        QListWidgetItem *item = list->itemAt(mouse->position().toPoint());
        if (!item)
            return false;
        if (mouse->button() == Qt::RightButton) {
            copyText(item->text());
            return true;
        }
        return mouse->button() == Qt::LeftButton;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        QListWidgetItem *item = list->itemAt(mouse->position().toPoint());
        if (!item || mouse->button() != Qt::LeftButton)
            return false;
        if (m_hooks.searchFor)
            m_hooks.searchFor(item->text());
        return true;
    }
    default:
        return false;
    }
}

bool DetailController::stripEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Enter:
        m_stripList->setFocus();
        return false;
    case QEvent::Wheel: {
        // a plain wheel runs the strip sideways
        auto *wheel = static_cast<QWheelEvent *>(event);
        QScrollBar *bar = m_stripList->horizontalScrollBar();
        // The vertical delta wins; a tilt-only wheel with y 0 uses x instead. With per-pixel
        // scrolling, one notch up (y = 120) moves the bar 120 pixels toward the start.
        const int delta =
            wheel->angleDelta().y() != 0 ? wheel->angleDelta().y() : wheel->angleDelta().x();
        bar->setValue(bar->value() - delta);
        return true;
    }
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        const QModelIndex index = m_stripList->indexAt(mouse->position().toPoint());
        if (!index.isValid())
            return false;
        // Preview numbering is 1-based: strip row 0 is preview 1, the same range the viewer's
        // wheel keeps.
        m_detail.previewIndex = index.row() + 1;
        showPreview();
        // the press that chose the picture may go on to drag the window
        if (m_hooks.startWindowMove)
            m_hooks.startWindowMove(mouse->globalPosition().toPoint());
        // Consumed so the list does not also select the row itself.
        return true;
    }
    default:
        return false;
    }
}

bool DetailController::viewerEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Enter:
        m_viewer->setFocus();
        return false;
    case QEvent::Wheel: {
        const int count = static_cast<int>(m_detail.previewList.size());
        // Wheel up (positive y) steps back one picture; anything else, including a tilt with y 0,
        // steps forward.
        const int step = static_cast<QWheelEvent *>(event)->angleDelta().y() > 0 ? -1 : 1;
        // With 5 previews, index 5 plus 1 stays 5. With an empty list, max(1, 0) makes the range
        // 1..1, so the index stays 1.
        m_detail.previewIndex = std::clamp(m_detail.previewIndex + step, 1, std::max(1, count));
        showPreview();
        return true;
    }
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
            return false;
        // A left click closes the viewer; other buttons pass through.
        m_viewer->hide();
        return true;
    default:
        return false;
    }
}

bool DetailController::eventFilter(QObject *watched, QEvent *event)
{
    // Mouse and wheel events of a list reach its viewport, while Enter may reach the list itself,
    // so both count. The lists are null-checked; the viewer, plot, code and base comparisons
    // simply fail to match when null. Anything unmatched goes to QObject's default filter, which
    // does not block it.
    if (m_actors && (watched == m_actors->viewport() || watched == m_actors))
        return tagEvent(m_actors, event);
    if (m_categories && (watched == m_categories->viewport() || watched == m_categories))
        return tagEvent(m_categories, event);
    if (m_stripList && (watched == m_stripList->viewport() || watched == m_stripList))
        return stripEvent(event);
    if (watched == m_viewer)
        return viewerEvent(event);
    if (watched == m_plot)
        return plotEvent(event);
    // A right press on the code label copies the full code and is consumed.
    if (watched == m_code && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent *>(event)->button() == Qt::RightButton) {
        copyText(QString::fromStdString(m_record.code)); // the whole code, however it is cut
        return true;
    }
    // A left press on the base frame drags the main window, if a hook is set, and is consumed
    // either way.
    if (watched == m_base && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        if (m_hooks.startWindowMove)
            m_hooks.startWindowMove(static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vesk::ui
