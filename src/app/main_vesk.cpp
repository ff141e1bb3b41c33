// vesk: the desktop program. The single-instance check comes first, before
// anything touches the data folder; the rest is the Application's.

#include "app/ui/application.h"
#include "core/appid.h"
#include "platform/ui/singleinstance.h"
#include "platform/ui/trayicon.h"

#include <QApplication>
#include <QFont>
#include <QIcon>

#include <cstdlib>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VESK"));
    // The desktop finds the menu entry, and with it the icon, by this name
    // (on Wayland it is the window's app id).
    QGuiApplication::setDesktopFileName(QString::fromLatin1(vesk::kApplicationId));
    QApplication::setWindowIcon(
        QIcon::fromTheme(QString::fromLatin1(vesk::kApplicationId), vesk::TrayIcon::builtInIcon()));
    QApplication::setQuitOnLastWindowClosed(false);
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(13);
    QApplication::setFont(font);
    vesk::ui::loadQtTranslations();

    // 1. only one instance; a second one wakes the first and leaves
    vesk::SingleInstance instance(vesk::SingleInstance::defaultKey());
    if (!instance.claim()) {
        instance.notifyRunning();
        return 0;
    }

    vesk::ui::Application vesk(instance);
    // When the start fails a message box says why; closing it ends exec() with 1.
    vesk.start();
    const int code = app.exec();
    // Running workers are cut off, not waited for: an unfinished refresh never
    // released its savepoint, so the catalogue rolls back to the rows it had.
    if (vesk.workersRunning())
        std::_Exit(code);
    return code;
}
