#include "platform/autostart.h"

#include "core/appid.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace vesk
{

Autostart::Autostart(QString executablePath) : m_executablePath(std::move(executablePath))
{
    if (m_executablePath.isEmpty())
        m_executablePath = QCoreApplication::applicationFilePath();
}

namespace
{

QString autostartFolder()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative value is invalid under the XDG rules and must be ignored.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/autostart/");
}

bool removeFile(const QString &path)
{
    if (!QFileInfo(path).isSymLink() && !QFileInfo::exists(path))
        return true;
    return QFile::remove(path);
}

} // namespace

QString Autostart::entryPath()
{
    return autostartFolder() + QString::fromLatin1(kApplicationId) + QStringLiteral(".desktop");
}

QString Autostart::legacyEntryPath()
{
    return autostartFolder() + QStringLiteral("vesk.desktop");
}

QString Autostart::execValue(const QString &executablePath)
{
    // Inside a quoted argument ", `, $ and \ need a backslash; % starts a
    // field code and is doubled. The backslashes that gives are then escaped
    // once more because Exec is a string value, whose own escapes are undone
    // before the quoting is read.
    QString quoted;
    for (const QChar c : executablePath) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        else if (c == u'%')
            quoted += u'%';
        quoted += c;
    }
    QString value = QStringLiteral("\"");
    for (const QChar c : quoted) {
        switch (c.unicode()) {
        case u'\\':
            value += QStringLiteral("\\\\");
            break;
        case u'\n':
            value += QStringLiteral("\\n");
            break;
        case u'\t':
            value += QStringLiteral("\\t");
            break;
        case u'\r':
            value += QStringLiteral("\\r");
            break;
        default:
            value += c;
        }
    }
    value += u'"';
    return value;
}

QByteArray Autostart::entryText() const
{
    QByteArray text = "[Desktop Entry]\n"
                      "Type=Application\n"
                      "Name=VESK\n";
    text += "Exec=" + execValue(m_executablePath).toUtf8() + '\n';
    text += QByteArray("Icon=") + kApplicationId + '\n';
    text += "Terminal=false\n"
            "X-GNOME-Autostart-enabled=true\n";
    return text;
}

bool Autostart::write() const
{
    const QString path = entryPath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(entryText());
    if (!file.commit())
        return false;
    // One entry: the one under the old name would start a second copy.
    removeFile(legacyEntryPath());
    return true;
}

bool Autostart::remove() const
{
    const bool legacyRemoved = removeFile(legacyEntryPath());
    return removeFile(entryPath()) && legacyRemoved;
}

bool Autostart::exists()
{
    return QFileInfo(entryPath()).isFile() || QFileInfo(legacyEntryPath()).isFile();
}

AutostartChange Autostart::outcome(bool requestedChecked, bool existsAfter)
{
    if (requestedChecked) {
        if (existsAfter)
            return {true, QStringLiteral("完成"), QStringLiteral("开机启动设置成功")};
        return {false, QStringLiteral("失败"), QStringLiteral("开机启动设置失败")};
    }
    if (existsAfter)
        return {true, QStringLiteral("失败"), QStringLiteral("开机启动取消失败")};
    return {false, QStringLiteral("完成"), QStringLiteral("开机启动取消完成")};
}

AutostartChange Autostart::apply(bool checked) const
{
    // The result of write/remove is not trusted on its own: the read-back
    // decides, so a half-failed change still reports what is really there.
    if (checked)
        write();
    else
        remove();
    return outcome(checked, exists());
}

} // namespace vesk
