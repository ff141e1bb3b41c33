#pragma once
// The show/hide key through the desktop portal's global shortcuts, for
// desktops that let no program grab a key itself (Wayland: KDE, GNOME 48 and
// later, Hyprland). The portal owns the key: it may ask the person to confirm
// or to choose another one, so every answer arrives later, as a Response
// signal on a request object, and registrationChanged() reports it.

#include "platform/globalhotkey.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QVariantMap>

#include <functional>
#include <map>



namespace vesk
{

class PortalGlobalHotkey final : public GlobalHotkey
{
    Q_OBJECT
public:
    // The id of our one shortcut in the portal session.
    static constexpr const char *kShortcutId = "show-hide";

    // Asks the bus at once, without waiting, whether the portal offers
    // global shortcuts (version 1 or later); a key asked for meanwhile is
    // bound when the answer is yes. appId names the program to a portal that
    // keeps shortcuts per application.
    PortalGlobalHotkey(const QDBusConnection &bus, const QString &appId,
                       QObject *parent = nullptr);
    ~PortalGlobalHotkey() override;

    // True when the key was asked for (the answer follows); false when the
    // portal is missing or the index is out of range.
    bool registerKey(int index) override;
    void unregisterKey() override;
    int registeredIndex() const override { return m_index; }
    // False once the bus said the portal or its global shortcuts are missing.
    bool isAvailable() const override { return m_portal != Portal::Missing; }
    bool isPending() const override;
    QString grantedTrigger() const override { return m_trigger; }

private slots:
    void onResponse(uint response, const QVariantMap &results, const QDBusMessage &message);
    void onActivated(const QDBusMessage &message);
    void onShortcutsChanged(const QDBusMessage &message);

private:
    enum class Portal { Asking, Present, Missing };
    using Answer = std::function<void(uint response, const QVariantMap &results)>;

    void probe();
    // Closes any session and binds the wanted key in a fresh one: a portal
    // may allow only one binding per session.
    void bind();
    void closeSession();
    // Calls a portal method that answers through a request object; answer()
    // gets the Response, or response 2 when the call itself failed.
    void request(QDBusMessage call, const QString &token, Answer answer);
    Answer takeRequest(const QString &path);
    QString nextToken();
    void takeShortcuts(const QVariant &shortcuts);

    QDBusConnection m_bus;
    QString m_appId;
    Portal m_portal = Portal::Asking;
    int m_wanted = -1;      // the combo index asked for
    int m_index = -1;       // the index the portal granted
    QString m_trigger;      // the portal's words for the granted key
    QString m_session;      // the session object's path, empty when none
    int m_generation = 0;   // answers to an older binding are dropped
    bool m_waiting = false; // a session or binding request is out
    int m_tokens = 0;
    std::map<QString, Answer> m_requests; // by request object path
};

} // namespace vesk
