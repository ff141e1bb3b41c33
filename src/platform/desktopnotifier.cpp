/*
 * Sends desktop notifications over D-Bus, either through the freedesktop notification service or
 * through the sandbox portal, and turns a click on one back into activated() with the library it
 * names. workEnded() sends at once, while titlesChanged() adds names to m_changes per library and
 * starts the single-shot m_gather timer; flushChanges() then empties that map into one
 * notification. Every notification passes through send(), which records it in m_shown or
 * m_portalShown by its id so that the matching ActionInvoked signal can find the library. The
 * wanted() callback is asked when changes arrive and again when the batch is flushed.
 */
#include "platform/desktopnotifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QTimer>
#include <QVariantMap>

namespace vesk
{

namespace
{

// Also used as the interface name of the service's methods and signals; the portal constants below
// address its Notification interface instead.
const QString kNotifyService = QStringLiteral("org.freedesktop.Notifications");
const QString kNotifyPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kPortalNotification = QStringLiteral("org.freedesktop.portal.Notification");
// The action key that a click on the notification body reports; both action handlers ignore every
// other key.
const QString kDefaultAction = QStringLiteral("default");

// Names listed in a gathered notification before "等".
constexpr int kNamesShown = 5;

// The title folder's own name, for the person's eyes (bytes that are not
// UTF-8 show as replacement characters).
QString folderName(const std::string &key)
{
    // Trailing slashes are dropped first, so "/films/Heat (1995)/" gives "Heat (1995)"; a key
    // without a slash is returned whole.
    std::string_view k(key);
    while (k.size() > 1 && k.back() == '/')
        k.remove_suffix(1);
    const auto slash = k.rfind('/');
    if (slash != std::string_view::npos)
        k.remove_prefix(slash + 1);
    return QString::fromUtf8(k.data(), qsizetype(k.size()));
}

// what is a pattern whose %1 gets the full count, while only the first kNamesShown names are
// listed: with 7 names the count reads 7, five names follow, and then the suffix.
QString listLine(const char *what, const QStringList &names)
{
    QString line = QString::fromUtf8(what).arg(names.size());
    line += QStringLiteral(": ") + names.mid(0, kNamesShown).join(QStringLiteral("、"));
    if (names.size() > kNamesShown)
        line += QStringLiteral("等");
    return line;
}

} // namespace

DesktopNotifier::Backend DesktopNotifier::backendForThisProcess()
{
    // Either marker means a sandbox, where the session's notification service may be out of reach.
    const bool sandboxed =
        QFileInfo::exists(QStringLiteral("/.flatpak-info")) || qEnvironmentVariableIsSet("SNAP");
    return sandboxed ? Backend::Portal : Backend::Notifications;
}

DesktopNotifier::DesktopNotifier(const QDBusConnection &bus, Backend backend, QString appId,
                                 QObject *parent)
    : QObject(parent), m_bus(bus), m_backend(backend), m_appId(std::move(appId))
{
    // Parented to this object, so it is deleted with it; single-shot, so each batch arms it once.
    m_gather = new QTimer(this);
    m_gather->setSingleShot(true);
    connect(m_gather, &QTimer::timeout, this, &DesktopNotifier::flushChanges);
    // Without a bus the handlers are never connected and send() drops everything, though changes
    // are still gathered and flushed.
    if (!m_bus.isConnected())
        return;
    // The signals' arguments are read from the message, whatever the
    // service adds after the ones we use.
    if (m_backend == Backend::Portal) {
        // An empty service name matches the signal from any sender; the maps of shown ids decide
        // which signals concern this object.
        m_bus.connect(QString(), kPortalPath, kPortalNotification, QStringLiteral("ActionInvoked"),
                      this, SLOT(onPortalActionInvoked(QDBusMessage)));
    } else {
        m_bus.connect(QString(), kNotifyPath, kNotifyService, QStringLiteral("ActionInvoked"), this,
                      SLOT(onActionInvoked(QDBusMessage)));
        m_bus.connect(QString(), kNotifyPath, kNotifyService,
                      QStringLiteral("NotificationClosed"), this,
                      SLOT(onNotificationClosed(QDBusMessage)));
    }
}

DesktopNotifier::~DesktopNotifier() = default;

void DesktopNotifier::setGatherTimes(int firstMs, int intervalMs)
{
    m_firstGatherMs = firstMs;
    m_gatherMs = intervalMs;
}

QString DesktopNotifier::summaryFor(WorkKind kind)
{
    switch (kind) {
    case WorkKind::Refresh:
        return QStringLiteral("媒体库刷新完成");
    case WorkKind::Previews:
        return QStringLiteral("预览图截取完成");
    case WorkKind::Hashing:
        return QStringLiteral("视频查重完成");
    }
    return {};
}

QString DesktopNotifier::changesText(const QStringList &added, const QStringList &removed)
{
    QStringList lines;
    if (!added.isEmpty())
        lines << listLine("新增%1部影片", added);
    if (!removed.isEmpty())
        lines << listLine("移除%1部影片", removed);
    return lines.join(QLatin1Char('\n'));
}

void DesktopNotifier::workEnded(WorkKind kind, const QString &library, const QString &text)
{
    if (!wanted())
        return;
    // The library is passed on to send() as well, so a click brings the window up on it.
    QString summary = summaryFor(kind);
    if (!library.isEmpty())
        summary += QStringLiteral(" - ") + library;
    send(summary, text, library);
}

void DesktopNotifier::titlesChanged(const QString &library, const std::vector<std::string> &added,
                                    const std::vector<std::string> &removed)
{
    // Changes that arrive while no notification is wanted are never stored, so they are not shown
    // later either.
    if ((added.empty() && removed.empty()) || !wanted())
        return;
    Changes &c = m_changes[library];
    for (const std::string &key : added)
        c.added << folderName(key);
    for (const std::string &key : removed)
        c.removed << folderName(key);
    // A running timer means a batch is pending: these names join it without moving its deadline.
    if (m_gather->isActive())
        return;
    // A first change waits a moment for the rest of its copy; after a
    // notification the next waits out the minute.
    int wait = m_firstGatherMs;
    // With intervalMs 60000 and the last batch shown 20000 ms ago, the wait is 40000; shown 70000
    // ms ago, the difference is negative and the 3000 ms first wait applies.
    if (m_sinceLastChanges.isValid())
        wait = std::max(wait, int(m_gatherMs - m_sinceLastChanges.elapsed()));
    m_gather->start(wait);
}

void DesktopNotifier::flushChanges()
{
    std::map<QString, Changes> changes;
    // Swapping empties m_changes before sending, so changes that arrive afterwards start a new
    // batch.
    changes.swap(m_changes);
    // The window came back meanwhile: the person sees the walls follow.
    if (changes.empty() || !wanted())
        return;
    QString summary = QStringLiteral("媒体库已更新");
    QString body;
    if (changes.size() == 1) {
        summary += QStringLiteral(" - ") + changes.begin()->first;
        body = changesText(changes.begin()->second.added, changes.begin()->second.removed);
    } else {
        QStringList parts;
        // The map is ordered by library name, so the lines appear in that order.
        for (const auto &[library, c] : changes)
            parts << library + QStringLiteral(": ") + changesText(c.added, c.removed);
        body = parts.join(QLatin1Char('\n'));
    }
    // Restarted here and not in titlesChanged(), so the interval counts from the last notification
    // shown.
    m_sinceLastChanges.start();
    // With several libraries, the click opens the first one in map order.
    send(summary, body, changes.begin()->first);
}

void DesktopNotifier::send(const QString &summary, const QString &body, const QString &library)
{
    if (!m_bus.isConnected())
        return;
    if (m_backend == Backend::Portal) {
        // Inside a sandbox the portal names the program and its icon itself.
        const QString id = QStringLiteral("vesk-%1").arg(++m_portalIds);
        QVariantMap notification;
        notification.insert(QStringLiteral("title"), summary);
        notification.insert(QStringLiteral("body"), body);
        notification.insert(QStringLiteral("default-action"), kDefaultAction);
        QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath,
                                                           kPortalNotification,
                                                           QStringLiteral("AddNotification"));
        call << id << notification;
        m_bus.asyncCall(call);
        m_portalShown[id] = library;
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kNotifyService, kNotifyPath, kNotifyService,
                                                       QStringLiteral("Notify"));
    QVariantMap hints;
    // The desktop groups the notification under the program's menu entry.
    hints.insert(QStringLiteral("desktop-entry"), m_appId);
    // These are the service's Notify arguments in order: application name, replaces id 0 for a new
    // notification, icon, summary, body, action key and label pairs, hints, and an expiry of -1
    // for the server's default.
    call << QStringLiteral("VESK") << uint(0) << m_appId << summary << body
         << QStringList{kDefaultAction, QStringLiteral("打开")} << hints << int(-1);
    auto *watch = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watch, &QDBusPendingCallWatcher::finished, this,
            [this, library](QDBusPendingCallWatcher *w) {
                w->deleteLater();
                // The service answers with the id it assigned; only then can a later click be
                // matched to the library.
                const QDBusPendingReply<uint> reply = *w;
                if (!reply.isError())
                    m_shown[reply.value()] = library;
            });
}

void DesktopNotifier::onActionInvoked(const QDBusMessage &message)
{
    // The signal carries the notification id, then the action key; missing arguments read as 0 and
    // an empty string, which match no entry.
    const uint id = message.arguments().value(0).toUInt();
    const QString action = message.arguments().value(1).toString();
    const auto it = m_shown.find(id);
    // Ids that this object never recorded belong to other programs' notifications and are ignored.
    if (it == m_shown.end() || action != kDefaultAction)
        return;
    const QString library = it->second;
    // Clicking removes the notification on most desktops; say so on all.
    QDBusMessage close = QDBusMessage::createMethodCall(kNotifyService, kNotifyPath,
                                                        kNotifyService,
                                                        QStringLiteral("CloseNotification"));
    close << id;
    m_bus.asyncCall(close);
    m_shown.erase(it);
    emit activated(library);
}

void DesktopNotifier::onNotificationClosed(const QDBusMessage &message)
{
    // Sent for any reason the notification closes, including the CloseNotification call above;
    // erasing an absent id does nothing.
    m_shown.erase(message.arguments().value(0).toUInt());
}

void DesktopNotifier::onPortalActionInvoked(const QDBusMessage &message)
{
    const QString id = message.arguments().value(0).toString();
    const QString action = message.arguments().value(1).toString();
    const auto it = m_portalShown.find(id);
    if (it == m_portalShown.end() || action != kDefaultAction)
        return;
    const QString library = it->second;
    // The entry goes once it is used, so a repeated signal for the same id does not emit twice.
    m_portalShown.erase(it);
    emit activated(library);
}

} // namespace vesk
