// The real vesk on a real Wayland compositor: weston with its headless
// backend, vesk on Qt's wayland platform, the embedded player drawing through
// the render API on Wayland's EGL (software rendering). A compositor takes no
// input from outside, so vesk runs the steps of a small script
// (VESK_TEST_DRIVE) and says what happened on stderr; the compositor's own
// screenshot shows what the screen showed.
#include "support/clips.h"
#include "support/coreapp.h"
#include "support/testhome.h"
#include "support/waitfor.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>

#include <filesystem>
#include <unistd.h>

using namespace vesk;

namespace
{

bool veskctl(const QProcessEnvironment &env, const QStringList &args)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VESKCTL_PATH), args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit &&
           p.exitCode() == 0;
}

// Weston and the clients of its socket, stopped at the end of the test.
class Compositor
{
public:
    Compositor(const QString &runtimeDir, const QString &socket)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("DISPLAY"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        // --debug lets weston-screenshooter take the screen; pixman draws
        // into memory, so the screenshot holds real pixels.
        m_process.start(QStringLiteral("weston"),
                        {QStringLiteral("--backend=headless-backend.so"),
                         QStringLiteral("--use-pixman"), QStringLiteral("--debug"),
                         QStringLiteral("--socket=") + socket, QStringLiteral("--width=1366"),
                         QStringLiteral("--height=768"), QStringLiteral("--idle-time=0")});
        m_ready = m_process.waitForStarted(10000) && test::waitFor([&] {
                      return QFile::exists(runtimeDir + QLatin1Char('/') + socket) ||
                             m_process.state() == QProcess::NotRunning;
                  }) && m_process.state() == QProcess::Running;
    }
    ~Compositor()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    bool ready() const { return m_ready; }
    QString output() { return QString::fromUtf8(m_process.readAll()); }

private:
    QProcess m_process;
    bool m_ready = false;
};

// The colour of a pixel as the eye sees it: strongly red.
bool isRed(QRgb c)
{
    return qRed(c) > 180 && qGreen(c) < 80 && qBlue(c) < 80;
}

} // namespace

TEST(WaylandRun, WallPlaybackAndFullScreenOnAHeadlessCompositor)
{
    const QString weston = QStandardPaths::findExecutable(QStringLiteral("weston"));
    if (weston.isEmpty())
        GTEST_SKIP() << "weston is not installed (scripts/setup.sh installs it)";
    test::coreApp();
    test::TestHome home;

    // A library of one title: a red clip long enough to still play at the
    // end of the run, with its poster.
    const std::filesystem::path title = home.scratch("library") / "红色";
    std::filesystem::create_directories(title);
    ASSERT_TRUE(test::runFfmpeg({"-f", "lavfi", "-i", "color=c=red:size=160x120:rate=10", "-t",
                                 "60", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
                                 "yuv420p", test::qpath(title / "red.mp4")}));
    test::writePicture(title / "poster.jpg", 300, 450);
    test::writeFile(title / "red.nfo",
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<movie><title>红色</title><id>RED-001</id></movie>\n");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VESK_HOME"), test::qpath(home.root()));
    ASSERT_TRUE(veskctl(env, {"init"}));
    ASSERT_TRUE(veskctl(env, {"library", "add", "电影", test::qpath(title.parent_path())}));
    ASSERT_TRUE(veskctl(env, {"refresh", "电影"}));

    const std::filesystem::path runtime = home.scratch("run");
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    const QString socket = QStringLiteral("vesk-test-%1").arg(getpid());
    Compositor compositor(test::qpath(runtime), socket);
    ASSERT_TRUE(compositor.ready()) << compositor.output().toStdString();

    const std::filesystem::path go = home.root() / "go";
    const std::filesystem::path script = home.root() / "drive";
    test::writeFile(script, "tiles\nplay\nframe\nfullscreen\nawait " + go.string() +
                                "\nfullscreen\n");
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), test::qpath(runtime));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), test::qpath(home.scratch("config")));
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), socket);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    env.insert(QStringLiteral("LIBGL_ALWAYS_SOFTWARE"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("vesk.startup.info=true"));
    env.insert(QStringLiteral("VESK_TEST_DRIVE"), test::qpath(script));
    env.remove(QStringLiteral("DISPLAY"));
    // Under the sanitizers: Mesa's software driver, which EGL loads and
    // unloads again, leaves objects of Wayland proxies behind at exit whose
    // module is gone by then, so no suppression can name them. Memory errors
    // are still caught; the leak checks of our own code run in the other
    // tests that start vesk.
    if (env.contains(QStringLiteral("ASAN_OPTIONS")))
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
    // the desktop's own bus stays out of it
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));

    QProcess vesk;
    vesk.setProcessEnvironment(env);
    vesk.start(QStringLiteral(VESK_PATH), {});
    QString err;
    auto said = [&](const QString &line) {
        return test::waitFor(
            [&] {
                err += QString::fromUtf8(vesk.readAllStandardError());
                return err.contains(line) || vesk.state() == QProcess::NotRunning;
            },
            90000) &&
               err.contains(line);
    };
    ASSERT_TRUE(said(QStringLiteral("drive: fullscreen on"))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("drive: tiles 1\n"))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("drive: frame "))) << err.toStdString();

    // Full screen covers the whole output, weston's panel included: the top
    // row is the red video. The compositor may take a moment to place it.
    const QString shots = test::qpath(home.scratch("shots"));
    QImage shot;
    test::waitFor(
        [&] {
            QProcess shooter;
            QProcessEnvironment shooterEnv = env;
            shooter.setProcessEnvironment(shooterEnv);
            shooter.setWorkingDirectory(shots);
            shooter.start(QStringLiteral("weston-screenshooter"), {});
            shooter.waitForFinished(20000);
            const QStringList files = QDir(shots).entryList({QStringLiteral("*.png")},
                                                            QDir::Files, QDir::Time);
            if (!files.isEmpty())
                shot = QImage(shots + QLatin1Char('/') + files.first());
            for (const QString &f : files)
                QFile::remove(shots + QLatin1Char('/') + f);
            return !shot.isNull() && isRed(shot.pixel(shot.width() / 2, 2));
        },
        30000);
    ASSERT_FALSE(shot.isNull()) << "weston-screenshooter gave no picture";
    EXPECT_EQ(shot.size(), QSize(1366, 768));
    EXPECT_TRUE(isRed(shot.pixel(shot.width() / 2, 2)));
    EXPECT_TRUE(isRed(shot.pixel(shot.width() / 2, shot.height() - 3)));
    shot.save(test::qpath(home.root() / "fullscreen.png"));

    test::writeFile(go, "");
    ASSERT_TRUE(said(QStringLiteral("drive: done"))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("drive: fullscreen off"))) << err.toStdString();

    // SIGTERM ends it as the tray's 退出程序 does.
    vesk.terminate();
    ASSERT_TRUE(vesk.waitForFinished(30000));
    err += QString::fromUtf8(vesk.readAllStandardError());
    EXPECT_EQ(vesk.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(vesk.exitCode(), 0);
    // Nothing from Qt's platform plugin, EGL or mpv: every line is the
    // drive's or the start-up's own.
    static const QRegularExpression platformWords(
        QStringLiteral("qt\\.qpa|wayland|egl|opengl|mpv|\\[vo|cuda|vaapi|glx|drm"),
        QRegularExpression::CaseInsensitiveOption);
    for (const QString &line : err.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (!line.startsWith(QStringLiteral("drive: ")) &&
            !line.startsWith(QStringLiteral("vesk.startup: "))) {
            EXPECT_FALSE(line.contains(platformWords)) << line.toStdString();
        }
    }
}
