#pragma once
// Only one VESK runs per user and data folder. The first start holds a lock
// file and listens on a local socket; a later start finds the lock, sends the
// wake-up message "100:窗口互斥重开" over the socket and ends.
//
// Both live in $XDG_RUNTIME_DIR (the temp folder when that is unset), never
// in the data folder: the check runs before the data folder is touched.

#include <QObject>
#include <QString>

#include <memory>
#include <string>

class QLocalServer;
class QLockFile;

namespace vesk
{

class SingleInstance : public QObject
{
    Q_OBJECT
public:
    static constexpr quint32 kWakeUpValue = 100;
    // "窗口互斥重开"
    static QString wakeUpText();
    // "100:窗口互斥重开", what the first instance compares with.
    static QString wakeUpMessage();

    // "vesk-<uid>-<16 hex digits>" where the digits hash the data folder's
    // path bytes (made absolute, not resolved on disk: the folder need not
    // exist yet). Two users, or two data folders (tests with their own
    // VESK_HOME), never share a name.
    static QString keyForDataFolder(const std::string &dataFolderPath);
    // keyForDataFolder(vesk::dataFolder()).
    static QString defaultKey();

    explicit SingleInstance(const QString &key, QObject *parent = nullptr);
    ~SingleInstance() override; // releases

    // True when this is the only instance: the lock is now held and the
    // socket listens. False when another instance holds the name; then call
    // notifyRunning() and exit with 0. A socket or lock left by a crashed
    // instance is taken over.
    bool claim();
    bool isPrimary() const { return m_primary; }

    // Second instance: sends the wake-up message and waits for the answer.
    // Retries the connection for a while because the first instance may
    // still be starting. Returns whether the first one answered; either way
    // the caller ends.
    bool notifyRunning(int timeoutMs = 3000);
    // Sends one message (value, data bytes) to the instance that holds the
    // name and waits for its answer. Blocks; never call it on an instance
    // from the thread that serves it.
    bool sendMessage(quint32 value, const QByteArray &data, int timeoutMs = 3000);

    // Stops listening and releases the lock (shutdown, before a restart).
    void release();

    // The socket path and the lock file path used for this key.
    QString serverName() const { return m_serverName; }
    QString lockPath() const { return m_serverName + QStringLiteral(".lock"); }

signals:
    // Every message received, as "<value>:<text>"; each is answered with 0.
    void messageReceived(const QString &text);
    // The message equalled "100:窗口互斥重开": bring the window to the front.
    void wakeUpRequested();

private:
    void acceptConnections();
    bool someoneAnswers() const;

    QString m_serverName;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
    bool m_primary = false;
};

} // namespace vesk
