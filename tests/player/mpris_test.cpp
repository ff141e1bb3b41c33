// The media-player interface as the desktop uses it: playerctl (the real
// program) and a second connection of our own, on a private session bus,
// against a real mpv handle with null outputs playing an ffmpeg clip.
#include "player/mediasession.h"
#include "player/mprisadaptors.h"
#include "player/mpvplayer.h"

#include "support/clips.h"
#include "support/coreapp.h"
#include "support/privatebus.h"
#include "support/testhome.h"
#include "support/waitfor.h"

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QProcess>

#include <cmath>
#include <memory>

using namespace vesk;
namespace fs = std::filesystem;

namespace
{

// Every MPRIS player exports its interfaces at this object path, so the panel connections and all
// direct calls below address it.
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
// Name of the player interface. It filters incoming PropertiesChanged messages, and it is the
// interface argument of Properties.Set and GetAll.
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");

// Records what a desktop panel would hear: PropertiesChanged and Seeked.
class Watcher : public QObject
{
    Q_OBJECT
public:
    // One map per PropertiesChanged message for the player interface, in arrival order. Each map
    // holds only the properties that message reported, not the full state.
    QList<QVariantMap> changes;
    // Positions carried by Seeked signals, in microseconds; a move to 50 s arrives as about
    // 50000000.
    QList<qlonglong> seeks;

    // Walks the messages newest first, so a property reported several times yields its latest
    // value. It returns an invalid QVariant when no message has named the property, which the
    // tests test with isValid() to wait for a first report.
    QVariant lastChange(const QString &name) const
    {
        for (auto it = changes.crbegin(); it != changes.crend(); ++it)
            if (it->contains(name))
                return it->value(name);
        return {};
    }

public slots:
    void onPropertiesChanged(const QDBusMessage &message)
    {
        // Argument 0 is the interface name and argument 1 the changed-properties map. Messages for
        // other interfaces are dropped, so lastChange only sees player properties. qdbus_cast
        // unpacks the map, which arrives wrapped as a D-Bus argument.
        if (message.arguments().value(0).toString() == kPlayer)
            changes << qdbus_cast<QVariantMap>(message.arguments().value(1));
    }
    // The qlonglong parameter matches the int64 argument of Seeked; the SLOT string in the connect
    // call must name this exact signature.
    void onSeeked(qlonglong position) { seeks << position; }
};

// Each test gets a fresh private bus and a title folder holding a copy of the long clip and a
// 40x60 poster. It also gets an mpv handle with null outputs and a MediaSession published under
// the name vesk.
class MprisTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::coreApp();
        // An empty address means no bus daemon could be started. Stopping here avoids every later
        // call failing by timeout.
        ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon is missing";
        const test::SharedClips &clips = test::sharedClips();
        title = home.scratch("Some Title");
        video = title / "movie.mp4";
        poster = title / "poster.jpg";
        // The video sits in a folder whose name has a blank, which the metadata test needs to see
        // escaped as %20 in the URLs.
        fs::copy_file(clips.longClip, video);
        test::writePicture(poster, 40, 60);

        // Null audio and video outputs let files load, play and seek without a display or sound
        // device.
        ASSERT_TRUE(player.create("null", "null"));
        // The wrong-type test checks that rejected writes leave this 70 in place.
        player.setVolume(70);
        // The lookup callback records every path the session asks about and answers with a fixed
        // title, two artists and the poster. The first test uses lookups to check that opening the
        // file triggered exactly one lookup.
        session = std::make_unique<MediaSession>(player, [this](const std::string &path) {
            lookups << QString::fromStdString(path);
            return MediaSession::Track{QStringLiteral("片名 Title"),
                                       {QStringLiteral("Actor A"), QStringLiteral("演员 B")},
                                       poster.string()};
        });
        // The connection name vesk is the one playerctl is pointed at with --player=vesk.
        ASSERT_TRUE(publishMpris(*session, bus.connect(QStringLiteral("vesk"))));
    }

    // The context object owns the connection, so it is dropped when open returns and a later
    // fileLoaded cannot write to the dead local flag.
    bool open()
    {
        bool loaded = false;
        QObject context;
        QObject::connect(&player, &MpvPlayer::fileLoaded, &context, [&] { loaded = true; });
        player.setUrl(video.string());
        return test::waitFor([&] { return loaded; });
    }

    // Runs playerctl against the private bus while this process answers it.
    QString playerctl(const QStringList &args)
    {
        QProcess process;
        // The environment of the private bus makes playerctl talk to that bus instead of the
        // desktop's.
        process.setProcessEnvironment(bus.environment());
        process.start(QStringLiteral("playerctl"), QStringList{"--player=vesk"} + args);
        // Polling with waitFor rather than blocking keeps this process answering playerctl's
        // calls. On timeout the text "(hung)" shows up in the failed assertion in place of output.
        if (!test::waitFor([&] { return process.state() == QProcess::NotRunning; }))
            return QStringLiteral("(hung)");
        // trimmed removes the trailing newline of playerctl's output so values compare directly.
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    bool positionNear(double seconds)
    {
        // Seeks take effect after the call returns, so this waits until the position is within 0.5
        // s of the target.
        return test::waitFor([&] { return std::abs(player.position() - seconds) < 0.5; });
    }

    // Members are destroyed in reverse order, so the bus outlives the session and player that use
    // its connection.
    test::PrivateBus bus;
    test::TestHome home;
    fs::path title, video, poster;
    MpvPlayer player;
    // Built in SetUp after the player exists. Being declared after the player, it is destroyed
    // before the player it refers to.
    std::unique_ptr<MediaSession> session;
    QStringList lookups;
};

} // namespace

TEST_F(MprisTest, PlayerctlReadsStateAndMetadataAndDrivesThePlayer)
{
    // With no file loaded, the status is Stopped.
    EXPECT_EQ(playerctl({"status"}), QStringLiteral("Stopped"));
    ASSERT_TRUE(open());
    // Exactly one lookup was made, for the opened video's path.
    EXPECT_EQ(lookups, QStringList{QString::fromStdString(video.string())});
    EXPECT_EQ(playerctl({"status"}), QStringLiteral("Playing"));

    // The folder name "Some Title" has a blank, so the expected URLs replace it with %20.
    // mpris:length 3725000000 is the 3725 s clip in microseconds.
    QString posterUrl = QStringLiteral("file://") + QString::fromStdString(poster.string());
    QString videoUrl = QStringLiteral("file://") + QString::fromStdString(video.string());
    EXPECT_EQ(playerctl({"metadata", "--format",
                         "{{xesam:title}}|{{xesam:artist}}|{{mpris:artUrl}}|{{xesam:url}}|"
                         "{{mpris:length}}"}),
              QStringLiteral("片名 Title|Actor A, 演员 B|") + posterUrl.replace(" ", "%20") + "|" +
                  videoUrl.replace(" ", "%20") + "|3725000000");

    playerctl({"pause"});
    // The state is checked right away: by the time playerctl exits, its call has been answered.
    EXPECT_EQ(player.playState(), PlayState::Paused);
    EXPECT_EQ(playerctl({"status"}), QStringLiteral("Paused"));

    // Absolute (SetPosition with the track id) and relative (Seek) moves.
    playerctl({"position", "100"});
    EXPECT_TRUE(positionNear(100));
    // A relative move of 20 s forward from 100 lands on 120.
    playerctl({"position", "20+"});
    EXPECT_TRUE(positionNear(120));
    // A move 500 s back from 120 would go below zero; it lands on 0.
    playerctl({"position", "500-"});
    EXPECT_TRUE(positionNear(0));
    // Past the end there is no next title: nothing moves.
    playerctl({"position", "4000"});
    playerctl({"position", "4000+"});
    EXPECT_TRUE(positionNear(0));
    EXPECT_EQ(playerctl({"position"}).toDouble(), 0.0);

    // A volume set within the command interval of the last one lands when
    // it ends: wait for it rather than for playerctl alone.
    playerctl({"volume", "0.4"});
    // MPRIS volume runs from 0 to 1 and the player's from 0 to 100, so 0.4 becomes 40.
    EXPECT_TRUE(test::waitFor([&] { return player.volume() == 40; }));
    EXPECT_EQ(playerctl({"volume"}).toDouble(), 0.4);
    // 1.7 is above the MPRIS range and ends as the player's maximum of 100.
    playerctl({"volume", "1.7"});
    EXPECT_TRUE(test::waitFor([&] { return player.volume() == 100; })) << player.volume();

    playerctl({"play-pause"});
    EXPECT_EQ(player.playState(), PlayState::Playing);
    // The seek to 300 happens just before stop, so the position of 0 after stop shows that stop
    // returns to the start.
    playerctl({"position", "300"});
    playerctl({"stop"});
    EXPECT_EQ(player.playState(), PlayState::Stopped);
    EXPECT_TRUE(positionNear(0));
    EXPECT_EQ(playerctl({"status"}), QStringLiteral("Stopped"));
    playerctl({"play"});
    EXPECT_EQ(player.playState(), PlayState::Playing);
    playerctl({"play-pause"});
    EXPECT_EQ(player.playState(), PlayState::Paused);

    // The player page closes: nothing to control, nothing described.
    player.unload();
    // After unload, status is Stopped again, play does nothing, and the metadata map is empty.
    EXPECT_EQ(playerctl({"status"}), QStringLiteral("Stopped"));
    playerctl({"play"});
    EXPECT_EQ(player.playState(), PlayState::Stopped);
    EXPECT_TRUE(session->metadata().isEmpty());
}

TEST_F(MprisTest, PanelsHearPropertiesChangedAndSeeked)
{
    // A second connection acts as a desktop panel. The empty service argument accepts signals from
    // any sender at kPath.
    QDBusConnection panel = bus.connect(QStringLiteral("panel"));
    Watcher watcher;
    ASSERT_TRUE(panel.connect(QString(), kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                              QStringLiteral("PropertiesChanged"), &watcher,
                              SLOT(onPropertiesChanged(QDBusMessage))));
    ASSERT_TRUE(panel.connect(QString(), kPath, kPlayer, QStringLiteral("Seeked"), &watcher,
                              SLOT(onSeeked(qlonglong))));
    // A round trip, so the match rules are in place before anything is sent.
    panel.call(QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                              "org.freedesktop.DBus", "GetId"));

    ASSERT_TRUE(open());
    // Status and metadata may arrive in separate PropertiesChanged messages, so the wait is for
    // both.
    ASSERT_TRUE(test::waitFor([&] {
        return watcher.lastChange("PlaybackStatus").toString() == "Playing" &&
               watcher.lastChange("Metadata").isValid();
    }));
    EXPECT_TRUE(watcher.lastChange("CanControl").toBool());
    EXPECT_TRUE(watcher.lastChange("CanSeek").toBool());
    const QVariantMap metadata = qdbus_cast<QVariantMap>(watcher.lastChange("Metadata"));
    EXPECT_EQ(metadata.value("xesam:title").toString(), QStringLiteral("片名 Title"));
    // The track id is an object path under the player's own prefix; SetPosition below must quote
    // it to be accepted.
    const QString trackId = qvariant_cast<QDBusObjectPath>(metadata.value("mpris:trackid")).path();
    EXPECT_TRUE(trackId.startsWith("/org/mpris/MediaPlayer2/vesk/track/")) << trackId.toStdString();

    // Pausing first keeps playback from moving the position between the seek and the check.
    session->pause();
    ASSERT_TRUE(test::waitFor(
        [&] { return watcher.lastChange("PlaybackStatus").toString() == "Paused"; }));
    // A move that names another track is not ours to follow.
    session->setPosition(QStringLiteral("/org/mpris/MediaPlayer2/vesk/track/0"), 50000000);
    // The matching id moves to 50 s (50000000 µs).
    session->setPosition(trackId, 50000000);
    ASSERT_TRUE(test::waitFor([&] { return !watcher.seeks.isEmpty(); }));
    EXPECT_NEAR(double(watcher.seeks.constFirst()), 50e6, 0.5e6);
    // A single Seeked shows that the call with the foreign track id emitted nothing.
    EXPECT_EQ(watcher.seeks.size(), 1);

    // The volume is changed on the player itself, not over D-Bus, and is still reported: 30
    // becomes 0.3.
    player.setVolume(30);
    ASSERT_TRUE(test::waitFor([&] { return watcher.lastChange("Volume").isValid(); }));
    EXPECT_DOUBLE_EQ(watcher.lastChange("Volume").toDouble(), 0.3);

    player.unload();
    // Unloading reports Stopped together with CanControl false, followed by an empty Metadata map.
    ASSERT_TRUE(test::waitFor([&] {
        return watcher.lastChange("PlaybackStatus").toString() == "Stopped" &&
               !watcher.lastChange("CanControl").toBool();
    }));
    EXPECT_TRUE(qdbus_cast<QVariantMap>(watcher.lastChange("Metadata")).isEmpty());
}

TEST_F(MprisTest, RootInterfaceNamesTheProgramAndRaisesTheWindow)
{
    QDBusConnection panel = bus.connect(QStringLiteral("panel"));
    // The service answering is in this same process, so an async call plus waitFor is used; a
    // blocking call would leave nothing to answer it.
    auto get = [&](const QString &name) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QString::fromLatin1(kMprisServiceName), kPath,
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        call << QStringLiteral("org.mpris.MediaPlayer2") << name;
        QDBusPendingCall pending = panel.asyncCall(call);
        test::waitFor([&] { return pending.isFinished(); });
        // Properties.Get answers with a value wrapped in a D-Bus variant; this unwraps it to the
        // plain value.
        return qvariant_cast<QDBusVariant>(pending.reply().arguments().value(0)).variant();
    };
    EXPECT_EQ(get("Identity").toString(), QStringLiteral("VESK"));
    EXPECT_EQ(get("DesktopEntry").toString(), QStringLiteral("io.github.vesk.VESK"));
    EXPECT_TRUE(get("CanRaise").toBool());
    EXPECT_FALSE(get("HasTrackList").toBool());

    int raised = 0, quits = 0;
    QObject::connect(session.get(), &MediaSession::raiseRequested, [&] { ++raised; });
    QObject::connect(session.get(), &MediaSession::quitRequested, [&] { ++quits; });
    // Both calls are sent without waiting for replies. The test only counts the session's
    // raiseRequested and quitRequested signals, so no window is involved.
    for (const char *method : {"Raise", "Quit"})
        panel.asyncCall(QDBusMessage::createMethodCall(QString::fromLatin1(kMprisServiceName),
                                                       kPath, "org.mpris.MediaPlayer2", method));
    EXPECT_TRUE(test::waitFor([&] { return raised == 1 && quits == 1; }));
}

// A write of the wrong type, a call with the wrong arguments and unknown
// names get the interface's errors and change nothing; the right ones work.
TEST_F(MprisTest, WrongTypesAndUnknownNamesAnswerTheStandardErrors)
{
    ASSERT_TRUE(open());
    QDBusConnection panel = bus.connect(QStringLiteral("strict"));
    const QString service = QString::fromLatin1(kMprisServiceName);
    const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
    // Returns the reply whether it is a normal reply or an error, so callers can check
    // errorName().
    auto call = [&](const QString &interface, const QString &member, const QVariantList &args) {
        QDBusMessage m = QDBusMessage::createMethodCall(service, kPath, interface, member);
        m.setArguments(args);
        QDBusPendingCall pending = panel.asyncCall(m);
        test::waitFor([&] { return pending.isFinished(); });
        return pending.reply();
    };
    // The new value is wrapped in a D-Bus variant, as Properties.Set takes its third argument as a
    // variant.
    auto set = [&](const QString &name, const QVariant &value) {
        return call(properties, QStringLiteral("Set"),
                    {kPlayer, name, QVariant::fromValue(QDBusVariant(value))});
    };
    const QString invalid = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");
    // A string, an int, a bool and a string list are each rejected with InvalidArgs, even the
    // numeric int 0, and the volume stays at 70.
    for (const QVariant &wrong : {QVariant(QStringLiteral("0")), QVariant(0), QVariant(true),
                                  QVariant(QStringList{QStringLiteral("1")})}) {
        const QDBusMessage reply = set(QStringLiteral("Volume"), wrong);
        EXPECT_EQ(reply.errorName(), invalid) << wrong.typeName();
        EXPECT_EQ(player.volume(), 70) << wrong.typeName();
    }
    EXPECT_EQ(set(QStringLiteral("Rate"), QStringLiteral("x")).errorName(), invalid);
    EXPECT_EQ(set(QStringLiteral("PlaybackStatus"), QStringLiteral("Paused")).errorName(),
              QStringLiteral("org.freedesktop.DBus.Error.PropertyReadOnly"));
    EXPECT_EQ(set(QStringLiteral("Nope"), 1.0).errorName(),
              QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"));
    // Seek takes an int64 offset, so a string argument is rejected.
    EXPECT_EQ(call(kPlayer, QStringLiteral("Seek"), {QStringLiteral("10")}).errorName(), invalid);
    EXPECT_EQ(call(kPlayer, QStringLiteral("Jump"), {}).errorName(),
              QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"));
    // None of the rejected calls disturbed playback.
    EXPECT_EQ(player.playState(), PlayState::Playing);

    // A double is accepted: 0.25 sets the player to 25.
    EXPECT_EQ(set(QStringLiteral("Volume"), 0.25).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(player.volume(), 25);
    const QDBusMessage all = call(properties, QStringLiteral("GetAll"), {kPlayer});
    const QVariantMap values = qdbus_cast<QVariantMap>(all.arguments().value(0));
    EXPECT_DOUBLE_EQ(values.value(QStringLiteral("Volume")).toDouble(), 0.25);
    EXPECT_EQ(values.value(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Playing"));
    // The introspection XML must list Volume as a read-write double, the same contract the Set
    // calls tested above.
    const QDBusMessage xml = call(QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                  QStringLiteral("Introspect"), {});
    EXPECT_TRUE(xml.arguments().value(0).toString().contains(
        QStringLiteral("<property name=\"Volume\" type=\"d\" access=\"readwrite\"/>")));
}

// A client sending thousands of moves and volume changes at once: the
// player gets a few of them, the last one asked for wins, and the panels
// hear a few PropertiesChanged instead of one per call.
TEST_F(MprisTest, AFloodOfCommandsIsGatheredNotQueuedUp)
{
    ASSERT_TRUE(open());
    // Pausing means the final position comes from the last seek alone, not from playback moving
    // on.
    session->pause();
    QDBusConnection panel = bus.connect(QStringLiteral("flood"));
    Watcher watcher;
    ASSERT_TRUE(panel.connect(QString(), kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                              QStringLiteral("PropertiesChanged"), &watcher,
                              SLOT(onPropertiesChanged(QDBusMessage))));
    // A round trip to the bus daemon, so the match rule is in place before the flood starts.
    panel.call(QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                              "org.freedesktop.DBus", "GetId"));
    int seeks = 0, volumes = 0;
    // These count what actually reaches the player, as opposed to what was sent over the bus.
    QObject::connect(&player, &MpvPlayer::seeked, [&] { ++seeks; });
    QObject::connect(&player, &MpvPlayer::volumeChanged, [&] { ++volumes; });

    const QString service = QString::fromLatin1(kMprisServiceName);
    // The current track id, so every SetPosition in the flood is accepted.
    const QDBusObjectPath track(session->trackId());
    constexpr int kCalls = 2000;
    // send() does not wait for replies, so all 4000 messages are queued before any is handled.
    for (int i = 1; i <= kCalls; ++i) {
        QDBusMessage move = QDBusMessage::createMethodCall(service, kPath, kPlayer,
                                                           QStringLiteral("SetPosition"));
        // i times 1000000 µs is i seconds; the last target, 2000 s, lies inside the 3725 s clip.
        move << QVariant::fromValue(track) << qlonglong(i) * 1000000;
        panel.send(move);
        QDBusMessage volume = QDBusMessage::createMethodCall(
            service, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("Set"));
        // Earlier volumes cycle through i % 100 / 100, for example 0.99 for i = 1999. The last is
        // 0.5, so only the last request can produce 50.
        volume << kPlayer << QStringLiteral("Volume")
               << QVariant::fromValue(QDBusVariant(i == kCalls ? 0.5 : (i % 100) / 100.0));
        panel.send(volume);
    }
    EXPECT_TRUE(positionNear(kCalls));
    EXPECT_TRUE(test::waitFor([&] { return player.volume() == 50; }));
    EXPECT_TRUE(test::waitFor(
        [&] { return std::abs(watcher.lastChange("Volume").toDouble() - 0.5) < 1e-9; }));
    // Fewer than 500 seeks and volume changes for 2000 requests each shows the requests were
    // merged.
    EXPECT_LT(seeks, kCalls / 4);
    EXPECT_LT(volumes, kCalls / 4);
    int volumeSignals = 0;
    // Counts messages that mention Volume, not the number of values they carried.
    for (const QVariantMap &change : watcher.changes)
        volumeSignals += change.contains(QStringLiteral("Volume"));
    EXPECT_LT(volumeSignals, kCalls / 4);
}

#include "mpris_test.moc"
