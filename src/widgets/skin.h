#pragma once
// The two skins, "黑色" (dark) and "白色" (light): their colours, the style
// sheet that covers every control, and the default background picture.

#include "core/state.h"

#include <QColor>
#include <QImage>
#include <QPalette>
#include <QString>

class QTabWidget;

namespace vesk::ui
{

struct SkinColours {
    QColor text;      // labels, buttons, edit and combo boxes, check boxes
    QColor secondary; // inactive tab headers, hints, captions
    QColor accent;    // the "返回" tab header, focus, selection
    QColor base;      // window colour under the background picture
    QColor veil;      // the shade laid over the blurred picture
    QColor surface;   // cards and panels
    QColor border;
    QColor field; // edit and combo box fill
    QColor hover;
    QColor selection; // the selected row of lists, tables and the tree
    QColor danger;    // the text of a button that deletes
};

SkinColours skinColours(Skin skin);
// ARGB as the settings file and AppearanceState keep them.
uint32_t textArgb(Skin skin);
uint32_t secondaryArgb(Skin skin);
inline constexpr uint32_t kBackTabArgb = 0xFF409EFF;

QString skinStyleSheet(Skin skin);
// The palette Qt's own dialogs and popups paint with (file dialog, message
// and input boxes, completer lists, edit-box menus): the skin's grounds,
// text and an opaque selection under the text colour.
QPalette skinPalette(Skin skin);
// Palette and style sheet for the whole application. Also, once, makes the
// item views of dialogs and popup windows opaque: the program's own lists lie
// on its backdrop and are transparent, which in a window of their own would
// show black.
void applyApplicationSkin(Skin skin);
// The ground of dialogs and of the lists inside them and in popups.
QColor dialogGround(Skin skin);
QColor dialogListGround(Skin skin);
// An opaque selection band: the selection colour laid over ground.
QColor selectionOver(Skin skin, const QColor &ground);
QColor hoverOver(Skin skin, const QColor &ground);
// A message box of its own colours in the skin: opaque face, the skin's text,
// the accent button. Serves boxes with and without a skinned parent.
QString messageBoxStyleSheet(Skin skin);
// A soft, abstract picture for the background when no title picture is shown.
QImage defaultBackdropPicture(Skin skin, const QSize &size = QSize(1600, 1000));

// Tab header colours: the current header takes the text colour, a header
// titled "返回" the accent blue, the others the secondary colour.
void colourTabHeaders(QTabWidget *tabs, const SkinColours &colours);

QColor argb(uint32_t value);

} // namespace vesk::ui
