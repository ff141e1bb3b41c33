#include "widgets/wallview.h"

#include "widgets/controls.h"

#include <QPainter>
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

void WallView::paintEvent(QPaintEvent *event)
{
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
