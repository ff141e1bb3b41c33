#pragma once
// Keeps the desktop from blanking the screen or locking while a video plays:
// org.freedesktop.ScreenSaver.Inhibit on the session bus, or, inside a
// sandbox (Flatpak, Snap), the desktop portal's Inhibit. One switch,
// setInhibited(); the calls go out without waiting, so a slow or missing
// service never holds up the window.

#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QObject>
#include <QPointer>
#include <QString>

namespace vesk
{

class IdleInhibitor : public QObject
{
    Q_OBJECT

public:
    enum class Backend { ScreenSaver, Portal };
    // The portal inside a sandbox, the screensaver service otherwise.
    static Backend backendForThisProcess();

    // applicationName and reason are what the desktop shows for the
    // inhibition.
    IdleInhibitor(const QDBusConnection &bus, Backend backend, QString applicationName,
                  QString reason, QObject *parent = nullptr);
    // Releases a held inhibition (see releaseNow).
    ~IdleInhibitor() override;

    // True: hold an inhibition; false: release it. Repeats are free. A
    // service that refuses is asked again only after a release.
    void setInhibited(bool inhibited);
    [[nodiscard]] bool isInhibited() const { return m_wanted; }
    // The service has granted an inhibition that is not released yet.
    [[nodiscard]] bool isHeld() const { return m_held; }

    // Releases now and waits (a second at most) until the service has it,
    // for the end of the program, when nothing runs after.
    void releaseNow();

private:
    void sync();
    void onInhibitReply(QDBusPendingCallWatcher *call);
    QDBusMessage inhibitCall() const;
    QDBusMessage releaseCall() const;

    QDBusConnection m_bus;
    Backend m_backend;
    QString m_applicationName;
    QString m_reason;
    bool m_wanted = false;
    bool m_held = false;
    bool m_refused = false;
    QPointer<QDBusPendingCallWatcher> m_pending;
    uint m_cookie = 0;    // the screensaver's
    QString m_requestPath; // the portal's
};

} // namespace vesk
