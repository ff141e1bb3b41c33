/*
 * Tests SingleInstance. One object or process claims a name made from the user id and the data
 * folder; later claimers send it wake-ups and numbered messages instead. In-process tests pair two
 * objects, and runBeside lets the second send from another thread while this thread's event loop
 * lets the first answer. Where a helper binary is built in, it stands in for a real second
 * process, a first process killed without clean-up, and a restart. TestHome supplies the data
 * folder from which each test's key is made.
 */
#include "platform/ui/singleinstance.h"

#include "support/testhome.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QProcess>
#include <QThread>

#include <atomic>
#include <filesystem>
#include <functional>

using vesk::SingleInstance;
namespace fs = std::filesystem;

namespace
{

QString keyFor(const vesk::test::TestHome &home)
{
    // Builds the key from this test's own data folder, so tests don't share a name.
    return SingleInstance::keyForDataFolder(home.dataDir().string());
}

// Runs work on another thread while this thread's event loop serves the
// first instance, the way two processes would run side by side.
void runBeside(const std::function<void()> &work)
{
    // exec returns only once the thread has finished, and meanwhile serves the first instance's
    // socket on this thread. wait and delete then end the thread.
    QThread *thread = QThread::create(work);
    QEventLoop loop;
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    loop.exec();
    thread->wait();
    delete thread;
}

// Collects what the watched instance emits, for comparison after the exchange.
struct Received {
    QStringList messages;
    int wakes = 0;
    void watch(SingleInstance &instance)
    {
        QObject::connect(&instance, &SingleInstance::messageReceived,
                         [this](const QString &text) { messages << text; });
        QObject::connect(&instance, &SingleInstance::wakeUpRequested, [this] { ++wakes; });
    }
};

// Reads lines from a helper until one equals want (or the process ends).
bool waitForLine(QProcess &process, const QString &want)
{
    // Returns false if 15 s pass with no new output, or if the process ends without printing the
    // line.
    while (true) {
        while (process.canReadLine())
            if (QString::fromUtf8(process.readLine()).trimmed() == want)
                return true;
        if (!process.waitForReadyRead(15000))
            return false;
    }
}

} // namespace

TEST(SingleInstance, KeyIsPerUserAndDataFolderAndTouchesNothing)
{
    vesk::test::TestHome home;
    // Paths that differ only by "./" or a trailing slash must give the same key. A different
    // folder must give a different one, and the uid starts the key.
    const QString key = SingleInstance::keyForDataFolder("/srv/a/配置");
    EXPECT_TRUE(key.startsWith(QStringLiteral("vesk-%1-").arg(::getuid()))) << key.toStdString();
    EXPECT_EQ(key, SingleInstance::keyForDataFolder("/srv/a/./配置/"));
    EXPECT_NE(key, SingleInstance::keyForDataFolder("/srv/b/配置"));
    // VESK_HOME is set by TestHome, so the default key is this test's own.
    EXPECT_EQ(SingleInstance::defaultKey(), keyFor(home));

    // Two objects with the same key: only the first claim succeeds.
    SingleInstance first(SingleInstance::defaultKey());
    ASSERT_TRUE(first.claim());
    SingleInstance second(SingleInstance::defaultKey());
    EXPECT_FALSE(second.claim());
    // Neither the claim nor the check created the data folder.
    EXPECT_FALSE(fs::exists(home.dataDir()));
}

TEST(SingleInstance, SecondObjectWakesFirstAndOtherMessagesAreOnlyAnswered)
{
    vesk::test::TestHome home;
    SingleInstance first(keyFor(home));
    SingleInstance second(keyFor(home));
    Received received;
    received.watch(first);

    ASSERT_TRUE(first.claim());
    EXPECT_TRUE(first.isPrimary());
    EXPECT_FALSE(second.claim());
    EXPECT_FALSE(second.isPrimary());

    // Atomic because it is added to on the helper thread and read here afterwards.
    std::atomic<int> answered = 0;
    runBeside([&] {
        answered += second.notifyRunning();
        answered += second.sendMessage(7, QStringLiteral("窗口互斥重开").toUtf8());
        answered += second.sendMessage(100, QStringLiteral("别的").toUtf8());
        // A length that counts the closing zero reads the same.
        answered += second.sendMessage(100, QByteArray("\xe7\xaa\x97\xe5\x8f\xa3\xe4\xba\x92"
                                                       "\xe6\x96\xa5\xe9\x87\x8d\xe5\xbc\x80",
                                                       19));
    });
    // Each of the four sends returns true only if the first instance answered.
    EXPECT_EQ(answered, 4);
    // All four arrive as "number:text" in send order. wakes is 2, so a type 7 message and a type
    // 100 message with other text are logged and answered but wake nothing.
    EXPECT_EQ(received.messages,
              (QStringList{QStringLiteral("100:窗口互斥重开"), QStringLiteral("7:窗口互斥重开"),
                           QStringLiteral("100:别的"), QStringLiteral("100:窗口互斥重开")}));
    EXPECT_EQ(received.wakes, 2);
}

TEST(SingleInstance, ReleaseHandsTheNameOn)
{
    vesk::test::TestHome home;
    SingleInstance first(keyFor(home));
    SingleInstance second(keyFor(home));
    ASSERT_TRUE(first.claim());
    // Releasing drops primary status and removes the socket file, so the second object can claim.
    // The first then fails, because the name is held again.
    first.release();
    EXPECT_FALSE(first.isPrimary());
    EXPECT_FALSE(fs::exists(first.serverName().toStdString()));
    EXPECT_TRUE(second.claim());
    EXPECT_FALSE(first.claim());
}

TEST(SingleInstance, NoFirstInstanceMeansUnanswered)
{
    vesk::test::TestHome home;
    SingleInstance lone(keyFor(home));
    // With no primary listening, the notification goes unanswered and returns false.
    EXPECT_FALSE(lone.notifyRunning(200));
}

#ifdef INSTANCE_HELPER_PATH
TEST(SingleInstance, SecondProcessWakesFirstAndExitsZero)
{
    vesk::test::TestHome home;
    QProcess first;
    // The helper prints "primary" once it holds the name. Waiting for that line fixes which
    // process is first.
    first.start(QStringLiteral(INSTANCE_HELPER_PATH), {keyFor(home)});
    ASSERT_TRUE(waitForLine(first, QStringLiteral("primary")));

    QProcess second;
    second.start(QStringLiteral(INSTANCE_HELPER_PATH), {keyFor(home)});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    // The second process reports that it lost the claim and was answered, then exits with code 0.
    EXPECT_EQ(QString::fromUtf8(second.readAllStandardOutput()),
              QStringLiteral("secondary\nanswered\n"));

    // The first helper exits on its own after the exchange. Its output must show both the message
    // and the wake.
    ASSERT_TRUE(first.waitForFinished(30000));
    EXPECT_EQ(first.exitCode(), 0);
    const QString firstOut = QString::fromUtf8(first.readAllStandardOutput());
    EXPECT_TRUE(firstOut.contains(QStringLiteral("received:100:窗口互斥重开\n")))
        << firstOut.toStdString();
    EXPECT_TRUE(firstOut.contains(QStringLiteral("wake\n"))) << firstOut.toStdString();
}

TEST(SingleInstance, CrashedFirstInstanceLeavesNothingInTheWay)
{
    vesk::test::TestHome home;
    QProcess crashed;
    crashed.start(QStringLiteral(INSTANCE_HELPER_PATH), {keyFor(home)});
    ASSERT_TRUE(waitForLine(crashed, QStringLiteral("primary")));
    crashed.kill(); // SIGKILL: no clean-up runs
    ASSERT_TRUE(crashed.waitForFinished(30000));

    SingleInstance next(keyFor(home));
    // The dead process's socket and lock files are still there...
    ASSERT_TRUE(fs::exists(next.serverName().toStdString()));
    ASSERT_TRUE(fs::exists(next.lockPath().toStdString()));
    // ...and are taken over.
    ASSERT_TRUE(next.claim());

    Received received;
    received.watch(next);
    SingleInstance later(keyFor(home));
    EXPECT_FALSE(later.claim());
    bool answered = false;
    // The takeover is complete: a later claimer is refused and its notification is answered by the
    // new primary.
    runBeside([&] { answered = later.notifyRunning(); });
    EXPECT_TRUE(answered);
    EXPECT_EQ(received.wakes, 1);
}

TEST(SingleInstance, RestartStartsAFreshPrimaryCopy)
{
    vesk::test::TestHome home;
    const fs::path log = home.root() / "restart.log";
    QProcess first;
    // In restart-once mode the helper writes "first" to the log, starts a detached copy of itself,
    // and exits.
    first.start(QStringLiteral(INSTANCE_HELPER_PATH),
                {QStringLiteral("restart-once"), keyFor(home), QString::fromStdString(log)});
    ASSERT_TRUE(first.waitForFinished(30000));
    EXPECT_EQ(first.exitCode(), 0);

    // The new copy runs detached; wait until it has written its line.
    std::string text;
    // Polls the log every 50 ms, 600 times at most, which is about 30 s.
    for (int i = 0; i < 600 && text.find("second") == std::string::npos; ++i) {
        QThread::msleep(50);
        text = vesk::test::readFile(log);
    }
    // It was started with the same three arguments and got the name.
    EXPECT_EQ(text, "first\nsecond primary=1 args=3\n");
}
#endif
