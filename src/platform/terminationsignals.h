#pragma once
// SIGTERM, SIGINT and SIGHUP as a Qt signal on the thread that made the
// object. A logout, a system shutdown or Ctrl+C in a terminal then ends the
// program through its own exit, which saves the settings, instead of cutting
// it off with this run's settings unsaved.
//
// The handler only writes the signal's number to a pipe (all a signal handler
// may safely do); a socket notifier reads it on the event loop. After the
// first one the three signals get their default action back, so a second one
// ends a program whose exit is stuck.

#include <QObject>

class QSocketNotifier;

namespace vesk
{

class TerminationSignals : public QObject
{
    Q_OBJECT
public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals &) = delete;
    TerminationSignals &operator=(const TerminationSignals &) = delete;

    // False when the pipe or the handlers could not be set up; the signals
    // then keep their default action.
    [[nodiscard]] bool isActive() const { return m_notifier != nullptr; }

signals:
    void received(int signalNumber);

private:
    void readPipe();

    QSocketNotifier *m_notifier = nullptr;
};

} // namespace vesk
