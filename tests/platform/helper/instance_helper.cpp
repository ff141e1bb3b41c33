// A small program the single-instance tests start as real processes.
//
//   instance_helper <key>
//       Claims the name. First instance: prints "primary", then prints every
//       message it receives ("received:<text>", and "wake" for the wake-up)
//       and ends after the first one. Second instance: prints "secondary",
//       sends the wake-up, prints "answered" or "unanswered", exits 0.
//   instance_helper restart-once <key> <log>
//       Without <log>: claims, writes "first" to <log>, releases and starts
//       itself again the way the restart button does, then ends. With <log>
//       present: claims and appends "second primary=<0|1> args=<n>".
#include "platform/restart.h"
#include "platform/ui/singleinstance.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <cstdio>

using vesk::SingleInstance;

namespace
{

void say(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

int restartOnce(const QString &key, const QString &logPath)
{
    SingleInstance instance(key);
    const bool primary = instance.claim();
    QFile log(logPath);
    if (!log.exists()) {
        if (!primary || !log.open(QIODevice::WriteOnly))
            return 2;
        log.write("first\n");
        log.close();
        // Release before starting the new copy, as the program does.
        instance.release();
        return vesk::startNewInstance() ? 0 : 3;
    }
    if (!log.open(QIODevice::Append))
        return 2;
    log.write(QStringLiteral("second primary=%1 args=%2\n")
                  .arg(primary ? 1 : 0)
                  .arg(QCoreApplication::arguments().size() - 1)
                  .toUtf8());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("restart-once"))
        return restartOnce(args[2], args[3]);
    if (args.size() != 2)
        return 64;

    SingleInstance instance(args[1]);
    if (!instance.claim()) {
        say(QStringLiteral("secondary"));
        say(instance.notifyRunning(10000) ? QStringLiteral("answered")
                                          : QStringLiteral("unanswered"));
        return 0;
    }
    QObject::connect(&instance, &SingleInstance::wakeUpRequested, [] { say("wake"); });
    QObject::connect(&instance, &SingleInstance::messageReceived, &app, [](const QString &text) {
        say(QStringLiteral("received:") + text);
        // Leave after the answer has gone out.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    });
    // Never outlive a test that forgot us.
    QTimer::singleShot(60000, &app, [] { QCoreApplication::exit(3); });
    say(QStringLiteral("primary"));
    return app.exec();
}
