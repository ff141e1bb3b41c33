/*
 * Computes the borderless main window's geometry as plain rectangles, with no widgets.
 * buildMonitorList marks which screen holds the window. startPlacement and fitOnScreen place the
 * window, and maximiseToggle swaps between a monitor-sized rectangle and a saved one. layoutWindow
 * and layoutPlayer derive every child's rectangle from the window size, the panel width and the
 * pin state. The functions share no state: each builds its result only from its arguments, and
 * slideLeftAt gives the panel's left edge for one timer step.
 */
#include "desktop/windowlayout.h"

#include <algorithm>

#include <cmath>
#include <limits>

namespace vesk
{

namespace
{

// Widened to long long before multiplying, so a large overlap cannot overflow int; disjoint
// rectangles give 0.
long long overlapArea(const QRect &a, const QRect &b)
{
    const QRect i = a.intersected(b);
    return i.isEmpty() ? 0 : static_cast<long long>(i.width()) * i.height();
}

// Squared distance from a point to a rectangle (0 inside).
long long distanceTo(const QRect &r, const QPoint &p)
{
    // Uses QRect's inclusive right and bottom edges; for example, the origin and a screen whose
    // left is 1920 give dx 1920, dy 0 and a result of 3686400.
    const long long dx = p.x() < r.left()    ? r.left() - p.x()
                         : p.x() > r.right() ? p.x() - r.right()
                                             : 0;
    const long long dy = p.y() < r.top()      ? r.top() - p.y()
                         : p.y() > r.bottom() ? p.y() - r.bottom()
                                              : 0;
    return dx * dx + dy * dy;
}

// Squared gap between two rectangles, 0 when they overlap on both axes; for example, a right edge
// at 1919 and a left edge at 2000 give dx 81.
long long distanceBetween(const QRect &a, const QRect &b)
{
    const long long dx = b.left() > a.right()   ? b.left() - a.right()
                         : a.left() > b.right() ? a.left() - b.right()
                                                : 0;
    const long long dy = b.top() > a.bottom()   ? b.top() - a.bottom()
                         : a.top() > b.bottom() ? a.top() - b.bottom()
                                                : 0;
    return dx * dx + dy * dy;
}

} // namespace

// A single pass picks three winners. The strict comparisons keep the first screen on a tie, and
// because mostArea starts at 0, a screen the window does not overlap never becomes most.
MonitorList buildMonitorList(const std::vector<QRect> &screens, int primaryIndex,
                             const QRect &window)
{
    MonitorList list;
    int most = -1, nearest = -1, origin = -1;
    long long mostArea = 0, nearestDist = std::numeric_limits<long long>::max(),
              originDist = std::numeric_limits<long long>::max();
    for (size_t i = 0; i < screens.size(); ++i) {
        const QRect &r = screens[i];
        MonitorRecord rec;
        rec.rect = r;
        rec.primary = static_cast<int>(i) == primaryIndex;
        list.monitors.push_back(rec);
        const long long area = overlapArea(r, window);
        if (area > mostArea) {
            mostArea = area;
            most = static_cast<int>(i);
        }
        const long long d = distanceBetween(r, window);
        if (d < nearestDist) {
            nearestDist = d;
            nearest = static_cast<int>(i);
        }
        const long long o = distanceTo(r, QPoint(0, 0));
        if (o < originDist) {
            originDist = o;
            origin = static_cast<int>(i);
        }
    }
    // the monitor a window belongs to is the one it overlaps most, else the nearest
    const int holding = most >= 0 ? most : nearest;
    // With an empty screen list, both most and nearest stay -1, so holdingIndex stays -1 and
    // holding() returns null.
    if (holding >= 0) {
        list.monitors[static_cast<size_t>(holding)].holdsWindow = true;
        list.holdingIndex = holding;
    }
    if (most >= 0)
        list.monitors[static_cast<size_t>(most)].holdsMostOfWindow = true;
    if (origin >= 0)
        list.monitors[static_cast<size_t>(origin)].atOrigin = true;
    return list;
}

// For example, a 1920×1080 monitor and a saved size of 1200×800 give left 360 and top
// round((1080-40-800)/2) = 120.
QRect startPlacement(const QSize &saved, const QRect &monitor)
{
    const int tw = monitor.width();
    const int th = monitor.height();
    if (saved.width() > tw || saved.height() > th)
        return QRect(monitor.left(), monitor.top(), tw, th);
    const int left = static_cast<int>(std::lround((tw - saved.width()) / 2.0));
    const int top = static_cast<int>(std::lround((th - kTaskbarAllowance - saved.height()) / 2.0));
    return QRect(monitor.left() + left, monitor.top() + top, saved.width(), saved.height());
}

// The size is capped first so that each clamp's upper bound never falls below its lower one; for
// example, area 0..1919 and a 1000-wide window at 1500 move it to 1919-1000+1 = 920.
QRect fitOnScreen(const QRect &wanted, const QRect &area)
{
    if (area.isEmpty())
        return wanted;
    QRect r(wanted.topLeft(), wanted.size().boundedTo(area.size()));
    r.moveLeft(std::clamp(r.left(), area.left(), area.right() - r.width() + 1));
    r.moveTop(std::clamp(r.top(), area.top(), area.bottom() - r.height() + 1));
    return r;
}

// Without a holding monitor, the window and savedRect come back unchanged. An exact match of the
// maximised size restores savedRect; otherwise the current window is saved. With keepTaskbar, a
// 1080-high monitor maximises to 1040.
MaximiseResult maximiseToggle(const QRect &window, const MonitorList &monitors, bool keepTaskbar,
                              const QRect &savedRect)
{
    MaximiseResult result{window, false, savedRect};
    const MonitorRecord *m = monitors.holding();
    if (!m)
        return result;
    const int f = keepTaskbar ? 1 : 0;
    const int fullHeight = m->rect.height() - kTaskbarAllowance * f;
    if (window.width() == m->rect.width() && window.height() == fullHeight) {
        result.rect = savedRect;
        result.maximised = false;
        return result;
    }
    result.savedRect = window;
    result.rect = QRect(m->rect.left(), m->rect.top(), m->rect.width(), fullHeight);
    result.maximised = true;
    return result;
}

LayoutResult layoutWindow(const LayoutInput &in)
{
    LayoutResult r;
    const int W = in.width;
    const int H = in.height;
    const int P = in.panelWidth;
    if (in.pinned) {
        // y 32 sits under the caption strip, and H-33 leaves one pixel of border at the foot; for
        // example, W 1200, H 800 and P 200 give a content tab of (200, 32, 999, 767).
        r.shade = QRect(1, 32, P - 1, H - 33);
        r.shadeVisible = true;
        r.contentTab = QRect(P, 32, W - 1 - P, H - 33);
    } else {
        r.shade = QRect(1, 32, W - 2, H - 33);
        r.shadeVisible = false;
        r.contentTab = QRect(1, 32, W - 2, H - 33);
    }
    const int Tw = r.contentTab.width();
    const int Th = r.contentTab.height();

    r.tree = QRect(0, 48, P, Th - 58);
    r.backdropFilter = QRect(0, 0, W, H - 32);
    r.backgroundPicture =
        in.pinned ? QRect(-2, -2, W + 3 - P, H - 29) : QRect(-2, -2, W + 2, H - 30);
    r.backgroundShade = QRect(-2, -2, W + 2, H - 30);
    r.grip = QRect(W - in.grip.width(), H - in.grip.height(), in.grip.width(), in.grip.height());

    r.settingsTab = QRect(0, 0, Tw, Th);
    r.headerLeft = QRect(QPoint(0, 0), in.headerLeft);
    r.headerMiddle = QRect(QPoint((Tw - in.headerMiddle.width()) / 2, 0), in.headerMiddle);
    r.headerRight = QRect(QPoint(Tw - in.headerRight.width(), 0), in.headerRight);
    r.libraryWall = QRect(0, 50, Tw, Th - 50);
    r.searchWall = r.libraryWall;
    r.fileWall = QRect(0, 32, Tw, Th - 32);

    // The side panel is placed only when the content is not zero pixels high, that is, when H is
    // not 33.
    if (Th != 0) {
        r.sidePanelPlaced = true;
        r.sidePanel = QRect(-1, 0, P, Th);
    }

    const QSize ed = in.editorPanel;
    if (in.pinned)
        r.editorPanel = QRect(QPoint((W - ed.width() - P) / 2 + 200, (H - ed.height()) / 2), ed);
    else
        r.editorPanel = QRect(QPoint((W - ed.width()) / 2, (H - ed.height()) / 2), ed);

    r.nfoPanel = QRect(QPoint((Tw - in.nfoPanel.width()) / 2, (Th - in.nfoPanel.height()) / 2 - 32),
                       in.nfoPanel);
    // Centred in the page; a page narrower than the base (the first start's
    // 1000-pixel window beside the pinned panel) narrows it instead of
    // pushing the poster out at the left.
    // A wide page widens it: the preview strip and the texts use the width,
    // kept 16 pixels from each side of the page.
    const int baseWidth = std::min(Tw, std::max(in.detailBase.width(), Tw - 32));
    // With baseWidth = min(Tw, max(base, Tw-32)): Tw 999 and a base of 968 give 968 at left 15; Tw
    // 1500 gives 1468 at left 16; Tw 800 gives 800 at left 0.
    r.detailBase = QRect(QPoint(std::max(0, (Tw - baseWidth) / 2), (Th - in.detailBase.height()) / 2),
                         QSize(baseWidth, in.detailBase.height()));
    r.previewViewer =
        QRect(r.detailBase.left(), 10, r.detailBase.width() - 80, r.detailBase.top() + 410);

    // The box keeps 160 pixels from the tab's right edge at a fixed width of 150. The button's x
    // is always 115, whatever the input's x.
    r.searchBox = QRect(Tw - 160, in.searchBox.y(), 150, in.searchBox.height());
    r.searchButton =
        QRect(150 - 35, in.searchButton.y(), in.searchButton.width(), in.searchButton.height());
    return r;
}

PlayerLayoutResult layoutPlayer(const PlayerLayoutInput &in)
{
    PlayerLayoutResult r;
    const int W = in.width;
    const int H = in.height;
    const int P = in.panelWidth;
    // When idle, placed stays false and the other rectangles stay empty; the shade shows only when
    // pinned.
    if (!in.active) {
        // only a pinned panel needs the tab moved back beside it
        if (in.pinned)
            r.contentTab = QRect(P, 32, W - 1 - P, H - 33);
        r.shadeVisible = in.pinned;
        return r;
    }
    r.placed = true;
    r.shadeVisible = false;
    // Outside fill mode, the overlay starts under the caption and ends at H-70.
    r.overlay = in.fillMode ? QRect(0, 0, W, H) : QRect(0, 32, W, H - 102);
    r.video = r.overlay;
    const QSize mi = in.mediaInfoPanel;
    r.mediaInfoPanel = QRect(
        QPoint((r.overlay.width() - mi.width()) / 2, (r.overlay.height() - mi.height()) / 2), mi);
    if (in.pinned)
        r.contentTab = QRect(1, 32, W - 2, H - 32);
    // In fill mode the bar floats over the foot of the video, on the window.
    r.controlGroup = in.fillMode ? QRect(0, H - 70, W, 70) : QRect(0, H - 102, W, 70);
    r.divider = QRect(0, 31, W, 2);
    r.progress = QRect(0, 8, W - 110, 16);
    // The mute button starts where the progress bar ends; the volume slider begins 18 pixels
    // later, leaving 2 pixels after the 16-pixel button.
    r.muteButton = QRect(r.progress.left() + r.progress.width(), 8, 16, 16);
    r.volume = QRect(r.progress.left() + r.progress.width() + 18, 8, in.volumeSliderWidth, 16);
    // Buttons are measured from the right edge, 40 pixels apart, with the resolution label 56
    // before the info button.
    r.fullscreenX = W - 42;
    r.topmostX = W - 82;
    r.infoX = W - 122;
    r.resolutionX = W - 178;
    return r;
}

// Maps 0 to 0, 0.5 to 0.5 and 1 to 1, symmetric about the middle; for example, t 0.25 gives
// 16/1024 = 0.015625.
double quinticEase(double t)
{
    if (t < 0.5)
        return 16.0 * t * t * t * t * t;
    const double u = t - 1.0;
    return 1.0 + 16.0 * u * u * u * u * u;
}

int slideLeftAt(int start, int end, int step)
{
    // 10/400 is 1/40, so step 40 reaches t 1, and any later step stays at end.
    const double t = step * (10.0 / 400.0);
    // Truncates toward zero; for example, start -200, end 0 and step 20 give t 0.5 and a left edge
    // of -100.
    return start + static_cast<int>((end - start) * quinticEase(t > 1.0 ? 1.0 : t));
}

} // namespace vesk
