/*
 * Builds and runs the program's own popup menu widget. popupMenuStyle turns a skin into a font and
 * colours, PopupMenu lays its entries out as fixed-height rows, paints them and turns mouse and
 * key input into a chosen entry, and PopupMenuHost keeps one such menu open at a time. A choice
 * travels from PopupMenu::choose through the chosen signal and the host's lambda into the single
 * dispatcher, carrying only the menu's name and the entry's text. The host does not own menus as a
 * parent; it tracks the open one with a guarded pointer that becomes null once the menu deletes
 * itself on close.
 */
#include "widgets/popupmenu.h"

#include <algorithm>

#include "widgets/skin.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace vesk::ui
{

// The width given here is only a floor; the PopupMenu constructor widens it to fit the longest
// entry.
PopupMenuStyle popupMenuStyle(Skin skin, int entryWidth)
{
    const SkinColours c = skinColours(skin);
    PopupMenuStyle s;
    s.entryWidth = entryWidth;
    // Several families are listed so that the first one installed on the system draws the text.
    s.font.setFamilies({QStringLiteral("微软雅黑"), QStringLiteral("Microsoft YaHei"),
                        QStringLiteral("Noto Sans CJK SC")});
    s.font.setPixelSize(16);
    s.font.setBold(true);
    s.text = c.text;
    // the same menu ground as the skin's own style sheet
    s.background = skin == Skin::Light ? QColor(0xFF, 0xFF, 0xFF) : QColor(0x23, 0x26, 0x2F);
    // Hover and border are translucent, so they darken the light ground and lighten the dark one
    // rather than replace it.
    s.hover = skin == Skin::Light ? QColor(0, 0, 0, 16) : QColor(255, 255, 255, 24);
    s.border = skin == Skin::Light ? QColor(0, 0, 0, 30) : QColor(255, 255, 255, 30);
    return s;
}

// A parentless popup window: it also receives mouse events outside its own area and deletes itself
// when closed. Mouse tracking lets the hover follow the pointer with no button held.
PopupMenu::PopupMenu(QString name, std::vector<PopupEntry> entries, PopupMenuStyle style)
    : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint),
      m_name(std::move(name)), m_entries(std::move(entries)), m_style(std::move(style))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setObjectName(m_name);
    // an entry is never cut: the menu grows to its widest text, whatever
    // width it was asked for
    const QFontMetrics fm(m_style.font);
    // Each entry needs 16 pixels of left padding plus its text, then 12 more, or kIconSide + 18
    // with an icon; a 200-pixel text with an icon needs 16 + 200 + 36 = 252, beating the default
    // 160.
    for (const PopupEntry &e : m_entries)
        m_style.entryWidth = std::max(m_style.entryWidth,
                                      16 + fm.horizontalAdvance(e.text) +
                                          (e.icon.isNull() ? 12 : kIconSide + 18));
    // One kBorder pixel sits on every side; three entries of 32 give a height of 3 * 32 + 2 = 98.
    setFixedSize(m_style.entryWidth + 2 * kBorder,
                 static_cast<int>(m_entries.size()) * kEntryHeight + 2 * kBorder);
}

QRect PopupMenu::entryRect(int i) const
{
    return {kBorder, kBorder + i * kEntryHeight, m_style.entryWidth, kEntryHeight};
}

// Returns -1 for points on the border or outside the menu, which callers use to tell a miss from a
// hit.
int PopupMenu::entryAt(const QPoint &pos) const
{
    for (int i = 0; i < static_cast<int>(m_entries.size()); ++i)
        if (entryRect(i).contains(pos))
            return i;
    return -1;
}

void PopupMenu::choose(int i)
{
    // Out-of-range indexes, including -1 when nothing is highlighted, are ignored, so Enter with
    // no highlight does nothing.
    if (i < 0 || i >= static_cast<int>(m_entries.size()))
        return;
    // The name and text are copied to locals before close, so the signal carries its own values
    // rather than references into a menu that is closing.
    const QString name = m_name;
    const QString text = m_entries[static_cast<std::size_t>(i)].text;
    // closed first, so the dispatcher may open the next menu
    close();
    emit chosen(name, text);
}

void PopupMenu::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), m_style.background);
    p.setPen(m_style.border);
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    p.setFont(m_style.font);
    const QFontMetrics fm(m_style.font);
    for (int i = 0; i < static_cast<int>(m_entries.size()); ++i) {
        const QRect r = entryRect(i);
        const PopupEntry &e = m_entries[static_cast<std::size_t>(i)];
        if (i == m_hot) {
            p.setPen(Qt::NoPen);
            p.setBrush(m_style.hover);
            p.drawRoundedRect(QRectF(r).adjusted(4, 2, -4, -2), 5, 5);
        }
        const int iconSide = kIconSide;
        // The text area stops short of the icon slot when there is one; text is elided only if it
        // still overflows that area.
        const int textRight = e.icon.isNull() ? r.right() - 12 : r.right() - iconSide - 18;
        const QRect textRect(r.left() + 16, r.top(), textRight - r.left() - 16, r.height());
        p.setPen(m_style.text);
        p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                   fm.elidedText(e.text, Qt::ElideRight, textRect.width()));
        if (!e.icon.isNull())
            e.icon.paint(&p, QRect(r.right() - iconSide - 10, r.center().y() - iconSide / 2 + 1,
                                   iconSide, iconSide));
    }
}

void PopupMenu::mouseMoveEvent(QMouseEvent *event)
{
    const int hot = entryAt(event->position().toPoint());
    if (hot != m_hot) {
        m_hot = hot;
        update();
    }
}

void PopupMenu::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int i = entryAt(event->position().toPoint());
    // As a popup the menu also sees releases outside itself, and those close it; a release on its
    // one-pixel border does nothing.
    if (i >= 0)
        choose(i);
    else if (!rect().contains(event->position().toPoint()))
        close();
}

void PopupMenu::leaveEvent(QEvent *)
{
    m_hot = -1;
    update();
}

void PopupMenu::keyPressEvent(QKeyEvent *event)
{
    const int n = static_cast<int>(m_entries.size());
    switch (event->key()) {
    case Qt::Key_Down:
        // Both keys wrap around: with three entries, Down goes -1→0, 0→1, 2→0, and Up from -1 or 0
        // goes to 2. An empty menu keeps -1.
        m_hot = n ? (m_hot + 1) % n : -1;
        update();
        break;
    case Qt::Key_Up:
        m_hot = n ? (m_hot <= 0 ? n - 1 : m_hot - 1) : -1;
        update();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        choose(m_hot);
        break;
    case Qt::Key_Escape:
        close();
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

PopupMenuHost::PopupMenuHost(QObject *parent) : QObject(parent) {}

// Menus have no parent, so without this close a menu could stay on screen after its host is gone.
PopupMenuHost::~PopupMenuHost()
{
    close();
}

PopupMenu *PopupMenuHost::open(const QString &name, std::vector<PopupEntry> entries,
                               const QPoint &screenPos, const PopupMenuStyle &style)
{
    close();
    auto *menu = new PopupMenu(name, std::move(entries), style);
    // The dispatcher is looked up when an entry is chosen, not when the menu opens, so
    // setDispatcher may be called later; with none set, a choice only closes the menu.
    connect(menu, &PopupMenu::chosen, this, [this](const QString &menuName, const QString &text) {
        if (m_dispatcher)
            m_dispatcher(menuName, text);
    });
    QPoint at = screenPos;
    if (const QScreen *screen = QGuiApplication::screenAt(screenPos)) {
        const QRect area = screen->availableGeometry();
        // The upper bound is raised to at least the lower one with std::max, so clamp's range
        // stays valid even when the menu is wider than the screen. For an area from 0 to 1919, a
        // width of 202 and a requested x of 1800, the result is 1717. When no screen lies at the
        // point, the point is used unchanged.
        at.setX(
            std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - menu->width())));
        at.setY(
            std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - menu->height())));
    }
    menu->move(at);
    menu->show();
    // Focus goes to the menu so that the arrow keys, Enter and Escape reach its keyPressEvent.
    menu->setFocus();
    m_menu = menu;
    return menu;
}

void PopupMenuHost::close()
{
    if (m_menu)
        m_menu->close();
    m_menu = nullptr;
}

} // namespace vesk::ui
