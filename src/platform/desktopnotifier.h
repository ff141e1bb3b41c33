#pragma once
// Desktop notifications for work that ends while the window is out of sight
// (hidden in the tray or minimised): a refresh, a preview run, a hashing run,
// and the titles the folder watch adds or removes, gathered so that a copy of
// many folders is one notification and there is at most one a minute.
// org.freedesktop.Notifications on the session bus, or the desktop portal's
// AddNotification inside a sandbox. Every call goes out without waiting: a
// missing or slow service costs nothing. A click on a notification asks for
// the window on the library it names (activated()).

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <string>
#include <vector>


class QTimer;

namespace vesk
{

enum class WorkKind { Refresh, Previews, Hashing };

class DesktopNotifier : public QObject
{
    Q_OBJECT
public:
    enum class Backend { Notifications, Portal };
    // The portal inside a sandbox (Flatpak, Snap), the notification service
    // otherwise.
    static Backend backendForThisProcess();

    // How long the folder watch's changes wait for more before one
    // notification says them all; no two of these come closer together.
    static constexpr int kGatherMs = 60000;
    // The first change after a quiet minute waits this long for its fellows.
    static constexpr int kFirstGatherMs = 3000;

    // appId: the desktop entry's name, also the icon's.
    DesktopNotifier(const QDBusConnection &bus, Backend backend, QString appId,
                    QObject *parent = nullptr);
    ~DesktopNotifier() override;

    // Asked at each event: true when a notification is wanted now (the
    // setting is on and the window is out of sight). Unset: always.
    void setWanted(std::function<bool()> wanted) { m_wanted = std::move(wanted); }
    // For tests: shorter gathering times.
    void setGatherTimes(int firstMs, int intervalMs);

    // A long piece of work ended; text says how it went (one line or a few).
    void workEnded(WorkKind kind, const QString &library, const QString &text);
    // The folder watch added or removed titles (their keys, the title
    // folders); shown gathered, see kGatherMs.
    void titlesChanged(const QString &library, const std::vector<std::string> &added,
                       const std::vector<std::string> &removed);

    // The summary line of a kind's notification.
    static QString summaryFor(WorkKind kind);
    // "新增3部影片: a、b、c" and/or "移除1部影片: d", one line each; a long
    // list ends with "等".
    static QString changesText(const QStringList &added, const QStringList &removed);

signals:
    // A notification was clicked: the window should come up on this library.
    void activated(const QString &library);

private slots:
    void onActionInvoked(const QDBusMessage &message);
    void onNotificationClosed(const QDBusMessage &message);
    void onPortalActionInvoked(const QDBusMessage &message);

private:
    void send(const QString &summary, const QString &body, const QString &library);
    void flushChanges();
    [[nodiscard]] bool wanted() const { return !m_wanted || m_wanted(); }

    QDBusConnection m_bus;
    Backend m_backend;
    QString m_appId;
    std::function<bool()> m_wanted;
    // Shown notifications still open, with the library each names.
    std::map<uint, QString> m_shown;
    std::map<QString, QString> m_portalShown;
    int m_portalIds = 0;

    struct Changes {
        QStringList added, removed;
    };
    std::map<QString, Changes> m_changes; // by library, waiting to be shown
    QTimer *m_gather = nullptr;
    QElapsedTimer m_sinceLastChanges; // invalid until the first was shown
    int m_firstGatherMs = kFirstGatherMs;
    int m_gatherMs = kGatherMs;
};

} // namespace vesk
