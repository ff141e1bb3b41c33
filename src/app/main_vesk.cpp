// vesk: the desktop program. The single-instance check comes first, before
// anything touches the data folder; the rest is the Application's.

#include "app/ui/application.h"
#include "platform/ui/singleinstance.h"

#include <QApplication>
#include <QFont>

#include <cstdlib>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VESK"));
    QApplication::setQuitOnLastWindowClosed(false);
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(13);
    QApplication::setFont(font);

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
