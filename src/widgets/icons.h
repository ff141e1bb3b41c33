#pragma once
// Line icons drawn in code, so that both skins can tint them and no picture
// files need shipping.

#include <QColor>
#include <QIcon>

#include <functional>

class QPainter;
class QToolButton;
class QWidget;

namespace vesk::ui
{

enum class IconKind {
    None,
    Logo,
    Menu,
    Play,
    Pause,
    Stop,
    SeekBack,
    SeekForward,
    Back,
    Volume,
    Muted,
    Fullscreen,
    Pin,
    Info,
    OnTop,
    Shuffle,
    PlayAll,
    Sort,
    Refresh,
    Settings,
    Search,
    Clear,
    Close,
    Minimise,
    Maximise,
    Delete,
    Folder,
    Edit,
    Plus,
    Success,
    Failure,
};

QIcon makeIcon(IconKind kind, const QColor &colour, int size = 24);
QPixmap makePixmap(IconKind kind, const QColor &colour, int size, qreal dpr = 2.0);
// A transparent size x size pixmap at the given pixel ratio; draw paints on it
// in the 24-unit square every glyph here is designed in, antialiased.
QPixmap glyphPixmap(int size, qreal dpr, const std::function<void(QPainter &)> &draw);

// Remembers the icon kind on the button so that a skin change can tint it.
void setButtonIcon(QToolButton *button, IconKind kind);
// The glyph a checkable button of this kind shows while checked.
IconKind checkedKind(IconKind kind);
// Re-tints every button under root that carries an icon kind.
void tintIcons(QWidget *root, const QColor &colour, const QColor &accent);

} // namespace vesk::ui
