#pragma once
// The side panel 图片框EX_弹窗 inside its shade 图片框_阴影遮挡: the new-library
// button, the settings shortcut, the pin and the navigation tree. Pinned, it
// stays beside the content; otherwise it slides in over a dimmed shade.

#include <QObject>

#include <functional>

class QFrame;
class QPushButton;
class QTimer;
class QToolButton;
class QTreeWidget;

namespace vesk
{
struct WindowState;
struct RefreshState;
}

namespace vesk::ui
{

class HoverHint;

class SidePanel : public QObject
{
    Q_OBJECT
public:
    SidePanel(QWidget *window, WindowState &windowState, RefreshState &refreshState, HoverHint &hints);

    QFrame *shade() const { return m_shade; }
    QFrame *panel() const { return m_panel; }
    QTreeWidget *tree() const { return m_tree; }
    QToolButton *pinButton() const { return m_pin; }
    QPushButton *newLibraryButton() const { return m_newLibrary; }
    QToolButton *settingsButton() const { return m_settings; }

    int panelWidth() const;
    bool isOpen() const;
    bool isSliding() const;
    // SlidePanel(open).
    void slide(bool open);
    // Opens when closed or the shade is hidden, else closes.
    void toggle();
    // Sets the pin state without a layout (used at start-up).
    void setPinned(bool pinned);
    // The pin button's click: refused while a refresh runs.
    void pinClicked();

    // Hooks: LayoutWindow after the pin changed; the refusal popup.
    std::function<void()> relayout;
    std::function<void()> refuseBusy;

private:
    void step();

    WindowState &m_windowState;
    RefreshState &m_refreshState;
    QFrame *m_shade = nullptr;
    QFrame *m_panel = nullptr;
    QTreeWidget *m_tree = nullptr;
    QToolButton *m_pin = nullptr;
    QPushButton *m_newLibrary = nullptr;
    QToolButton *m_settings = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The settings icon sits just before the button's centred text, the two
    // centred together; the text's width comes from the skin's font.
    void placeSettingsIcon();
    QTimer *m_timer = nullptr;
    int m_start = 0;
    int m_end = 0;
    int m_step = 0;
    bool m_closing = false;
};

} // namespace vesk::ui
