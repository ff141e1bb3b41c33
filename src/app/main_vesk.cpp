// The composition root: builds the services and the windows, runs the
// start-up sequence in its order and the shutdown sequence at the end.

#include "app/appstate.h"
#include "app/datafolder.h"
#include "app/ui/mainwindow.h"
#include "app/ui/settingscontroller.h"
#include "platform/autostart.h"
#include "platform/restart.h"
#include "platform/taskbarprogress.h"
#include "platform/ui/hotkeybackend.h"
#include "platform/ui/launcherentrysink.h"
#include "platform/ui/singleinstance.h"
#include "platform/ui/trayicon.h"
#include "storage/cataloguedb.h"
#include "storage/catalogueschema.h"
#include "storage/settingsfile.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTabWidget>

// Off unless QT_LOGGING_RULES="vesk.startup.info=true": lets tests see the
// start-up end and a wake-up from a second start.
Q_LOGGING_CATEGORY(lcStartup, "vesk.startup", QtWarningMsg)

namespace
{

// The global key, its label and the show/hide it does.
void wireHotkey(vesk::ui::MainWindow &window, vesk::GlobalHotkey &hotkey,
                vesk::ui::SettingsController &controller)
{
    auto *keys = window.control<QComboBox>("下拉框_热键");
    auto *label = window.control<QLabel>("标签_呼出快捷键");
    controller.registerHotkey = [&window, &hotkey, keys, label] {
        if (!hotkey.registerKey(keys->currentIndex()))
            label->setText(QStringLiteral("热键注册失败"));
        window.state().hotkeyId = hotkey.registeredIndex() + 1;
    };
    QObject::connect(
        keys, &QComboBox::currentIndexChanged, &window, [&window, &hotkey, label](int i) {
            const bool ok = hotkey.registerKey(i);
            label->setText(ok ? QStringLiteral("热键注册成功") : QStringLiteral("热键注册失败"));
            window.state().hotkeyId = hotkey.registeredIndex() + 1;
        });
    QObject::connect(&hotkey, &vesk::GlobalHotkey::activated, &window, [&window] {
        if (window.isVisible() && !window.isMinimized())
            window.hide(); // the player surfaces are children and go with it
        else
            window.restoreFromTray();
    });
}

// 选择框_开机启动: set from the entry at start, written and read back on a press.
void wireAutostart(vesk::ui::MainWindow &window, const vesk::Autostart &autostart,
                   vesk::ui::SettingsController &controller)
{
    auto *box = window.control<QCheckBox>("选择框_开机启动");
    controller.syncAutostart = [box] {
        const QSignalBlocker hold(box);
        box->setChecked(vesk::Autostart::exists());
    };
    QObject::connect(box, &QCheckBox::clicked, &window, [&window, &autostart, box](bool checked) {
        const vesk::AutostartChange change = autostart.apply(checked);
        box->setChecked(change.checked);
        window.popup(change.message.toStdString(), change.title.toStdString());
    });
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VESK"));
    QApplication::setQuitOnLastWindowClosed(false);
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(13);
    QApplication::setFont(font);

    // 1. only one instance; a second one wakes the first and leaves without
    // touching the data folder
    vesk::SingleInstance instance(vesk::SingleInstance::defaultKey());
    if (!instance.claim()) {
        instance.notifyRunning();
        return 0;
    }

    vesk::AppState state;
    vesk::ui::MainWindow window(state);

    // 2-7. title, tray and drop target, taskbar, popups, start pages
    window.setTitleText(QString());
    vesk::TrayIcon tray;
    tray.add();
    vesk::TaskbarProgress taskbar(vesk::makeDesktopTaskbarSink());
    window.hooks().trayAvailable = [&tray] { return tray.isShown(); };
    QObject::connect(&tray, &vesk::TrayIcon::restoreRequested, &window,
                     [&window] { window.restoreFromTray(); });
    window.showPage(vesk::MainPage::Covers);
    window.settingsTab()->setCurrentIndex(0);
    state.returnPage = vesk::MainPage::Covers;

    // 8-12. data folder, cache buckets, the empty catalogue file, the lists
    vesk::prepareDataFolder();
    state.versionText = vesk::kVersionText;

    // 14. settings, with the hotkey and the autostart box
    vesk::SettingsFile settings(vesk::settingsPath());
    vesk::ui::SettingsController controller(window, settings);
    controller.redrawWall = [&window] {
        if (window.hooks().redrawWall)
            window.hooks().redrawWall();
    };
    controller.rebuildTree = [&window] {
        if (window.hooks().rebuildTree)
            window.hooks().rebuildTree();
    };
    std::unique_ptr<vesk::GlobalHotkey> hotkey = vesk::createGlobalHotkey();
    wireHotkey(window, *hotkey, controller);
    vesk::Autostart autostart;
    wireAutostart(window, autostart, controller);
    controller.loadAtStart();

    // 15. the catalogue, then the tree and the current library's wall
    vesk::CatalogueDb catalogue;
    if (catalogue.open(vesk::cataloguePath()) &&
        vesk::LibraryCatalogue(catalogue).ensureDataList()) {
        if (window.hooks().rebuildTree)
            window.hooks().rebuildTree();
        if (window.hooks().showCurrentLibrary)
            window.hooks().showCurrentLibrary();
    }
    // 16. the extra picture directories
    if (window.hooks().loadPictureDirectories)
        window.hooks().loadPictureDirectories();

    // shutdown: save, release the instance name, remove the tray icon, end
    bool shutDown = false;
    auto shutdown = [&] {
        if (shutDown)
            return;
        shutDown = true;
        controller.saveAll();
        hotkey->unregisterKey();
        instance.release();
        tray.remove();
        QApplication::quit();
    };
    window.hooks().shutdown = shutdown;
    // the tray's "退出程序" reads the controls, so it runs on the UI thread too
    QObject::connect(&tray, &vesk::TrayIcon::quitRequested, &window, shutdown);
    QObject::connect(&instance, &vesk::SingleInstance::wakeUpRequested, &window,
                     [&window] {
                         qCInfo(lcStartup) << "wake-up received";
                         window.restoreFromTray();
                     });
    QObject::connect(window.control<QPushButton>("按钮_软件重启"), &QPushButton::clicked, &window,
                     [&] {
                         shutDown = true;
                         controller.saveAll();
                         hotkey->unregisterKey();
                         instance.release();
                         tray.remove();
                         vesk::startNewInstance();
                         QApplication::quit();
                     });

    // 17. to the front
    window.show();
    window.raise();
    window.activateWindow();
    qCInfo(lcStartup) << "ready";
    return app.exec();
}
