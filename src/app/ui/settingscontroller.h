#pragma once
// The settings on the real controls: the start-up load, the shutdown save
// and the skin change, in their fixed orders.

#include "core/state.h"

#include <QObject>

#include <functional>

namespace vesk
{
class SettingsFile;
struct InitSettings;
}

namespace vesk::ui
{

class MainWindow;

// Sets the skin: colours in the appearance record, the style sheet, icon tints, the
// background picture and the tab headers.
void applySkin(MainWindow &window, Skin skin);

class SettingsController : public QObject
{
    Q_OBJECT
public:
    // The skin and the window frame state come with the window.
    SettingsController(MainWindow &window, SettingsFile &file, BrowseState &browse,
                       QObject *parent = nullptr);

    // Start-up load: combo boxes, skin, the other controls, fixed colours,
    // version labels, hotkey and autostart hooks, the "初始化" keys, window
    // geometry, corner radius and blur, side panel pin.
    void loadAtStart();
    // Shutdown save: edit boxes, radio buttons, check boxes, combo boxes, then
    // the "初始化" keys. One write of the file.
    bool saveAll();
    // 下拉框_皮肤 changed to index: save, apply, reload the snapshot, recolour.
    void changeSkin(int index);

    // Hooks filled by the composition root and later parts.
    std::function<void()> updateSortButton;
    std::function<void()> registerHotkey;
    std::function<void()> syncAutostart;
    std::function<void()> redrawWall;
    std::function<void()> rebuildTree;
    // The parts that keep colours of their own (the detail page's tags, the
    // statistics wall) take the skin's: the one restored at start as well as
    // one chosen later.
    std::function<void()> restyle;

private:
    void restoreControls();
    // The saved size at the saved place (centred without one), wholly on
    // the screen that holds it, then maximised when it was.
    void applyGeometry(const InitSettings &init);
    void readAppearance();
    void connectControls();

    MainWindow &m_window;
    BrowseState &m_browse;
    AppearanceState &m_appearance;
    WindowState &m_windowState;
    SettingsFile &m_file;
};

} // namespace vesk::ui
