#pragma once
// The notification-area icon with the tip "VESK": a left press asks for the
// main window back, a right press opens the one-entry menu "退出程序". On a
// desktop without a tray nothing is shown and nothing happens.

#include <QIcon>
#include <QObject>

class QMenu;
class QSystemTrayIcon;

namespace vesk
{

class TrayIcon : public QObject
{
    Q_OBJECT
public:
    // A null icon uses the built-in 128 x 128 picture.
    explicit TrayIcon(const QIcon &icon = {}, QObject *parent = nullptr);
    ~TrayIcon() override;

    // Shows the icon. False (and nothing shown) when the desktop has no tray.
    bool add();
    // Hides the icon (shutdown, restart). Safe to call twice.
    void remove();
    bool isShown() const;

    QSystemTrayIcon *systemTrayIcon() const { return m_icon; }
    QMenu *menu() const { return m_menu; }

    // The built-in 128 x 128 icon.
    static QIcon builtInIcon();

signals:
    void restoreRequested();
    // "退出程序" was chosen; the window side runs the shutdown.
    void quitRequested();

private:
    QSystemTrayIcon *m_icon = nullptr;
    QMenu *m_menu = nullptr;
};

} // namespace vesk
