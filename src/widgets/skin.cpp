/*
 * Defines the light and dark skins' colours and turns them into what Qt needs to draw the program
 * in them: a style sheet keyed on the widgets' vrole and vground properties, an application
 * palette for widgets and dialogs the sheet leaves alone, and helper colours and a default
 * backdrop picture. skinColours rebuilds the colours on every call; only the resource registration
 * and the event filter are set up once. applyApplicationSkin is the entry point. It installs a
 * polish-time filter once, which tags item views in popups, dialogs and their own windows and
 * gives combo boxes a styled delegate, then sets the palette and the sheet, whose opaque-ground
 * rules match those tags.
 */
#include "widgets/skin.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTabWidget>

#include <cmath>

// The resource file sits in a static library, so its data is registered by
// hand (Q_INIT_RESOURCE must be used outside any namespace).
static void registerSkinResources()
{
    // A function-local static is initialised once, on the first call, so the resources are
    // registered a single time however often a sheet is built.
    static const bool done = [] {
        Q_INIT_RESOURCE(vesk);
        return true;
    }();
    (void)done;
}

namespace vesk::ui
{

// The value is read as 0xAARRGGBB with alpha in the top byte, so 0xFF5A5D63 is an opaque grey.
QColor argb(uint32_t value)
{
    return QColor::fromRgba(static_cast<QRgb>(value));
}

uint32_t textArgb(Skin skin)
{
    // The light skin's text is black at alpha 0xFE and the dark skin's text is opaque white.
    return skin == Skin::Light ? 0xFE000000u : 0xFFFFFFFFu;
}

uint32_t secondaryArgb(Skin skin)
{
    // a mid grey on both skins read below 4.5:1 on the light one: each skin
    // has its own, readable on its base, panels and veiled backdrop
    return skin == Skin::Light ? 0xFF5A5D63u : 0xFFA8ABB2u;
}

SkinColours skinColours(Skin skin)
{
    // Every field is set for both skins, so callers never see a default-constructed colour.
    SkinColours c;
    c.text = argb(textArgb(skin));
    c.secondary = argb(secondaryArgb(skin));
    // the light skin's blue is deeper: #409EFF on near-white reads at 2.5:1
    c.accent = skin == Skin::Light ? QColor(0x1A, 0x66, 0xC7) : argb(kBackTabArgb);
    c.danger = skin == Skin::Light ? QColor(0xA8, 0x2C, 0x2C) : QColor(0xF7, 0x8C, 0x8C);
    if (skin == Skin::Light) {
        c.base = QColor(0xEE, 0xF1, 0xF6);
        c.veil = QColor(246, 248, 251, 170);
        c.surface = QColor(255, 255, 255, 190);
        c.border = QColor(0, 0, 0, 22);
        c.field = QColor(255, 255, 255, 225);
        c.hover = QColor(0, 0, 0, 16);
    } else {
        c.base = QColor(0x12, 0x14, 0x19);
        c.veil = QColor(12, 14, 19, 165);
        c.surface = QColor(30, 33, 41, 175);
        c.border = QColor(255, 255, 255, 22);
        c.field = QColor(255, 255, 255, 16);
        c.hover = QColor(255, 255, 255, 22);
    }
    // The selection is the accent made translucent, alpha 50 of 255 on light and 70 on dark, so it
    // tints whatever lies beneath it.
    c.selection = c.accent;
    c.selection.setAlpha(skin == Skin::Light ? 50 : 70);
    return c;
}

namespace
{

// Qt style sheets take alpha as a fraction, so it is written with three decimals; QColor(0,0,0,30)
// becomes rgba(0,0,0,0.118).
QString css(const QColor &c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(QString::number(c.alphaF(), 'f', 3));
}

} // namespace

namespace
{
// White text on a filled button: #409EFF under white reads at 2.8:1, this
// blue at 5.2:1 (and its hover, darker still, more).
constexpr const char *kFill = "#2B6CC4";
constexpr const char *kFillHover = "#245CA8";
} // namespace

// Message boxes get a small sheet of their own, with the skin's base as ground and the filled blue
// buttons with white text.
QString messageBoxStyleSheet(Skin skin)
{
    const SkinColours c = skinColours(skin);
    return QStringLiteral("QMessageBox { background: %1; border: 1px solid %2; }"
                          " QLabel { color: %3; font-size: 13px; }"
                          " QPushButton { background: %4; border: 1px solid %4; color: #ffffff;"
                          " border-radius: 8px; padding: 5px 22px; min-width: 40px; }"
                          " QPushButton:hover { background: %5; border-color: %5; }")
        .arg(css(c.base), css(c.border), css(c.text), QLatin1String(kFill),
             QLatin1String(kFillHover));
}

// The sheet is assembled from blocks, each filled by QString::arg. Where two rules match a widget
// equally, the block appended later wins, and the dialog block at the end relies on this.
QString skinStyleSheet(Skin skin)
{
    // This must run before the sheet is used, because its combo-box arrow and check-mark images
    // come from the registered resource paths.
    registerSkinResources();
    const SkinColours c = skinColours(skin);
    const bool light = skin == Skin::Light;
    const QString text = css(c.text);
    const QString secondary = css(c.secondary);
    const QString accent = css(c.accent);
    const QString surface = css(c.surface);
    const QString border = css(c.border);
    const QString field = css(c.field);
    const QString hover = css(c.hover);
    // These are the same opaque menu grounds that popupMenuStyle uses, so Qt menus and the
    // program's own popup menus match.
    const QString menuBg = light ? QStringLiteral("#ffffff") : QStringLiteral("#23262f");
    // Scroll handles are a fixed translucent black or white rather than a skin colour; on hover
    // they turn to the accent.
    const QString scrollHandle =
        light ? QStringLiteral("rgba(0,0,0,0.22)") : QStringLiteral("rgba(255,255,255,0.22)");
    // opaque: unpinned, the panel lies over the wall
    const QString sidePanel = light ? QStringLiteral("#f7f8fb") : QStringLiteral("#15171d");
    const QString shade =
        light ? QStringLiteral("rgba(20,24,32,0.18)") : QStringLiteral("rgba(0,0,0,0.45)");
    const QString caption =
        light ? QStringLiteral("rgba(255,255,255,0.45)") : QStringLiteral("rgba(10,11,15,0.45)");
    // This one translucent selection colour serves pressed and checked buttons, text selections,
    // list items and Qt menus.
    const QString selection = css(c.selection);

    // Each arg call fills the lowest-numbered placeholders still open. The button block passes
    // eight values and then three, so the first call fills %1 to %8 and the second fills %9 to
    // %11.
    QString s;
    // Most rules select on the vrole property, so a widget's look follows its role. Qt
    // re-evaluates property selectors only when a widget is polished again.
    s += QStringLiteral(
             "* { color: %1; font-size: 13px; }"
             "QToolTip { color: %1; background: %2; border: 1px solid %3; border-radius: 6px;"
             " padding: 6px 8px; }"
             // surfaces
             "QFrame[vrole=\"plain\"], QWidget[vrole=\"page\"] { background: transparent; border: "
             "none; }"
             "QFrame[vrole=\"caption\"] { background: %4; border: none; }"
             "QLabel[vrole=\"captionTitle\"] { color: %1; font-size: 13px; font-weight: 600; }"
             "QFrame[vrole=\"veil\"] { background: %5; border: none; }"
             "QFrame[vrole=\"shade\"] { background: %6; border: none; }"
             "QFrame[vrole=\"shadePinned\"] { background: transparent; border: none; }"
             "QFrame[vrole=\"sidePanel\"] { background: %7; border: none;"
             " border-right: 1px solid %3; }"
             "QFrame[vrole=\"card\"] { background: %8; border: 1px solid %3; border-radius: 12px; }"
             "QFrame[vrole=\"panel\"], QFrame[vrole=\"panelInner\"] { background: %2;"
             " border: 1px solid %3; border-radius: 12px; }"
             "QFrame[vrole=\"panelInner\"] { border: none; border-radius: 0; background: "
             "transparent; }"
             "QFrame[vrole=\"header\"] { background: transparent; border: none; }"
             "QFrame[vrole=\"controlGroup\"] { background: rgba(10,12,16,0.82); border: none; }"
             "QFrame[vrole=\"divider\"] { background: rgba(255,255,255,0.12); border: none; }"
             "QFrame[vrole=\"picture\"], QLabel[vrole=\"picture\"] { background: %9;"
             " border: 1px solid %3; border-radius: 10px; }"
             "QLabel[vrole=\"backgroundPicture\"] { background: transparent; border: none; }"
             "QFrame[vrole=\"popup\"], QGroupBox[vrole=\"popup\"] { background: %2;"
             " border: 1px solid %3; border-radius: 10px; }"
             "QLabel[vrole=\"popupText\"] { color: %1; font-size: 14px; background: transparent; }"
             "QDialog[vrole=\"dialog\"] { background: %2; border: 1px solid %3; border-radius: "
             "12px; }"
             "QLabel[vrole=\"dialogTitle\"] { font-size: 15px; font-weight: 600; }"
             "QWidget#qt_tabwidget_stackedwidget, QStackedWidget { background: transparent; }"
             "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; border: "
             "none; }")
             .arg(text, menuBg, border, caption, css(c.veil), shade, sidePanel, surface, field);

    // labels
    s += QStringLiteral("QLabel { background: transparent; }"
                        "QLabel[vrole=\"title\"] { font-size: 18px; font-weight: 600; }"
                        "QLabel[vrole=\"heading\"] { font-size: 15px; font-weight: 600; }"
                        "QLabel[vrole=\"muted\"] { color: %1; }"
                        "QLabel[vrole=\"count\"] { color: %1; font-size: 13px; }"
                        "QLabel[vrole=\"library\"] { font-size: 17px; font-weight: 600; }"
                        "QLabel[vrole=\"time\"] { color: #ffffff; font-size: 11px; }"
                        "QLabel[vrole=\"volume\"] { color: #ffffff; background: rgba(0,0,0,0.6);"
                        " border-radius: 8px; font-size: 18px; padding: 4px 12px; }"
                        "QLabel[vrole=\"about\"] { color: %1; }")
             .arg(secondary);

    // buttons
    s +=
        QStringLiteral(
            "QPushButton { background: %1; border: 1px solid %2; border-radius: 8px;"
            " padding: 4px 14px; min-height: 22px; }"
            "QPushButton:hover { background: %3; border-color: %4; }"
            "QPushButton:pressed { background: %5; }"
            "QPushButton:disabled { color: %6; }"
            "QPushButton[vrole=\"primary\"] { background: %9; border: 1px solid %9; color: "
            "#ffffff; }"
            "QPushButton[vrole=\"primary\"]:hover { background: %10; border-color: %10; }"
            "QPushButton[vrole=\"danger\"] { color: %11; }"
            "QPushButton[vrole=\"danger\"]:hover { background: rgba(245,108,108,0.16);"
            " border-color: %11; }"
            "QPushButton[vrole=\"sideButton\"] { text-align: center; padding-left: 30px;"
            " padding-right: 0; font-weight: 600; }"
            "QPushButton[vrole=\"grip\"] { background: transparent; border: none; padding: 0;"
            " min-height: 0; }"
            "QToolButton { background: transparent; border: none; border-radius: 6px; padding: 0; }"
            "QToolButton:hover { background: %3; }"
            "QToolButton:pressed { background: %5; }"
            "QToolButton:checked { background: %7; }"
            "QToolButton[vrole=\"pin\"], QToolButton[vrole=\"pin\"]:checked,"
            " QToolButton[vrole=\"pin\"]:hover { background: transparent; }"
            "QToolButton[vrole=\"captionButton\"], QToolButton[vrole=\"captionClose\"] {"
            " border-radius: 0; }"
            "QToolButton[vrole=\"captionClose\"]:hover { background: #e81123; }"
            "QToolButton[vrole=\"text\"] { color: #ffffff; font-weight: 600; }"
            "QToolButton[vrole=\"title\"] { font-size: 14px; font-weight: 600; color: %1;"
            " text-align: left; padding-left: 12px; }"
            "QToolButton[vrole=\"title\"], QToolButton[vrole=\"title\"]:hover { background: "
            "transparent; color: %8; }")
            .arg(field, border, hover, accent, selection, secondary, selection, text)
            .arg(QLatin1String(kFill), QLatin1String(kFillHover), css(c.danger));

    // inputs
    s += QStringLiteral(
             "QLineEdit, QPlainTextEdit { background: %1; border: 1px solid %2; border-radius: 8px;"
             " padding: 4px 10px; selection-background-color: %3; selection-color: %7; }"
             "QLineEdit:focus, QPlainTextEdit:focus { border-color: %4; }"
             "QLineEdit[vrole=\"search\"] { border-radius: 16px; padding-left: 14px; "
             "padding-right: 34px; }"
             // a search that found nothing (the box keeps its text)
             "QLineEdit[vrole=\"search\"][vmiss=\"true\"] { border: 1px solid %8; }"
             "QLabel[vrole=\"searchMiss\"] { color: %8; background: %5; border: 1px solid %8;"
             " border-radius: 12px; padding: 3px 10px; }"
             "QComboBox { background: %1; border: 1px solid %2; border-radius: 8px;"
             " padding: 4px 10px; min-height: 22px; }"
             "QComboBox:hover, QComboBox:focus { border-color: %4; }"
             "QComboBox::drop-down { border: none; width: 24px; }"
             "QComboBox::down-arrow { image: url(:/skin/chevron-down.png); width: 14px;"
             " height: 14px; margin-right: 8px; }"
             "QComboBox QAbstractItemView { background: %5; border: 1px solid %2; outline: none;"
             " padding: 4px; selection-background-color: %3; }"
             "QCheckBox, QRadioButton { spacing: 8px; background: transparent; }"
             "QCheckBox::indicator, QRadioButton::indicator { width: 16px; height: 16px;"
             " border: 1px solid %6; background: %1; border-radius: 4px; }"
             "QRadioButton::indicator { border-radius: 8px; }"
             "QCheckBox::indicator:hover { border-color: %4; }"
             "QCheckBox::indicator:checked, QRadioButton::indicator:checked { background: %4;"
             " border-color: %4; image: url(:/skin/check.png); }")
             .arg(field, border, selection, accent, menuBg, secondary, text, css(c.danger));

    // sliders
    s += QStringLiteral(
             "QSlider { background: transparent; }"
             "QSlider::groove:horizontal { height: 4px; border-radius: 2px; background: %1; }"
             "QSlider::sub-page:horizontal { height: 4px; border-radius: 2px; background: %2; }"
             "QSlider::handle:horizontal { width: 12px; height: 12px; margin: -4px 0;"
             " border-radius: 6px; background: #ffffff; border: 2px solid %2; }")
             .arg(light ? QStringLiteral("rgba(0,0,0,0.14)")
                        : QStringLiteral("rgba(255,255,255,0.18)"),
                  accent);

    // tabs: the header colours are set per tab (colourTabHeaders), so no
    // colour is given for QTabBar::tab here
    s += QStringLiteral(
             "QTabWidget::pane { border: none; background: transparent; top: 0; }"
             "QTabBar { background: transparent; qproperty-drawBase: 0; }"
             "QTabBar::tab { background: transparent; border: none; padding: 10px 18px 8px 18px;"
             " margin-right: 4px; font-size: 14px; border-bottom: 2px solid transparent; }"
             "QTabBar::tab:selected { border-bottom: 2px solid %1; font-weight: 600; }"
             "QTabBar::tab:hover { background: %2; border-top-left-radius: 6px;"
             " border-top-right-radius: 6px; }")
             .arg(accent, hover);

    // lists, tables, tree, walls
    s += QStringLiteral(
             "QListView, QListWidget, QTableWidget, QTreeWidget, QTableView { background: "
             "transparent;"
             " border: none; outline: none; selection-background-color: %1; }"
             "QListView[vrole=\"wall\"] { background: transparent; }"
             "QListWidget[vrole=\"list\"], QTableWidget { background: %2; border: 1px solid %3;"
             " border-radius: 10px; }"
             "QListWidget::item, QTreeWidget::item { border-radius: 6px; padding: 4px 6px; }"
             "QTreeWidget::item { min-height: 30px; }"
             "QListWidget::item:hover { background: %4; }"
             "QListWidget::item:selected { background: %1; color: %5; }"
             // the tree paints its hover and selection band itself, one block
             // across the full row (NavigationTree); the style draws none
             "QTreeWidget { show-decoration-selected: 0; }"
             "QTreeWidget::item:hover, QTreeWidget::item:selected, QTreeWidget::branch:hover,"
             " QTreeWidget::branch:selected { background: transparent; }"
             "QTreeWidget::item:selected { color: %5; }"
             "QTableWidget { gridline-color: transparent; }"
             "QTableWidget::item { padding: 4px; }"
             "QTableWidget::item:selected { background: %1; color: %5; }"
             "QHeaderView { background: transparent; }"
             "QHeaderView::section { background: transparent; color: %6; border: none;"
             " border-bottom: 1px solid %3; padding: 6px; font-weight: 600; }"
             "QTableCornerButton::section { background: transparent; border: none; }")
             .arg(selection, field, border, hover, text, secondary);

    // scroll bars
    s += QStringLiteral(
             "QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }"
             "QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }"
             "QScrollBar::handle { background: %1; border-radius: 3px; min-height: 30px; "
             "min-width: 30px; }"
             "QScrollBar::handle:hover { background: %2; }"
             "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
             "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }"
             "QMenu { background: %3; border: 1px solid %4; border-radius: 8px; padding: 6px; }"
             "QMenu::item { padding: 7px 24px; border-radius: 6px; min-height: 18px; }"
             "QMenu::item:selected { background: %5; }")
             .arg(scrollHandle, accent, menuBg, border, selection);

    // the detail page: text straight on the blurred backdrop, round actions
    s += QStringLiteral(
             "QFrame[vrole=\"detailPanel\"] { background: transparent; border: none; }"
             "QLabel[vrole=\"detailTitle\"] { font-size: 26px; font-weight: 700; }"
             "QLabel[vrole=\"detailCode\"] { font-size: 15px; font-weight: 700; color: %1; }"
             "QLabel[vrole=\"detailValue\"] { font-size: 14px; }"
             "QLabel[vrole=\"detailPlot\"] { font-size: 14px; }"
             "QLabel[vrole=\"detailCaption\"] { color: %2; font-size: 13px; }"
             "QLabel[vrole=\"posterBox\"] { background: transparent; border: none; }"
             // the viewer lies over the texts and tags: an opaque ground of its own
             "QLabel[vrole=\"viewer\"] { background: %8; border: 1px solid %4;"
             " border-radius: 10px; }"
             "QToolButton[vrole=\"detailAction\"] { background: %3; border: 1px solid %4;"
             " border-radius: 16px; }"
             "QToolButton[vrole=\"detailAction\"]:hover { background: %5; border-color: %1; }"
             "QToolButton[vrole=\"detailPlay\"] { background: %6; border: none; border-radius: "
             "16px; }"
             "QToolButton[vrole=\"detailPlay\"]:hover { background: %7; }")
             .arg(accent, secondary, field, border, selection, QLatin1String(kFill),
                  QLatin1String(kFillHover), css(c.base));

    // Qt's own dialogs (the folder picker, message and input boxes) and the
    // lists of popups: opaque grounds of the skin, the selection as an
    // opaque band under the skin's text, no focus frame on list entries
    const QColor listGround = dialogListGround(skin);
    // This block comes last so that it overrides the earlier list, combo and menu rules. Its
    // selection and hover are the translucent skin colours blended into opaque ones over the list
    // ground, so the band looks the same whatever lies behind a popup window.
    s += QStringLiteral(
             "QDialog { background: %1; }"
             "QAbstractItemView[vground=\"opaque\"] { background: %2; color: %3;"
             " border: 1px solid %4; outline: none; selection-background-color: %5;"
             " selection-color: %3; alternate-background-color: %2; }"
             "QAbstractItemView[vground=\"opaque\"]::item { color: %3; }"
             "QAbstractItemView[vground=\"opaque\"]::item:hover { background: %6; color: %3; }"
             "QAbstractItemView[vground=\"opaque\"]::item:selected { background: %5; color: %3; }"
             "QComboBox QAbstractItemView { color: %3; selection-color: %3; }"
             "QComboBox QAbstractItemView::item { min-height: 28px; padding: 0 8px;"
             " border-radius: 6px; border: none; }"
             "QComboBox QAbstractItemView::item:selected, QComboBox QAbstractItemView::item:hover"
             " { background: %7; color: %3; }"
             "QMenu::item { color: %3; }"
             "QMenu::item:disabled { color: %8; }"
             "QMenu::separator { height: 1px; background: %4; margin: 4px 10px; }")
             .arg(css(dialogGround(skin)), css(listGround), text, border,
                  css(selectionOver(skin, listGround)), css(hoverOver(skin, listGround)),
                  css(selectionOver(skin, QColor(menuBg))), secondary);
    // The result covers every widget type styled here; applying it to qApp restyles the whole
    // program.
    return s;
}

// The ground for dialogs and the palette's Window role; the dark value matches the dark menu
// ground.
QColor dialogGround(Skin skin)
{
    return skin == Skin::Light ? QColor(0xF7, 0xF8, 0xFB) : QColor(0x23, 0x26, 0x2F);
}

// The ground for lists in dialogs and popups, and the palette's Base role: white on the light
// skin, a shade darker than the dialog on the dark one.
QColor dialogListGround(Skin skin)
{
    return skin == Skin::Light ? QColor(0xFF, 0xFF, 0xFF) : QColor(0x1A, 0x1D, 0x23);
}

namespace
{

// Composites top over ground by top's alpha, ignoring the ground's alpha, and returns an opaque
// colour. For example, the light selection is (26,102,199) at alpha 50, so a is about 0.196; over
// white, red becomes 26*0.196 + 255*0.804, about 210, and green and blue become 225 and 244.
QColor over(const QColor &top, const QColor &ground)
{
    const double a = top.alphaF();
    auto mix = [a](int t, int g) { return int(std::lround(t * a + g * (1 - a))); };
    return QColor(mix(top.red(), ground.red()), mix(top.green(), ground.green()),
                  mix(top.blue(), ground.blue()));
}

} // namespace

// The opaque colour that the skin's translucent selection would show on this ground.
QColor selectionOver(Skin skin, const QColor &ground)
{
    return over(skinColours(skin).selection, ground);
}

// The opaque colour that the skin's translucent hover would show on this ground.
QColor hoverOver(Skin skin, const QColor &ground)
{
    return over(skinColours(skin).hover, ground);
}

// Builds a palette for widgets and dialogs the sheet does not cover. The Active and Inactive
// groups get the same colours, so a window keeps its look when it loses focus.
QPalette skinPalette(Skin skin)
{
    const SkinColours c = skinColours(skin);
    const QColor window = dialogGround(skin);
    const QColor base = dialogListGround(skin);
    // The translucent field colour is blended over the window ground, so the palette holds the
    // opaque colour a field shows on a dialog.
    const QColor button = over(c.field, window);
    QPalette p;
    for (const QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(g, QPalette::Window, window);
        p.setColor(g, QPalette::WindowText, c.text);
        p.setColor(g, QPalette::Base, base);
        p.setColor(g, QPalette::AlternateBase, base);
        p.setColor(g, QPalette::Text, c.text);
        p.setColor(g, QPalette::Button, button);
        p.setColor(g, QPalette::ButtonText, c.text);
        p.setColor(g, QPalette::BrightText, c.text);
        p.setColor(g, QPalette::ToolTipBase, window);
        p.setColor(g, QPalette::ToolTipText, c.text);
        p.setColor(g, QPalette::PlaceholderText, c.secondary);
        // Highlight is the selection blended over the list ground, the same opaque band the sheet
        // gives opaque-tagged lists.
        p.setColor(g, QPalette::Highlight, selectionOver(skin, base));
        p.setColor(g, QPalette::HighlightedText, c.text);
        p.setColor(g, QPalette::Link, c.accent);
        p.setColor(g, QPalette::LinkVisited, c.accent);
    }
    // In the Disabled group the grounds stay the same and the text roles fall back to the
    // secondary colour; roles not set here keep QPalette's defaults.
    p.setColor(QPalette::Disabled, QPalette::Window, window);
    p.setColor(QPalette::Disabled, QPalette::Base, base);
    p.setColor(QPalette::Disabled, QPalette::Button, button);
    for (const QPalette::ColorRole r :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText})
        p.setColor(QPalette::Disabled, r, c.secondary);
    p.setColor(QPalette::Disabled, QPalette::Highlight, selectionOver(skin, base));
    return p;
}

namespace
{

// Marks, as they are polished, the item views that stand in a window of
// their own (completer lists), in a popup (combo-box lists) or in a dialog:
// the style sheet gives those an opaque ground. Combo boxes get the styled
// delegate, so that their lists follow the style sheet's entries.
void prepareForSkin(QWidget *widget)
{
    // qobject_cast also matches subclasses, so an existing styled delegate of any kind is kept;
    // any other delegate is replaced by one owned by the combo.
    if (auto *combo = qobject_cast<QComboBox *>(widget)) {
        if (!qobject_cast<QStyledItemDelegate *>(combo->itemDelegate()))
            combo->setItemDelegate(new QStyledItemDelegate(combo));
    } else if (auto *view = qobject_cast<QAbstractItemView *>(widget)) {
        const QWidget *top = view->window();
        // window() returns the view itself when the view is top-level, so this tags views in their
        // own window, in popups and anywhere inside a dialog.
        if (top == view || top->windowType() == Qt::Popup || qobject_cast<const QDialog *>(top))
            view->setProperty("vground", QStringLiteral("opaque"));
    }
}

// Watches every object in the application so that item views and combo boxes are prepared as each
// one is polished.
class PopupGrounds : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A widget is polished before it is first shown, so views are tagged before the sheet
        // styles them.
        if (event->type() == QEvent::Polish && watched->isWidgetType())
            prepareForSkin(static_cast<QWidget *>(watched));
        // Always returns false, so the event still reaches the widget unchanged.
        return false;
    }
};

} // namespace

void applyApplicationSkin(Skin skin)
{
    // The filter is created and installed on the first call only, parented to qApp; later calls
    // only switch the palette and the sheet.
    static PopupGrounds *grounds = nullptr;
    if (!grounds) {
        grounds = new PopupGrounds(qApp);
        qApp->installEventFilter(grounds);
        // those polished already (a layout asks its widgets' sizes early);
        // the style sheet below polishes them again
        for (QWidget *w : QApplication::allWidgets())
            prepareForSkin(w);
    }
    // Both are replaced on every call, so switching skins needs only this one call.
    QApplication::setPalette(skinPalette(skin));
    qApp->setStyleSheet(skinStyleSheet(skin));
}

QImage defaultBackdropPicture(Skin skin, const QSize &size)
{
    // The image is filled with the skin's ground, then four radial blobs are painted over it.
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    const bool light = skin == Skin::Light;
    img.fill(light ? QColor(0xE9, 0xEE, 0xF6) : QColor(0x10, 0x12, 0x1A));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    struct Blob {
        double x, y, r;
        QColor dark, bright;
    };
    // The centres and radii are fractions of the image; each blob has a deep colour for the dark
    // skin and a bright one for the light skin.
    const Blob blobs[] = {
        {0.15, 0.20, 0.55, QColor(38, 70, 160, 200), QColor(150, 190, 255, 190)},
        {0.85, 0.15, 0.45, QColor(120, 40, 140, 170), QColor(255, 190, 220, 170)},
        {0.70, 0.85, 0.60, QColor(10, 110, 130, 170), QColor(160, 230, 220, 170)},
        {0.30, 0.95, 0.40, QColor(160, 70, 40, 120), QColor(255, 220, 170, 150)},
    };
    // Radii scale with the longer side. At 1600x900, the first blob is centred at (240,180) with a
    // radius of 0.55*1600 = 880.
    const double scale = std::max(size.width(), size.height());
    for (const Blob &b : blobs) {
        // Each gradient fades from the blob colour to the same colour at zero alpha and is painted
        // over the whole image, so the blobs blend into one another with no visible edge.
        QRadialGradient g(QPointF(b.x * size.width(), b.y * size.height()), b.r * scale);
        const QColor c = light ? b.bright : b.dark;
        g.setColorAt(0.0, c);
        QColor clear = c;
        clear.setAlpha(0);
        g.setColorAt(1.0, clear);
        p.setBrush(g);
        p.drawRect(img.rect());
    }
    return img;
}

void colourTabHeaders(QTabWidget *tabs, const SkinColours &colours)
{
    // Colours are chosen by the current index at call time, so this must be called again when the
    // current tab or the skin changes.
    QTabBar *bar = tabs->tabBar();
    for (int i = 0; i < bar->count(); ++i) {
        // The tab with exactly this text always gets the accent, whether current or not. Other
        // tabs get the text colour when current and the secondary colour otherwise.
        if (bar->tabText(i) == QStringLiteral("返回"))
            bar->setTabTextColor(i, colours.accent);
        else
            bar->setTabTextColor(i, i == tabs->currentIndex() ? colours.text : colours.secondary);
    }
}

} // namespace vesk::ui
