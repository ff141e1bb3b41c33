#include "platform/ui/launcherentrysink.h"

#include <QDBusMessage>
#include <QVariantMap>

namespace vesk
{

LauncherEntrySink::LauncherEntrySink(const QDBusConnection &bus, const QString &desktopId)
    : m_bus(bus), m_appUri(QStringLiteral("application://") + desktopId)
{
}

void LauncherEntrySink::setState(ProgressState state)
{
    m_visible = state != ProgressState::None;
    send();
}

void LauncherEntrySink::setValue(int done, int total)
{
    // Done 3 of total 4 gives 0.75. A total of zero or less gives 0, and done past total is
    // clamped to 1.
    m_progress = total > 0 ? qBound(0.0, double(done) / double(total), 1.0) : 0.0;
    send();
}

void LauncherEntrySink::send()
{
    if (!m_bus.isConnected())
        return;
    // The refresh bar ticks ten times a second; the bus hears only changes.
    if (m_sentOnce && m_visible == m_sentVisible && m_progress == m_sentProgress)
        return;
    QDBusMessage signal =
        QDBusMessage::createSignal(QString::fromLatin1(kObjectPath),
                                   QString::fromLatin1(kInterface), QStringLiteral("Update"));
    QVariantMap properties;
    properties.insert(QStringLiteral("progress"), m_progress);
    properties.insert(QStringLiteral("progress-visible"), m_visible);
    signal << m_appUri << properties;
    m_bus.send(signal);
    m_sentOnce = true;
    m_sentVisible = m_visible;
    m_sentProgress = m_progress;
}

std::unique_ptr<TaskbarProgressSink> makeDesktopTaskbarSink()
{
    return std::make_unique<LauncherEntrySink>(QDBusConnection::sessionBus());
}

} // namespace vesk
