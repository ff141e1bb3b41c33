/*
 * Starts a detached copy of this executable through QProcess, without a shell and without waiting.
 */
#include "platform/restart.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

namespace vesk
{

bool startDetachedProgram(const QString &program, const QStringList &arguments,
                          const QString &workingDirectory, qint64 *pid)
{
    return QProcess::startDetached(program, arguments, workingDirectory, pid);
}

bool startNewInstance(qint64 *pid)
{
    // mid(1) drops the first entry of arguments(), the program path itself.
    return startDetachedProgram(QCoreApplication::applicationFilePath(),
                                QCoreApplication::arguments().mid(1), QDir::currentPath(), pid);
}

} // namespace vesk
