// The main window's layout on every size change, the player surfaces'
// layout, and the mouse handling shared by several surfaces (moving the
// window, the sizing grip, the mouse's Back button).

#include "widgets/backdrop.h"
#include "desktop/ui/captionbar.h"
#include "app/ui/mainwindow.h"
#include "desktop/ui/sidepanel.h"
#include "widgets/wallview.h"

#include <QAbstractScrollArea>

#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>

namespace vesk::ui
{

namespace
{

// Sets the style role a stylesheet can select on and makes the style re-read it. When the widget
// already carries that role it returns early, so a layout pass on every resize does not repolish
// the shade each time.
void setRoleAndRepolish(QWidget *w, const char *role)
{
    if (w->property("vrole").toString() == QLatin1String(role))
        return;
    w->setProperty("vrole", QString::fromLatin1(role));
    // Unpolish then polish makes the style re-evaluate selectors that test the property; setting
    // the property alone leaves the old look in place.
    w->style()->unpolish(w);
    w->style()->polish(w);
    w->update();
}

// Null-tolerant setGeometry: a control that is not found by name is simply left unplaced.
void place(QWidget *w, const QRect &r)
{
    if (w)
        w->setGeometry(r);
}

} // namespace

// Gathers the current sizes into a LayoutInput, lets vesk::layoutWindow compute every rectangle,
// then applies them. The header frames, editor panel, search controls and grip are dereferenced
// directly, so they must exist once the side panel and caption do. It ends by calling the detail
// hook and, on the player page, layoutPlayer.
void MainWindow::layoutWindow()
{
    if (!m_sidePanel || !m_caption)
        return; // still being built
    auto *headerLeft = control<QFrame>("图片框_页首左");
    auto *headerMiddle = control<QFrame>("图片框_页首中");
    auto *headerRight = control<QFrame>("图片框_页首右");
    auto *nfo = control<QFrame>("图片框_编辑NFO");
    auto *detail = control<QFrame>("图片框_详情底图");
    auto *search = control<QWidget>("编辑框_搜索");
    auto *clearButton = control<QWidget>("清空按钮");
    auto *searchButton = control<QWidget>("搜索按钮");

    LayoutInput in;
    in.width = width();
    in.height = height();
    in.panelWidth = m_sidePanel->panelWidth();
    in.pinned = m_windowState.panelPinned;
    in.grip = m_grip->size();
    in.headerLeft = headerLeft->size();
    in.headerMiddle = headerMiddle->size();
    in.headerRight = headerRight->size();
    in.editorPanel = m_editorPanel->size();
    in.nfoPanel = nfo->size();
    // the base keeps its design size; the layout narrows it on a narrow page
    in.searchBox = search->geometry();
    in.searchButton = searchButton->geometry();
    const LayoutResult r = vesk::layoutWindow(in);

    // The shade's role follows the pin state, so the stylesheet can draw it differently while the
    // panel is pinned.
    QFrame *shade = m_sidePanel->shade();
    place(shade, r.shade);
    setRoleAndRepolish(shade, in.pinned ? "shadePinned" : "shade");
    shade->setVisible(r.shadeVisible);
    place(m_mainTab, r.contentTab);
    place(m_sidePanel->tree(), r.tree);
    place(m_backdrop, r.backdropFilter);
    place(m_backgroundPicture, r.backgroundPicture);
    place(m_backgroundShade, r.backgroundShade);
    // Raised after placing so the sizing grip sits above the walls and tabs placed around it and
    // keeps receiving presses.
    place(m_grip, r.grip);
    m_grip->raise();
    place(m_settingsTab, r.settingsTab);
    place(headerLeft, r.headerLeft);
    place(headerMiddle, r.headerMiddle);
    place(headerRight, r.headerRight);
    headerLeft->raise(); // over the empty left end of the middle piece
    place(m_libraryWall, r.libraryWall);
    place(m_searchWall, r.searchWall);
    place(m_fileWall, r.fileWall);
    if (r.sidePanelPlaced) {
        QFrame *panel = m_sidePanel->panel();
        // a running slide owns the panel's left edge
        const int left = m_sidePanel->isSliding() ? panel->x() : r.sidePanel.x();
        panel->setGeometry(left, r.sidePanel.y(), r.sidePanel.width(), r.sidePanel.height());
    }
    place(m_editorPanel, r.editorPanel);
    place(nfo, r.nfoPanel);
    place(detail, r.detailBase);
    place(control<QWidget>("图片框_缩略图显示"), r.previewViewer);
    place(search, r.searchBox);
    // The clear button shares the search button's column: it takes that x but keeps its own y and
    // size.
    place(clearButton,
          QRect(r.searchButton.x(), clearButton->y(), clearButton->width(), clearButton->height()));
    place(searchButton, r.searchButton);

    // the caption strip spans the top; the scale slider sits left of the search box
    m_caption->setGeometry(0, 0, width(), kCaptionHeight);
    // the scale slider takes the room between the wall actions and the search box
    // The sort button shows its caption only where the slider keeps its room.
    if (auto *sort = control<QToolButton>("超级按钮_排序")) {
        auto *refresh = control<QWidget>("超级按钮_媒体库刷新");
        auto *settings = control<QWidget>("超级按钮_其他设置");
        constexpr int kCaptionWidth = 132;
        // This is where the row would end with an icon-only sort button, in window coordinates. It
        // counts 32 for the sort icon and the 4 and 36 steps applied just below, then adds a
        // further 32 and 14, in line with the slider start computed next.
        const int endWithoutCaption = r.headerMiddle.x() + sort->x() + 32 + 4 + 36 + 32 + 14;
        // The caption is kept only if, after the sort button widens by 100 (132 minus 32), at
        // least 100 pixels remain before the 12-pixel gap ahead of the search box. Example:
        // headerMiddle.x 100, sort.x 200 and searchBox.x 600 give an end of 418, and
        // 600−12−418−100 = 70, so the button goes icon-only.
        const bool caption = r.searchBox.x() - 12 - endWithoutCaption - (kCaptionWidth - 32) >= 100;
        sort->setToolButtonStyle(caption ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
        sort->resize(caption ? kCaptionWidth : 32, 32);
        // Refresh and settings are repositioned from the sort button's new width, so the row stays
        // packed whether or not the caption shows.
        refresh->move(sort->x() + sort->width() + 4, refresh->y());
        settings->move(refresh->x() + 36, settings->y());
    }
    if (auto *scale = control<QSlider>("封面比例滑块条")) {
        auto *lastAction = control<QWidget>("超级按钮_其他设置");
        // The slider starts 14 pixels past the last action button. That button's geometry is
        // relative to the middle header, so it is shifted by the header's x, and it depends on the
        // moves just made.
        const int start = r.headerMiddle.x() + lastAction->geometry().right() + 14;
        const int room = r.searchBox.x() - 12 - start;
        // Width is capped at 140, and the slider hides below 60 pixels of room. With room 50 it is
        // placed 50 wide but hidden; with room 200 it is 140 wide.
        scale->setGeometry(start, 14, std::min(room, 140), 20);
        scale->setVisible(room >= 60);
    }

    if (m_hooks.detailLayout)
        m_hooks.detailLayout();
    // The player surfaces lie over the content, so they are recomputed after it, and only while
    // the player page is current.
    if (currentPage() == MainPage::Player)
        layoutPlayer();
    update();
}

// Feeds sizes and player state into vesk::layoutPlayer and applies its rectangles. When the result
// is not placed, only a pinned panel matters: the content tab still gets its rectangle and the
// shade is shown. Otherwise the shade is hidden so it does not cover the video.
void MainWindow::layoutPlayer()
{
    PlayerLayoutInput in;
    in.width = width();
    in.height = height();
    in.panelWidth = m_sidePanel->panelWidth();
    in.pinned = m_windowState.panelPinned;
    in.active = m_playback.player.active;
    in.fillMode = m_playback.player.fillMode;
    auto *info = control<QFrame>("图片框_媒体信息");
    auto *volume = control<QSlider>("滑块条_音量");
    in.mediaInfoPanel = info->size();
    in.volumeSliderWidth = volume->width();
    const PlayerLayoutResult r = vesk::layoutPlayer(in);
    QFrame *shade = m_sidePanel->shade();
    if (!r.placed) {
        if (in.pinned) {
            place(m_mainTab, r.contentTab);
            shade->show();
        }
        return;
    }
    shade->hide();
    place(m_overlayWindow, r.overlay);
    place(m_videoWindow, r.video);
    // A rectangle covering the overlay in its own coordinates, for the two children that fill it.
    const QRect inside(QPoint(0, 0), r.overlay.size());
    place(control<QFrame>("图片框_遮挡"), inside);
    place(m_overlayWindow->findChild<QFrame *>(QString::fromUtf8("窗口EX1")), inside);
    place(info, r.mediaInfoPanel);
    if (in.pinned)
        place(m_mainTab, r.contentTab);
    place(m_controlGroup, r.controlGroup);
    place(control<QFrame>("图片框_分割线"), r.divider);
    place(control<QSlider>("滑块条_进度"), r.progress);
    place(control<QToolButton>("超级按钮_音量"), r.muteButton);
    place(volume, r.volume);
    // Moves a named button horizontally only, keeping its y; a name that finds no control is
    // skipped.
    auto moveX = [this](const char *name, int x) {
        if (auto *w = control<QWidget>(name))
            w->move(x, w->y());
    };
    moveX("超级按钮_全屏", r.fullscreenX);
    moveX("超级按钮_置顶", r.topmostX);
    moveX("超级按钮_信息", r.infoX);
    moveX("超级按钮_分辨率", r.resolutionX);
    // Raise order matters: the overlay goes above its siblings first, so the control group raised
    // after it can end up on top.
    m_overlayWindow->raise();
    // the bar that floats over the video in fill mode stays over it
    if (m_controlGroup->parentWidget() == this)
        m_controlGroup->raise();
}

// Records the surface with its Back action and filters the surface's events; a null surface is
// ignored. eventFilter scans the list in order and the first entry for a widget wins, so a second
// binding of the same widget never runs.
void MainWindow::bindBackButton(QWidget *surface, std::function<void()> action)
{
    if (!surface)
        return;
    m_backSurfaces.emplace_back(surface, action);
    surface->installEventFilter(this);
    // A scroll area's mouse presses arrive at its viewport, not at the area, so the viewport gets
    // the same action and filter.
    if (auto *area = qobject_cast<QAbstractScrollArea *>(surface)) {
        m_backSurfaces.emplace_back(area->viewport(), action);
        area->viewport()->installEventFilter(this);
    }
}

// Wires the Back actions and the window-move surfaces for the whole window. It reads m_settingsTab
// and its pages, so it must run after the settings page is built; a settings page added later gets
// neither binding.
void MainWindow::installBackButton()
{
    auto toCovers = [this] { showPage(MainPage::Covers); };
    auto fromPlayerOrDetail = [this] {
        if (currentPage() == MainPage::Player || currentPage() == MainPage::Detail)
            showPage(MainPage::Covers);
    };
    // Shared by the shade, the file wall and the library wall. It rebuilds the tree through its
    // hook when one is set, then toggles the side panel.
    auto treeAndPanel = [this] {
        if (m_hooks.rebuildTree)
            m_hooks.rebuildTree();
        m_sidePanel->slide(!m_sidePanel->isOpen());
    };
    // On the library wall, Back first leaves the player or detail page; only on other pages does
    // it toggle the panel.
    bindBackButton(m_libraryWall, [this, treeAndPanel] {
        if (currentPage() == MainPage::Player || currentPage() == MainPage::Detail)
            showPage(MainPage::Covers);
        else
            treeAndPanel();
    });
    // Back on the search wall always clears the search, but changes page only when the search was
    // entered from the statistics page.
    bindBackButton(m_searchWall, [this] {
        if (m_hooks.clearSearch)
            m_hooks.clearSearch();
        if (m_windowState.returnPage == MainPage::Statistics)
            showPage(MainPage::Statistics);
    });
    bindBackButton(m_sidePanel->shade(), treeAndPanel);
    bindBackButton(m_fileWall, treeAndPanel);
    bindBackButton(m_controlGroup, [this] {
        if (m_hooks.leavePlayer)
            m_hooks.leavePlayer();
    });
    // an empty part of a page belongs to the tab control
    bindBackButton(m_mainTab, fromPlayerOrDetail);
    for (MainPage p : {MainPage::Covers, MainPage::Player, MainPage::Detail, MainPage::Statistics})
        bindBackButton(page(p), fromPlayerOrDetail);
    bindBackButton(m_backgroundShade, fromPlayerOrDetail);
    bindBackButton(m_settingsTab, toCovers);
    for (int i = 0; i < m_settingsTab->count(); ++i)
        bindBackButton(m_settingsTab->widget(i), toCovers);
    bindBackButton(control<QWidget>("图片框_缩略图显示"), toCovers);
    bindBackButton(control<QWidget>("超级列表框EX_预览"), toCovers);
    bindBackButton(control<QWidget>("图片框_详情底图"), toCovers);
    bindBackButton(m_backdrop, toCovers);
    // The overlay cover steps back one level: out of fill mode when in it, otherwise out of the
    // player.
    bindBackButton(control<QWidget>("图片框_遮挡"), [this] {
        if (m_playback.player.fillMode) {
            if (m_hooks.leaveFillMode)
                m_hooks.leaveFillMode();
        } else if (m_hooks.leavePlayer) {
            m_hooks.leavePlayer();
        }
    });

    // presses on empty background start a window move
    for (MainPage p : {MainPage::Covers, MainPage::Detail, MainPage::Statistics})
        m_moveSurfaces.push_back(page(p));
    m_moveSurfaces.push_back(m_settingsTab->tabBar());
    for (int i = 0; i < m_settingsTab->count(); ++i)
        m_moveSurfaces.push_back(m_settingsTab->widget(i));
    m_moveSurfaces.push_back(m_controlGroup);
    // Pages that are also bound for Back keep both roles, because eventFilter checks Back presses
    // before left presses.
    for (QWidget *w : m_moveSurfaces)
        w->installEventFilter(this);
}

// Acts only on mouse presses on the filtered widgets. Back presses run the bound action; left
// presses start a resize, close the unpinned panel or start a window move. Returning true consumes
// the press so the widget itself never sees it.
bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::MouseButtonPress)
        return QWidget::eventFilter(watched, event);
    auto *mouse = static_cast<QMouseEvent *>(event);
    auto *widget = qobject_cast<QWidget *>(watched);

    if (mouse->button() == Qt::BackButton) {
        for (const auto &[surface, action] : m_backSurfaces) {
            if (surface != widget)
                continue;
            // while a refresh runs the Back button does nothing at all
            if (!m_refreshState.refreshRunning)
                action();
            // The press is consumed even when the action is skipped during a refresh.
            return true;
        }
        // A Back press on a surface with no binding is left for the widget.
        return false;
    }
    if (mouse->button() != Qt::LeftButton)
        return false;

    if (widget == m_grip) {
        startWindowResize();
        return true;
    }
    // With the panel pinned the shade takes no part, and the press falls through to the
    // move-surface check.
    if (widget == m_sidePanel->shade() && !m_windowState.panelPinned) {
        // a press on the dimmed area beside the panel closes it
        if (!m_sidePanel->panel()->geometry().contains(mouse->position().toPoint())) {
            if (!refusedWhileRefreshing())
                m_sidePanel->slide(false);
            return true;
        }
        // A press that lands on the panel is not consumed, so the panel's own controls get it.
        return false;
    }
    for (QWidget *surface : m_moveSurfaces) {
        if (surface != widget)
            continue;
        // A press on a tab is left to the tab bar so it can switch tabs; only empty bar space
        // drags the window.
        if (auto *bar = qobject_cast<QTabBar *>(widget);
            bar && bar->tabAt(mouse->position().toPoint()) >= 0)
            return false;
        // The move starts from the press's screen position.
        startWindowMove(mouse->globalPosition().toPoint());
        return true;
    }
    return false;
}

} // namespace vesk::ui
