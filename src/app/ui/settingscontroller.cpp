/*
 * Keeps the settings controls, the shared browse and appearance state and the settings file in
 * step. applySkin pushes one skin through the application style, icons, fixed-colour buttons,
 * labels and backdrop. The controller connects the appearance controls when constructed, so the
 * settings page must already be built. loadAtStart restores control snapshots from the file, combo
 * boxes first to learn the skin, then reads the start values and places the window; saveAll
 * gathers snapshots plus those values and writes them in one call. Optional std::function hooks
 * such as redrawWall and restyle are called only when set.
 */
#include "app/ui/settingscontroller.h"

#include "widgets/backdrop.h"
#include "widgets/controls.h"
#include "app/ui/controlsnapshot.h"
#include "app/ui/mainwindow.h"
#include "desktop/ui/sidepanel.h"
#include "widgets/skin.h"
#include "storage/settingsfile.h"

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>

namespace vesk::ui
{

// Records the skin and its colours in the window's appearance state before restyling, so code
// reading that state sees the new skin.
void applySkin(MainWindow &window, Skin skin)
{
    AppearanceState &appearance = window.appearance();
    appearance.skin = skin;
    appearance.textColour = textArgb(skin);
    appearance.secondaryColour = secondaryArgb(skin);
    applyApplicationSkin(skin);
    const SkinColours colours = skinColours(skin);
    tintIcons(&window, colours.text, colours.accent);
    // the transport bar is dark in both skins
    for (QToolButton *b : window.findChildren<QToolButton *>()) {
        // Only buttons marked fixed white with a nonzero icon kind are redrawn here; the rest keep
        // the tint tintIcons gave them.
        if (b->property("veskFixedWhite").toBool()) {
            const QVariant kind = b->property("veskIcon");
            if (kind.isValid() && kind.toInt() != 0) {
                QIcon icon = makeIcon(static_cast<IconKind>(kind.toInt()), Qt::white);
                // Checkable buttons also get an accent pixmap of the checked kind for the On
                // state. Their checked look follows the skin while the plain icon stays white.
                if (b->isCheckable())
                    icon.addPixmap(
                        makePixmap(checkedKind(static_cast<IconKind>(kind.toInt())),
                                   colours.accent, 24),
                        QIcon::Normal, QIcon::On);
                b->setIcon(icon);
            }
        }
    }
    // the about texts in the skin's grey: one grey for both skins read at
    // 3:1 on the dark one
    const QString grey = QStringLiteral("color: %1;").arg(colours.secondary.name());
    for (const char *name : {"标签_关于", "标签_当前版本", "标签_关于声明", "标签_声明内容"})
        if (auto *l = window.control<QLabel>(name))
            l->setStyleSheet(grey);
    // The search and clear controls are labels showing 16-pixel pixmaps, recoloured to the skin's
    // secondary colour.
    if (auto *find = window.control<QLabel>("搜索按钮"))
        find->setPixmap(makePixmap(IconKind::Search, colours.secondary, 16));
    if (auto *clear = window.control<QLabel>("清空按钮"))
        clear->setPixmap(makePixmap(IconKind::Clear, colours.secondary, 16));
    window.backdrop()->setDefaultPicture(defaultBackdropPicture(skin));
    window.backdrop()->setVeil(skinColours(skin).veil);
    window.recolourTabHeaders();
    window.update();
}

// Keeps references to the window, its state, the file and the browse state, so all of them must
// outlive the controller.
SettingsController::SettingsController(MainWindow &window, SettingsFile &file, BrowseState &browse,
                                       QObject *parent)
    : QObject(parent), m_window(window), m_browse(browse), m_appearance(window.appearance()),
      m_windowState(window.windowState()), m_file(file)
{
    connectControls();
}

void SettingsController::connectControls()
{
    if (auto *skin = m_window.control<QComboBox>("下拉框_皮肤"))
        connect(skin, &QComboBox::currentIndexChanged, this, [this](int i) { changeSkin(i); });
    if (auto *radius = m_window.control<QComboBox>("下拉框_封面圆角度"))
        connect(radius, &QComboBox::currentIndexChanged, this, [this](int i) {
            // Index times 5 gives the radius in pixels: index 2 is 10.
            m_browse.coverRadius = i * 5;
            if (redrawWall)
                redrawWall();
        });
    if (auto *blur = m_window.control<QComboBox>("下拉框_背景模糊度"))
        connect(blur, &QComboBox::currentIndexChanged, this, [this](int i) {
            m_appearance.backgroundBlur = i * 5;
            m_window.backdrop()->setBlur(m_appearance.backgroundBlur);
        });
    if (auto *scale = m_window.control<QSlider>("封面比例滑块条"))
        connect(scale, &QSlider::valueChanged, this, [this](int v) {
            // The slider runs at twice the scale, and integer division drops the odd step, so 6
            // and 7 both give 3.
            m_browse.coverScale = v / 2;
            if (redrawWall)
                redrawWall();
        });
}

// Restores edit, radio, check and combo snapshots from the file, in that order.
void SettingsController::restoreControls()
{
    restoreSnapshot(&m_window, SnapshotKind::Edit, m_file);
    restoreSnapshot(&m_window, SnapshotKind::Radio, m_file);
    restoreSnapshot(&m_window, SnapshotKind::Check, m_file);
    restoreSnapshot(&m_window, SnapshotKind::Combo, m_file);
}

void SettingsController::loadAtStart()
{
    // combo boxes first, so that the skin selection is known
    restoreSnapshot(&m_window, SnapshotKind::Combo, m_file);
    auto *skinBox = m_window.control<QComboBox>("下拉框_皮肤");
    // Only index 1 selects Light; index 0, -1 or any other value gives Dark.
    Skin skin = skinBox && skinBox->currentIndex() == 1 ? Skin::Light : Skin::Dark;
    if (skinBox) {
        // an unreadable selection falls back to the dark skin
        const QSignalBlocker hold(skinBox);
        skinBox->setCurrentIndex(skin == Skin::Light ? 1 : 0);
    }
    applySkin(m_window, skin);
    if (restyle)
        restyle();

    // Restores all four kinds, the combo boxes a second time, now that the skin is applied.
    restoreControls();
    m_window.recolourTabHeaders();

    // fixed colours: the player's times in white (the about texts follow the skin)
    for (const char *name : {"标签_开始时间", "标签_结束时间", "标签_时间间隔"})
        if (auto *l = m_window.control<QLabel>(name))
            l->setStyleSheet(QStringLiteral("color: #ffffff;"));
    if (auto *b = m_window.control<QToolButton>("超级按钮_分辨率"))
        b->setStyleSheet(QStringLiteral("color: #ffffff;"));

    if (updateSortButton)
        updateSortButton();

    if (auto *version = m_window.control<QLabel>("标签_当前版本"))
        version->setText(QStringLiteral("当前版本: ") +
                         QString::fromStdString(m_windowState.versionText));
    if (auto *about = m_window.control<QLabel>("标签_关于"))
        about->setText(QStringLiteral("关于 VESK"));
    if (registerHotkey)
        registerHotkey();
    if (syncAutostart)
        syncAutostart();

    const InitSettings init = readInitSettings(m_file);
    m_browse.sortField = init.sortField;
    m_browse.sortDirection = init.sortDirection;
    m_browse.library = init.library;
    // Called again so the sort button shows the field and direction just read from the file.
    if (updateSortButton)
        updateSortButton();
    m_browse.coverScale = init.coverScale;
    if (auto *scale = m_window.control<QSlider>("封面比例滑块条")) {
        // A scale of 5 sets the slider to 10; the blocker keeps the change handler from redrawing
        // the wall at start.
        const QSignalBlocker hold(scale);
        scale->setValue(init.coverScale * 2);
    }
    if (auto *volume = m_window.control<QSlider>("滑块条_音量")) {
        // Only the volume a player starts with: no player exists yet, and
        // the tip a user's change shows has no place at start.
        const QSignalBlocker hold(volume);
        volume->setValue(init.volume);
    }
    // Geometry comes before the panel pin and the final layoutWindow, so the layout works on the
    // restored size.
    applyGeometry(init);
    readAppearance();
    m_window.sidePanel()->setPinned(init.panelPinned);
    m_window.layoutWindow();
}

// Resizes first, then picks a rectangle: the saved position, or a start placement inside the
// target, clamped by fitOnScreen into the target's available area. The target is the monitor
// holding the window, else the primary screen, else a rectangle of the saved size at the origin.
void SettingsController::applyGeometry(const InitSettings &init)
{
    m_window.resize(init.width, init.height);
    if (init.hasPosition)
        m_window.move(init.left, init.top);
    const MonitorList monitors = m_window.monitors();
    QRect target;
    if (const MonitorRecord *m = monitors.holding())
        target = m->rect;
    else if (const QScreen *screen = QGuiApplication::primaryScreen())
        target = screen->geometry();
    else
        target = QRect(0, 0, init.width, init.height);
    const QRect wanted = init.hasPosition ? m_window.geometry()
                                          : startPlacement(m_window.size(), target);
    m_window.setGeometry(fitOnScreen(wanted, m_window.availableArea(target)));
    // Toggling only when not already maximised keeps the toggle from un-maximising a window that
    // should stay maximised.
    if (init.maximised && !m_windowState.windowMaximised)
        m_window.maximiseToggle();
}

void SettingsController::readAppearance()
{
    if (auto *radius = m_window.control<QComboBox>("下拉框_封面圆角度"))
        m_browse.coverRadius = std::max(0, radius->currentIndex()) * 5;
    if (auto *blur = m_window.control<QComboBox>("下拉框_背景模糊度"))
        m_appearance.backgroundBlur = std::max(0, blur->currentIndex()) * 5;
    m_window.backdrop()->setBlur(m_appearance.backgroundBlur);
}

bool SettingsController::saveAll()
{
    SettingsEntries entries;
    appendSnapshot(&m_window, SnapshotKind::Edit, entries);
    appendSnapshot(&m_window, SnapshotKind::Radio, entries);
    appendSnapshot(&m_window, SnapshotKind::Check, entries);
    appendSnapshot(&m_window, SnapshotKind::Combo, entries);
    const char *s = init_keys::kSection;
    auto *volume = m_window.control<QSlider>("滑块条_音量");
    entries.emplace_back(s, init_keys::kSortField, m_browse.sortField);
    entries.emplace_back(s, init_keys::kSortDirection, m_browse.sortDirection);
    entries.emplace_back(s, init_keys::kLibrary, m_browse.library);
    entries.emplace_back(s, init_keys::kCoverScale, std::to_string(m_browse.coverScale));
    // A missing volume slider saves 0.
    entries.emplace_back(s, init_keys::kVolume, std::to_string(volume ? volume->value() : 0));
    // a maximised window keeps the place it returns to
    const bool maximised = m_windowState.windowMaximised && !m_windowState.savedRect.isEmpty();
    const QRect normal = maximised ? m_windowState.savedRect : m_window.geometry();
    entries.emplace_back(s, init_keys::kWidth, std::to_string(normal.width()));
    entries.emplace_back(s, init_keys::kHeight, std::to_string(normal.height()));
    entries.emplace_back(s, init_keys::kPanelPinned, m_windowState.panelPinned ? "真" : "假");
    entries.emplace_back(s, init_keys::kLeft, std::to_string(normal.left()));
    entries.emplace_back(s, init_keys::kTop, std::to_string(normal.top()));
    entries.emplace_back(s, init_keys::kMaximised, maximised ? "真" : "假");
    // Returns what writeMany reports, which changeSkin uses to warn.
    return m_file.writeMany(entries);
}

// Any index other than 1 applies Dark. The order is: save, apply the skin, restore controls,
// recolour the tab headers, then the redraw and rebuild hooks.
void SettingsController::changeSkin(int index)
{
    // The snapshot is read back from the file's values kept in memory, so a
    // failed save changes nothing on screen; the user hears of it.
    if (!saveAll())
        m_window.popup(m_file.saveFailure(), "失败");
    applySkin(m_window, index == 1 ? Skin::Light : Skin::Dark);
    restoreControls();
    m_window.recolourTabHeaders();
    if (redrawWall)
        redrawWall();
    if (rebuildTree)
        rebuildTree();
}

} // namespace vesk::ui
