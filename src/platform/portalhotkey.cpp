/*
 * Binds one show/hide key through the portal's GlobalShortcuts interface over D-Bus, with every
 * step asynchronous. The constructor subscribes to the portal's signals and calls probe(), which
 * checks the interface version; a yes then runs bind() for any index registerKey() stored in
 * m_wanted. bind() opens a fresh session and, in that session's Response callback, binds the
 * shortcut. Both steps go through request(), which keeps each pending callback in m_requests,
 * keyed by request object path, until onResponse() or a failed call takes it. m_generation is
 * bumped by every closeSession(), so callbacks of a superseded binding return without effect.
 */
#include "platform/portalhotkey.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace
{

// One entry of the portal's shortcut lists, a(sa{sv}).
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};

// Writes one entry as the struct (sa{sv}), id then property map; operator>> reads them back in the
// same order.
QDBusArgument &operator<<(QDBusArgument &out, const PortalShortcut &s)
{
    out.beginStructure();
    out << s.id << s.properties;
    out.endStructure();
    return out;
}

const QDBusArgument &operator>>(const QDBusArgument &in, PortalShortcut &s)
{
    in.beginStructure();
    in >> s.id >> s.properties;
    in.endStructure();
    return in;
}

} // namespace

Q_DECLARE_METATYPE(PortalShortcut)

namespace vesk
{

namespace
{

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kShortcuts = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");

QDBusMessage portalCall(const QString &method)
{
    return QDBusMessage::createMethodCall(kService, kPath, kShortcuts, method);
}

QString sessionPathOf(const QVariant &value)
{
    // The portal documents a string; some implementations send an object path.
    if (value.userType() == qMetaTypeId<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    // Anything else, an absent value included, becomes its string form; callers treat an empty
    // result as no session.
    return value.toString();
}

} // namespace

PortalGlobalHotkey::PortalGlobalHotkey(const QDBusConnection &bus, const QString &appId,
                                       QObject *parent)
    : m_bus(bus), m_appId(appId)
{
    setParent(parent);
    // Marshalling the list in bind() and demarshalling it in takeShortcuts() both need these types
    // registered.
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
    // Without a bus the state stays Missing, with no subscriptions and no probe, so registerKey()
    // returns false.
    if (!m_bus.isConnected()) {
        m_portal = Portal::Missing;
        return;
    }
    // The signals' own arguments are read from the message: a slot typed
    // with an object path and a 64-bit time stamp is not matched by QtDBus.
    m_bus.connect(QString(), kPath, kShortcuts, QStringLiteral("Activated"), this,
                  SLOT(onActivated(QDBusMessage)));
    m_bus.connect(QString(), kPath, kShortcuts, QStringLiteral("ShortcutsChanged"), this,
                  SLOT(onShortcutsChanged(QDBusMessage)));
    probe();
}

PortalGlobalHotkey::~PortalGlobalHotkey()
{
    closeSession();
}

void PortalGlobalHotkey::probe()
{
    // A program outside a sandbox tells the portal who it is before its first
    // call, so that the shortcut is kept under its own name; older portals
    // lack the call and answer with an error, which changes nothing.
    QDBusMessage registry = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.host.portal.Registry"),
        QStringLiteral("Register"));
    registry << m_appId << QVariantMap();
    m_bus.asyncCall(registry);

    QDBusMessage get = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << kShortcuts << QStringLiteral("version");
    // Until this reply m_portal stays Asking, and registerKey() only records the index.
    auto *watch = new QDBusPendingCallWatcher(m_bus.asyncCall(get), this);
    connect(watch, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *w;
        // An error reply or a version below 1 counts as missing.
        const bool present =
            !reply.isError() && reply.value().variant().toUInt() >= 1;
        m_portal = present ? Portal::Present : Portal::Missing;
        if (present && m_wanted >= 0) {
            bind();
            return;
        }
        // When the portal is missing, the wish is dropped so isPending() turns false; either way
        // listeners learn the outcome.
        m_wanted = present ? m_wanted : -1;
        emit registrationChanged();
    });
}

bool PortalGlobalHotkey::isPending() const
{
    // While the probe is out, a recorded wish counts as pending; afterwards only an outstanding
    // request does.
    return m_portal == Portal::Asking ? m_wanted >= 0 : m_waiting;
}

bool PortalGlobalHotkey::registerKey(int index)
{
    // A refused request also clears any earlier binding, so a false return never leaves an old key
    // active.
    if (m_portal == Portal::Missing || !isValidIndex(index)) {
        unregisterKey();
        return false;
    }
    m_wanted = index;
    if (m_portal == Portal::Present)
        bind();
    return true;
}

void PortalGlobalHotkey::unregisterKey()
{
    m_wanted = -1;
    closeSession();
}

void PortalGlobalHotkey::closeSession()
{
    // Bumping the generation makes answers still on their way from an earlier bind() return early,
    // since each compares the value it captured.
    ++m_generation;
    m_waiting = false;
    m_index = -1;
    m_trigger.clear();
    // Only a granted session is closed, and the Close call is not awaited.
    if (m_session.isEmpty())
        return;
    m_bus.asyncCall(QDBusMessage::createMethodCall(kService, m_session,
                                                   QStringLiteral("org.freedesktop.portal.Session"),
                                                   QStringLiteral("Close")));
    m_session.clear();
}

QString PortalGlobalHotkey::nextToken()
{
    return QStringLiteral("vesk%1").arg(++m_tokens);
}

void PortalGlobalHotkey::request(QDBusMessage call, const QString &token, Answer answer)
{
    // The request object's path is known before the call (the portal builds
    // it from our bus name and the token), so the answer cannot come before
    // we listen for it.
    QString sender = m_bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                             .arg(sender, token);
    // Subscribing before the asyncCall() below means a Response sent right after the reply still
    // finds this slot.
    m_bus.connect(QString(), path, kRequest, QStringLiteral("Response"), this,
                  SLOT(onResponse(uint, QVariantMap, QDBusMessage)));
    m_requests[path] = std::move(answer);
    auto *watch = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watch, &QDBusPendingCallWatcher::finished, this,
            [this, path](QDBusPendingCallWatcher *w) {
                w->deleteLater();
                const QDBusPendingReply<QDBusObjectPath> reply = *w;
                // A good reply only confirms the request path; the result comes later through
                // onResponse().
                if (!reply.isError())
                    return;
                // No answer will come: the call itself failed.
                if (Answer answer = takeRequest(path))
                    answer(2, {});
            });
}

void PortalGlobalHotkey::onResponse(uint response, const QVariantMap &results,
                                    const QDBusMessage &message)
{
    // Responses for paths no longer in m_requests, because they were already answered or failed,
    // are ignored.
    if (Answer answer = takeRequest(message.path()))
        answer(response, results);
}

// Each callback is handed out once: the entry is erased and its subscription dropped, so a later
// Response or error finds nothing.
PortalGlobalHotkey::Answer PortalGlobalHotkey::takeRequest(const QString &path)
{
    const auto it = m_requests.find(path);
    if (it == m_requests.end())
        return {};
    Answer answer = std::move(it->second);
    m_requests.erase(it);
    m_bus.disconnect(QString(), path, kRequest, QStringLiteral("Response"), this,
                     SLOT(onResponse(uint, QVariantMap, QDBusMessage)));
    return answer;
}

void PortalGlobalHotkey::bind()
{
    // closeSession() bumps m_generation first, so the value captured next belongs to this binding
    // alone.
    closeSession();
    const int generation = m_generation;
    const int index = m_wanted;
    m_waiting = true;
    auto failed = [this] {
        m_waiting = false;
        m_index = -1;
        m_trigger.clear();
        emit registrationChanged();
    };

    QDBusMessage create = portalCall(QStringLiteral("CreateSession"));
    const QString token = nextToken();
    QVariantMap options;
    // handle_token fixes the path that request() listens on; session_handle_token names the
    // session object.
    options.insert(QStringLiteral("handle_token"), token);
    options.insert(QStringLiteral("session_handle_token"), nextToken());
    create << options;
    request(create, token, [this, generation, index, failed](uint response,
                                                              const QVariantMap &results) {
        // A stale answer, arriving after another bind() or unregisterKey(), changes nothing.
        if (generation != m_generation)
            return;
        const QString session = sessionPathOf(results.value(QStringLiteral("session_handle")));
        // The binding fails on any nonzero response, including the 2 that request() sends for a
        // failed call, or on a missing session handle.
        if (response != 0 || session.isEmpty()) {
            failed();
            return;
        }
        // Kept before binding so that closeSession() closes it if the binding is refused or
        // superseded.
        m_session = session;

        PortalShortcut shortcut;
        shortcut.id = QString::fromLatin1(kShortcutId);
        shortcut.properties.insert(QStringLiteral("description"),
                                   QStringLiteral("显示或隐藏主窗口"));
        // The shortcut notation: a key name, here "F1".."F12".
        shortcut.properties.insert(QStringLiteral("preferred_trigger"), keyName(index));
        QDBusMessage bindCall = portalCall(QStringLiteral("BindShortcuts"));
        const QString bindToken = nextToken();
        QVariantMap bindOptions;
        bindOptions.insert(QStringLiteral("handle_token"), bindToken);
        // Arguments: session path, the one-entry shortcut list, an empty parent window, options.
        bindCall << QVariant::fromValue(QDBusObjectPath(session))
                 << QVariant::fromValue(QList<PortalShortcut>{shortcut}) << QString()
                 << bindOptions;
        request(bindCall, bindToken, [this, generation, index, failed](uint bound,
                                                                        const QVariantMap &r) {
            if (generation != m_generation)
                return;
            if (bound != 0) {
                // Refused or cancelled by the person: no key, no session.
                closeSession();
                failed();
                return;
            }
            m_waiting = false;
            m_index = index;
            // Without an entry for our id, m_trigger stays empty, as closeSession() left it.
            takeShortcuts(r.value(QStringLiteral("shortcuts")));
            emit registrationChanged();
        });
    });
}

void PortalGlobalHotkey::takeShortcuts(const QVariant &shortcuts)
{
    QList<PortalShortcut> list;
    // The list may arrive as a raw QDBusArgument or already converted; both are read with the
    // registered PortalShortcut type.
    if (shortcuts.userType() == qMetaTypeId<QDBusArgument>())
        shortcuts.value<QDBusArgument>() >> list;
    else
        list = shortcuts.value<QList<PortalShortcut>>();
    for (const PortalShortcut &s : list)
        if (s.id == QLatin1String(kShortcutId))
            m_trigger = s.properties.value(QStringLiteral("trigger_description")).toString();
}

void PortalGlobalHotkey::onActivated(const QDBusMessage &message)
{
    const QList<QVariant> args = message.arguments();
    // Only a granted key counts, and only for our session and shortcut id.
    if (m_index >= 0 && args.size() >= 2 && sessionPathOf(args.at(0)) == m_session &&
        args.at(1).toString() == QLatin1String(kShortcutId))
        emit activated();
}

void PortalGlobalHotkey::onShortcutsChanged(const QDBusMessage &message)
{
    // The person gave our shortcut another key in the desktop's settings.
    const QList<QVariant> args = message.arguments();
    // Same filter as onActivated(); a change for another session is ignored.
    if (m_index < 0 || args.size() < 2 || sessionPathOf(args.at(0)) != m_session)
        return;
    takeShortcuts(args.at(1));
    emit registrationChanged();
}

} // namespace vesk
