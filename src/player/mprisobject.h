#pragma once
// The object the desktop talks to at /org/mpris/MediaPlayer2: it answers
// the calls, the property reads and writes and the introspection of both
// media-player interfaces from the two adaptors (mprisadaptors.h).
//
// Qt's own export of adaptors converts a property write of the wrong type
// (a string or an integer for Volume) as best it can and never answers the
// interface's InvalidArgs; this object checks every write's type and every
// call's signature first, and answers the standard errors.

#include <QDBusVirtualObject>

#include <QHash>
#include <QString>

#include <functional>

class QDBusAbstractAdaptor;

namespace vesk
{

class MprisObject : public QDBusVirtualObject
{
    Q_OBJECT
public:
    // root and player: the two adaptors, which outlive this object.
    MprisObject(QDBusAbstractAdaptor *root, QDBusAbstractAdaptor *player,
                QObject *parent = nullptr);

    QString introspect(const QString &path) const override;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

private:
    struct Method {
        QString signature; // of the arguments, as D-Bus writes it
        std::function<void(const QList<QVariant> &)> call;
    };
    QDBusAbstractAdaptor *adaptor(const QString &interface) const;
    QDBusMessage properties(const QDBusMessage &message) const;

    QDBusAbstractAdaptor *m_root;
    QDBusAbstractAdaptor *m_player;
    QHash<QString, Method> m_methods; // "interface.name"
};

} // namespace vesk
