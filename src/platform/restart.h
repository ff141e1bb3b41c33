#pragma once
// Starting a fresh copy of VESK for the restart button. The caller has
// already saved the settings, released the single-instance name and removed
// the tray icon, and quits right after; no other process is touched.

#include <QString>
#include <QStringList>

namespace vesk
{

// Starts program with these arguments (one entry each, no shell) in
// workingDirectory, not waiting for it. Returns false when it could not be
// started; *pid gets its process id when given.
bool startDetachedProgram(const QString &program, const QStringList &arguments,
                          const QString &workingDirectory, qint64 *pid = nullptr);

// This executable again, with the arguments it was started with, in the
// current folder.
bool startNewInstance(qint64 *pid = nullptr);

} // namespace vesk
