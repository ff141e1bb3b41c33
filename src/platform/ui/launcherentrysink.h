#pragma once
// Shows taskbar progress through the com.canonical.Unity.LauncherEntry D-Bus
// signal, which KDE Plasma's task manager, GNOME docks and others read.
// Without a session bus it stays silent.

#include "core/appid.h"
#include "platform/taskbarprogress.h"

#include <QDBusConnection>
#include <QString>

#include <memory>

namespace vesk
{

class LauncherEntrySink final : public TaskbarProgressSink
{
public:
    static constexpr const char *kInterface = "com.canonical.Unity.LauncherEntry";
    static constexpr const char *kObjectPath = "/com/canonical/unity/launcherentry/vesk";

    // desktopId names the program's desktop file, which is how docks match
    // the signal to the running window.
    explicit LauncherEntrySink(const QDBusConnection &bus,
                               const QString &desktopId = QString::fromLatin1(kApplicationId) +
                                                          QStringLiteral(".desktop"));

    bool isAvailable() const { return m_bus.isConnected(); }
    QString appUri() const { return m_appUri; }

    void setState(ProgressState state) override;
    void setValue(int done, int total) override;

private:
    void send();

    QDBusConnection m_bus;
    QString m_appUri;
    bool m_visible = false;
    double m_progress = 0.0;
    bool m_sentOnce = false;
    bool m_sentVisible = false;
    double m_sentProgress = -1.0;
};

// The sink on the session bus.
std::unique_ptr<TaskbarProgressSink> makeDesktopTaskbarSink();

} // namespace vesk
