#include "platform/ui/singleinstance.h"

#include "core/datafolder.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>
#include <QtEndian>

#include <unistd.h>

#include <filesystem>

namespace vesk
{

namespace
{

// A message frame: 32-bit value, 32-bit data length (both little-endian),
// then the data bytes. The answer is a 32-bit zero.
constexpr int kHeaderSize = 8;
constexpr quint32 kMaxDataSize = 64 * 1024;

QString socketFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir())
        return runtime;
    return QDir::tempPath();
}

QByteArray frame(quint32 value, const QByteArray &data)
{
    QByteArray out(kHeaderSize, '\0');
    qToLittleEndian<quint32>(value, out.data());
    qToLittleEndian<quint32>(quint32(data.size()), out.data() + 4);
    return out + data;
}

} // namespace

QString SingleInstance::wakeUpText()
{
    return QStringLiteral("窗口互斥重开");
}

QString SingleInstance::wakeUpMessage()
{
    return QString::number(kWakeUpValue) + u':' + wakeUpText();
}

QString SingleInstance::keyForDataFolder(const std::string &dataFolderPath)
{
    // Lexical only: the folder may not exist, and the check must not create
    // or resolve anything in it.
    std::error_code ec;
    std::filesystem::path path = std::filesystem::absolute(dataFolderPath, ec);
    if (ec)
        path = dataFolderPath;
    std::string normal = path.lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/')
        normal.pop_back();
    const QByteArray hash =
        QCryptographicHash::hash(QByteArray::fromStdString(normal), QCryptographicHash::Sha256);
    return QStringLiteral("vesk-%1-%2")
        .arg(uint(::getuid()))
        .arg(QString::fromLatin1(hash.toHex().left(16)));
}

QString SingleInstance::defaultKey()
{
    return keyForDataFolder(dataFolder());
}

SingleInstance::SingleInstance(const QString &key, QObject *parent)
    : QObject(parent), m_serverName(socketFolder() + u'/' + key)
{
}

SingleInstance::~SingleInstance()
{
    release();
}

bool SingleInstance::someoneAnswers() const
{
    QLocalSocket probe;
    probe.connectToServer(m_serverName);
    const bool answered = probe.waitForConnected(500);
    probe.abort();
    return answered;
}

bool SingleInstance::claim()
{
    if (m_primary)
        return true;
    auto lock = std::make_unique<QLockFile>(lockPath());
    // Never treat a live owner's lock as stale however old it is; a lock
    // whose process is gone is taken over by tryLock itself.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        if (lock->error() == QLockFile::LockFailedError)
            return false;
        // The lock cannot be made at all (folder not writable): fall back to
        // asking the socket, and run alone when no one answers.
        if (someoneAnswers())
            return false;
        lock.reset();
    }
    // Holding the lock, a socket file here is normally left by a crash. It
    // can also belong to a live first instance whose lock file was cleaned
    // away from the temp folder: then that one still runs.
    if (someoneAnswers())
        return false;
    QLocalServer::removeServer(m_serverName);

    m_lock = std::move(lock);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    if (!m_server->listen(m_serverName))
        qWarning("SingleInstance: cannot listen on %s: %s", qPrintable(m_serverName),
                 qPrintable(m_server->errorString()));
    m_primary = true;
    return true;
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
            *buffer += socket->readAll();
            if (buffer->size() < kHeaderSize)
                return;
            const auto value = qFromLittleEndian<quint32>(buffer->constData());
            const auto length = qFromLittleEndian<quint32>(buffer->constData() + 4);
            if (length > kMaxDataSize) {
                socket->abort();
                return;
            }
            if (quint32(buffer->size()) < kHeaderSize + length)
                return;
            QByteArray data = buffer->mid(kHeaderSize, length);
            buffer->clear();
            // A sender that counts a closing zero in the length (as the old
            // message record did) gives the same text.
            if (data.endsWith('\0'))
                data.chop(1);
            socket->write(QByteArray(4, '\0'));
            socket->disconnectFromServer();

            const QString text = QString::number(value) + u':' + QString::fromUtf8(data);
            emit messageReceived(text);
            if (text == wakeUpMessage())
                emit wakeUpRequested();
        });
    }
}

bool SingleInstance::notifyRunning(int timeoutMs)
{
    return sendMessage(kWakeUpValue, wakeUpText().toUtf8(), timeoutMs);
}

bool SingleInstance::sendMessage(quint32 value, const QByteArray &data, int timeoutMs)
{
    if (quint32(data.size()) > kMaxDataSize)
        return false;
    QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(m_serverName);
        if (socket.waitForConnected(int(deadline.remainingTime())))
            break;
        socket.abort();
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    socket.write(frame(value, data));
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
            return false;
    }
    while (socket.bytesAvailable() < 4) {
        if (!socket.waitForReadyRead(int(deadline.remainingTime())))
            return false;
    }
    return true;
}

void SingleInstance::release()
{
    if (m_server) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
    if (m_lock) {
        m_lock->unlock();
        m_lock.reset();
    }
    m_primary = false;
}

} // namespace vesk
