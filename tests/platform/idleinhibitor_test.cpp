// The idle inhibition against stand-ins for the desktop's screensaver
// service and portal on a private session bus. The stand-ins answer on a
// thread of their own, as a separate process would, so a call that waits
// for its answer (the release at exit) is answered too.
#include "platform/idleinhibitor.h"
#include "player/mediasession.h"
#include "player/mpvplayer.h"

#include "support/clips.h"
#include "support/coreapp.h"
#include "support/privatebus.h"
#include "support/waitfor.h"

#include <gtest/gtest.h>

#include <QDBusObjectPath>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QVariantMap>

using namespace vesk;

namespace
{

// Records each call as one line of text.
class CallLog : public QObject
{
public:
    void add(const QString &call)
    {
        QMutexLocker hold(&m_mutex);
        m_calls << call;
    }
    // Returns a copy taken under the lock, so the test can count or compare it while the service
    // thread may still be appending.
    QStringList calls() const
    {
        QMutexLocker hold(&m_mutex);
        return m_calls;
    }

private:
    // Mutable so that the const calls() can lock it.
    mutable QMutex m_mutex;
    QStringList m_calls;
};

// Answers on the screensaver interface with its public slots. Each Inhibit is logged with the
// cookie it returns, so the test can match every UnInhibit to the grant it releases.
class FakeScreenSaver : public CallLog
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public slots:
    uint Inhibit(const QString &application, const QString &reason)
    {
        add(QStringLiteral("Inhibit %1 %2 -> %3").arg(application, reason).arg(++m_cookie));
        return m_cookie;
    }
    void UnInhibit(uint cookie) { add(QStringLiteral("UnInhibit %1").arg(cookie)); }

private:
    // Incremented before use, so the first grant is 41, the second 42, and so on.
    uint m_cookie = 40;
};

// Path that the fake portal returns from Inhibit. FakeRequest is registered at this same path, so
// a Close sent to the returned request reaches it.
const QString kRequestPath = QStringLiteral("/org/freedesktop/portal/desktop/request/1_1/t");

class FakePortal : public CallLog
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Inhibit")
public slots:
    // The window handle is logged inside quotes so that an empty handle still shows up, as ''.
    // Only the "reason" entry of the options is logged.
    QDBusObjectPath Inhibit(const QString &window, uint flags, const QVariantMap &options)
    {
        add(QStringLiteral("Inhibit '%1' %2 %3")
                .arg(window)
                .arg(flags)
                .arg(options.value("reason").toString()));
        return QDBusObjectPath(kRequestPath);
    }
};

// Writes into the log it is given, which is the portal's, so Inhibit and Close are recorded in one
// list in the order they arrive.
class FakeRequest : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Request")
public:
    explicit FakeRequest(CallLog &log) : m_log(log) {}
public slots:
    void Close() { m_log.add(QStringLiteral("Close")); }

private:
    CallLog &m_log;
};

// Puts the stand-in objects on a connection and a thread of their own.
class Service
{
public:
    // Starts the thread first, then moves each object onto it, so the object's slots run there and
    // are answered without the main thread's event loop. Each object is registered before the
    // well-known name is claimed. m_ok is true only if that claim succeeds.
    Service(test::PrivateBus &bus, const QString &name,
            const std::vector<std::pair<QString, QObject *>> &objects)
    {
        m_thread.start();
        QDBusConnection connection = bus.connect(QStringLiteral("service"));
        for (const auto &[path, object] : objects) {
            object->moveToThread(&m_thread);
            connection.registerObject(path, object, QDBusConnection::ExportAllSlots);
        }
        m_ok = connection.registerService(name);
    }
    ~Service()
    {
        m_thread.quit();
        m_thread.wait();
    }
    bool ok() const { return m_ok; }

private:
    QThread m_thread;
    bool m_ok = false;
};

// Uses >= so that extra calls don't fail here. The exact contents are compared separately at the
// end of each test.
bool logReaches(const CallLog &log, int count)
{
    return test::waitFor([&] { return log.calls().size() >= count; });
}

} // namespace

// Each change into playing should send one Inhibit, and each pause, stop or unload one UnInhibit,
// so cookies 41 to 44 are each granted once and released once.
TEST(IdleInhibition, HeldExactlyWhileTheEmbeddedPlayerPlays)
{
    test::coreApp();
    test::PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon is missing";
    FakeScreenSaver screensaver;
    Service service(bus, QStringLiteral("org.freedesktop.ScreenSaver"),
                    {{QStringLiteral("/org/freedesktop/ScreenSaver"), &screensaver}});
    ASSERT_TRUE(service.ok());

    MpvPlayer player;
    ASSERT_TRUE(player.create("null", "null"));
    MediaSession session(player, {});
    // Held in a unique_ptr so it can be destroyed at a chosen point, after releaseNow, to check
    // that destruction sends nothing more.
    auto inhibitor = std::make_unique<IdleInhibitor>(bus.connect(QStringLiteral("vesk")),
                                                     IdleInhibitor::Backend::ScreenSaver,
                                                     QStringLiteral("VESK"),
                                                     QStringLiteral("playing"));
    session.inhibitIdleWhilePlaying(*inhibitor);
    const std::string clip = test::sharedClips().longClip.string();

    player.setUrl(clip); // play
    ASSERT_TRUE(logReaches(screensaver, 1));
    // Waits for Playing so that the pause below acts on a player that is really playing.
    ASSERT_TRUE(test::waitFor([&] { return player.playState() == PlayState::Playing; }));
    player.pause();
    ASSERT_TRUE(logReaches(screensaver, 2));
    // The expected list at the end has no extra UnInhibit, which shows a repeated pause sends
    // nothing.
    player.pause(); // no change, no call
    player.play();
    ASSERT_TRUE(logReaches(screensaver, 3));
    player.stop();
    ASSERT_TRUE(logReaches(screensaver, 4));
    player.play();
    ASSERT_TRUE(logReaches(screensaver, 5));
    player.unload(); // the player page closes
    ASSERT_TRUE(logReaches(screensaver, 6));
    player.setUrl(clip);
    ASSERT_TRUE(logReaches(screensaver, 7));
    ASSERT_TRUE(test::waitFor([&] { return inhibitor->isHeld(); }));
    // Sends UnInhibit 44. The service thread answers it, so waiting for the reply cannot hang.
    inhibitor->releaseNow(); // the program ends: the release is sent before it goes
    EXPECT_EQ(screensaver.calls(), (QStringList{
                                       "Inhibit VESK playing -> 41",
                                       "UnInhibit 41",
                                       "Inhibit VESK playing -> 42",
                                       "UnInhibit 42",
                                       "Inhibit VESK playing -> 43",
                                       "UnInhibit 43",
                                       "Inhibit VESK playing -> 44",
                                       "UnInhibit 44",
                                   }));
    // The count stays at 8, so the destructor sends no second release after releaseNow.
    inhibitor.reset();
    EXPECT_EQ(screensaver.calls().size(), 8);
}

// Four toggles sent before any reply arrives must end in exactly one grant and one release of that
// same cookie. No cookie may be left held.
TEST(IdleInhibition, ReleaseBeforeTheGrantArrivesStillReleases)
{
    test::coreApp();
    test::PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    FakeScreenSaver screensaver;
    Service service(bus, QStringLiteral("org.freedesktop.ScreenSaver"),
                    {{QStringLiteral("/org/freedesktop/ScreenSaver"), &screensaver}});
    IdleInhibitor inhibitor(bus.connect(QStringLiteral("vesk")),
                            IdleInhibitor::Backend::ScreenSaver, "VESK", "playing");
    // Play, pause, play, pause faster than the service answers.
    for (const bool on : {true, false, true, false})
        inhibitor.setInhibited(on);
    ASSERT_TRUE(logReaches(screensaver, 2));
    ASSERT_TRUE(test::waitFor([&] { return !inhibitor.isHeld(); }));
    // Runs events for another 100 ms so that a late extra call would appear before the exact
    // comparison.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    EXPECT_EQ(screensaver.calls(), (QStringList{"Inhibit VESK playing -> 41", "UnInhibit 41"}));
}

// With the portal backend, Inhibit returns a request path, and dropping the inhibition calls Close
// on that request.
TEST(IdleInhibition, InASandboxThePortalIsAskedAndItsRequestClosed)
{
    test::coreApp();
    test::PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    FakePortal portal;
    FakeRequest request(portal);
    Service service(bus, QStringLiteral("org.freedesktop.portal.Desktop"),
                    {{QStringLiteral("/org/freedesktop/portal/desktop"), &portal},
                     {kRequestPath, &request}});
    ASSERT_TRUE(service.ok());
    IdleInhibitor inhibitor(bus.connect(QStringLiteral("vesk")), IdleInhibitor::Backend::Portal,
                            "VESK", "playing");
    inhibitor.setInhibited(true);
    // Waits for the grant so that the release has a request path to close.
    ASSERT_TRUE(test::waitFor([&] { return inhibitor.isHeld(); }));
    inhibitor.setInhibited(false);
    ASSERT_TRUE(logReaches(portal, 2));
    // 8: idle; the window is not named.
    EXPECT_EQ(portal.calls(), (QStringList{"Inhibit '' 8 playing", "Close"}));
}

// With no screensaver service on the bus, the wish is still recorded (isInhibited) but nothing is
// held. releaseNow then has nothing to wait for.
TEST(IdleInhibition, NoServiceMeansNothingHeldAndNoRepeatedAsking)
{
    test::coreApp();
    test::PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    IdleInhibitor inhibitor(bus.connect(QStringLiteral("vesk")),
                            IdleInhibitor::Backend::ScreenSaver, "VESK", "playing");
    inhibitor.setInhibited(true);
    // Gives the failed call 200 ms of events so that its error reply is handled before checking.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    EXPECT_TRUE(inhibitor.isInhibited());
    EXPECT_FALSE(inhibitor.isHeld());
    inhibitor.releaseNow(); // nothing held: returns at once

    // A connection that was never opened: setInhibited returns with nothing held.
    IdleInhibitor offline(QDBusConnection(QStringLiteral("not-connected")),
                          IdleInhibitor::Backend::ScreenSaver, "VESK", "playing");
    offline.setInhibited(true);
    EXPECT_FALSE(offline.isHeld());
}

#include "idleinhibitor_test.moc"
