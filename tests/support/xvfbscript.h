#pragma once
// Real vesk processes on an X display of their own: a bash script run inside
// xvfb-run with the xcb platform, the start-up log ("ready") on stderr, and
// runtime and config folders inside the test home.
#include "support/testhome.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringList>

namespace vesk::test
{

// Empty when xvfb-run is not installed.
inline QString xvfbRunPath()
{
    return QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
}

// Runs script with args as $1, $2, ... and returns what it printed on
// stdout, or "timed out". Anything it wrote on stderr goes to *errors.
inline QString runScriptUnderXvfb(TestHome &home, const QString &script, const QStringList &args,
                                  QString *errors = nullptr)
{
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("vesk.startup.info=true"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(home.scratch("run").string()));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(home.scratch("config").string()));
    run.setProcessEnvironment(env);
    run.start(xvfbRunPath(), QStringList{QStringLiteral("-a"), QStringLiteral("bash"),
                                         QStringLiteral("-c"), script, QStringLiteral("script")} +
                                 args);
    const bool finished = run.waitForFinished(120000);
    if (errors)
        *errors = QString::fromUtf8(run.readAllStandardError());
    return finished ? QString::fromUtf8(run.readAllStandardOutput()) : QStringLiteral("timed out");
}

} // namespace vesk::test
