#include "platform/ui/trayicon.h"

#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace vesk
{

TrayIcon::TrayIcon(const QIcon &icon, QObject *parent)
    : QObject(parent), m_icon(new QSystemTrayIcon(this)), m_menu(new QMenu)
{
    m_icon->setIcon(icon.isNull() ? builtInIcon() : icon);
    m_icon->setToolTip(QStringLiteral("VESK"));

    QAction *quit = m_menu->addAction(QStringLiteral("退出程序"));
    connect(quit, &QAction::triggered, this, &TrayIcon::quitRequested);
    // Qt opens this menu itself at the mouse on a right press.
    m_icon->setContextMenu(m_menu);

    connect(m_icon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                    emit restoreRequested();
            });
}

TrayIcon::~TrayIcon()
{
    remove();
    // A menu has no QObject parent here (a widget parent would make it a
    // child window), so it is deleted by hand.
    delete m_menu;
}

bool TrayIcon::add()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return false;
    m_icon->show();
    return true;
}

void TrayIcon::remove()
{
    m_icon->hide();
}

bool TrayIcon::isShown() const
{
    return m_icon->isVisible();
}

QIcon TrayIcon::builtInIcon()
{
    QPixmap pixmap(128, 128);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 128, 128);
    fill.setColorAt(0, QColor(0x3d, 0x7e, 0xff));
    fill.setColorAt(1, QColor(0x8a, 0x3d, 0xff));
    QPainterPath tile;
    tile.addRoundedRect(QRectF(4, 4, 120, 120), 28, 28);
    painter.fillPath(tile, fill);
    // A play triangle: the program is a video library.
    QPainterPath play;
    play.moveTo(50, 36);
    play.lineTo(96, 64);
    play.lineTo(50, 92);
    play.closeSubpath();
    painter.fillPath(play, Qt::white);
    painter.end();
    return QIcon(pixmap);
}

} // namespace vesk
