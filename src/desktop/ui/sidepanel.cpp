/*
 * Drives the side panel, which is a child of a shade box, with a pin, a new-library button, a
 * settings shortcut and the option tree. slide() chooses between two cases. A pinned panel is
 * placed open at once, and an unpinned one is animated by a timer. Each tick of step() moves the
 * panel to slideLeftAt's position for that step. The pin writes WindowState::panelPinned, but it
 * is refused while RefreshState reports a refresh. An event filter on the new-library button keeps
 * the settings icon placed just before the button's centred text.
 */
#include "desktop/ui/sidepanel.h"

#include <QEvent>

#include "core/state.h"
#include "widgets/controls.h"
#include "widgets/hoverhint.h"
#include "desktop/windowlayout.h"

#include <QHeaderView>
#include <QTimer>
#include <QTreeWidget>

namespace vesk::ui
{

SidePanel::SidePanel(QWidget *window, WindowState &windowState, RefreshState &refreshState, HoverHint &hints)
    : QObject(window), m_windowState(windowState), m_refreshState(refreshState)
{
    m_shade = pictureBox(window, "图片框_阴影遮挡", QRect(440, 664, 240, 352), "shade");
    m_panel = pictureBox(m_shade, "图片框EX_弹窗", QRect(0, 0, 200, 336), "sidePanel");
    m_pin =
        pictureButton(m_panel, "超级按钮_侧边锁定", QRect(176, 16, 16, 16), IconKind::Pin, true);
    setRole(m_pin, "pin");
    // The pin starts from the stored pinned state, so the panel and WindowState agree from the
    // start.
    m_pin->setChecked(m_windowState.panelPinned);
    m_pin->setIconSize(QSize(16, 16));
    m_newLibrary = textButton(m_panel, "按钮_新建媒体库", QRect(16, 8, 152, 32), u8("新建媒体库"),
                              "sideButton");
    m_settings =
        pictureButton(m_panel, "超级按钮EX6", QRect(16, 8, 24, 24), IconKind::Settings, false);
    // the settings shortcut sits over the new-library button, before its text
    m_settings->raise();
    // The filter lets placeSettingsIcon run again whenever the button's size, font or style
    // changes the position of its text.
    m_newLibrary->installEventFilter(this);
    placeSettingsIcon();
    m_tree = makeControl<QTreeWidget>(m_panel, "树形列表框_选项", QRect(0, 48, 200, 432));
    m_tree->setHeaderHidden(true);
    m_tree->setFrameShape(QFrame::NoFrame);
    m_tree->setIndentation(16);
    m_tree->setAnimated(true);
    m_tree->setRootIsDecorated(true);
    m_tree->setUniformRowHeights(false);

    m_timer = new QTimer(this);
    m_timer->setInterval(kSlideIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &SidePanel::step);
    connect(m_pin, &QToolButton::clicked, this, [this] { pinClicked(); });
    hints.attach(
        m_pin, [this] { return m_windowState.panelPinned ? u8("隐藏侧边栏") : u8("固定侧边栏"); }, true);
}

int SidePanel::panelWidth() const
{
    return m_panel->width();
}

bool SidePanel::isOpen() const
{
    // x == -1 is the end position of an opening slide and of the pinned placement; a closed panel
    // sits further left.
    return m_panel->x() == -1;
}

bool SidePanel::isSliding() const
{
    return m_timer->isActive();
}

void SidePanel::setPinned(bool pinned)
{
    m_windowState.panelPinned = pinned;
    m_pin->setChecked(pinned);
}

void SidePanel::pinClicked()
{
    if (m_refreshState.refreshRunning) {
        // The click has already flipped the checked state, so it is set back from WindowState;
        // refuseBusy and relayout are called only when set.
        m_pin->setChecked(m_windowState.panelPinned); // the click toggled it; undo
        if (refuseBusy)
            refuseBusy();
        return;
    }
    m_windowState.panelPinned = m_pin->isChecked();
    if (relayout)
        relayout();
}

void SidePanel::slide(bool open)
{
    const int P = panelWidth();
    // When pinned, no animation runs: the shade is placed below the caption from x 1, width P − 1,
    // and the panel is set at once to its open x of −1.
    if (m_windowState.panelPinned) {
        m_timer->stop();
        m_shade->setGeometry(1, kCaptionHeight, P - 1, m_shade->height());
        m_shade->show();
        m_panel->move(-1, m_panel->y());
        return;
    }
    // Opening slides from −P to −1. Closing starts from 0, not −1, and ends at −P, fully off the
    // shade's left edge.
    if (open) {
        m_shade->show();
        m_shade->raise();
        m_start = -P;
        m_end = -1;
    } else {
        m_start = 0;
        m_end = -P;
    }
    m_closing = !open;
    m_step = 0;
    m_panel->move(m_start, m_panel->y());
    m_timer->start();
}

void SidePanel::toggle()
{
    // A panel that is out of place or hidden under a hidden shade is opened; only a panel that is
    // both at −1 and visible is closed.
    if (!isOpen() || !m_shade->isVisible())
        slide(true);
    else
        slide(false);
}

void SidePanel::step()
{
    ++m_step;
    m_panel->move(slideLeftAt(m_start, m_end, m_step), m_panel->y());
    // After kSlideSteps ticks the timer stops, so isSliding() turns false exactly when the last
    // position is set.
    if (m_step >= kSlideSteps) {
        m_timer->stop();
        // a closed, unpinned panel leaves no shade over the content
        if (m_closing && !m_windowState.panelPinned)
            m_shade->hide();
    }
}

bool SidePanel::eventFilter(QObject *watched, QEvent *event)
{
    // The event is still passed on to the base filter, so the button handles it as usual.
    if (watched == m_newLibrary && (event->type() == QEvent::Resize ||
                                    event->type() == QEvent::FontChange ||
                                    event->type() == QEvent::Polish ||
                                    event->type() == QEvent::StyleChange))
        placeSettingsIcon();
    return QObject::eventFilter(watched, event);
}

void SidePanel::placeSettingsIcon()
{
    constexpr int kIconRoom = 30; // the icon and the gap after it, the button's left padding
    const QRect button = m_newLibrary->geometry();
    const int textWidth = m_newLibrary->fontMetrics().horizontalAdvance(m_newLibrary->text());
    // the text is centred between the padding and the right edge
    const int textLeft = button.left() + (kIconRoom + button.width() - textWidth) / 2;
    const QSize icon = m_settings->size();
    // The icon is centred in the 24 px before a 6 px gap. With a 24 px icon, x = 71 − 30 + (30 − 6
    // − 24) / 2 = 41 and y = 8 + (32 − 24) / 2 = 12, so the icon ends 6 px before the text.
    m_settings->move(textLeft - kIconRoom + (kIconRoom - 6 - icon.width()) / 2,
                     button.top() + (button.height() - icon.height()) / 2);
}

} // namespace vesk::ui
