/*
 * Answers the MPRIS object path by hand. Method calls are found in a table built once in the
 * constructor, keyed by "interface.member", where each entry holds the expected signature and a
 * closure that unpacks the arguments and calls the matching adaptor slot. Properties Get, Set and
 * GetAll are served from the adaptors' Qt properties through their meta-objects, and introspection
 * returns one fixed XML text. handleMessage dispatches each call, checks its signature before
 * anything runs, and sends a single reply unless the caller asked for none.
 */
#include "player/mprisobject.h"

#include "player/mprisadaptors.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QMetaProperty>

namespace vesk
{

namespace
{

const QString kRootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// The two interfaces as the media-player specification writes them.
const char *const kIntrospection = R"(  <interface name="org.mpris.MediaPlayer2">
    <method name="Raise"/>
    <method name="Quit"/>
    <property name="CanQuit" type="b" access="read"/>
    <property name="CanRaise" type="b" access="read"/>
    <property name="HasTrackList" type="b" access="read"/>
    <property name="Identity" type="s" access="read"/>
    <property name="DesktopEntry" type="s" access="read"/>
    <property name="SupportedUriSchemes" type="as" access="read"/>
    <property name="SupportedMimeTypes" type="as" access="read"/>
  </interface>
  <interface name="org.mpris.MediaPlayer2.Player">
    <method name="Next"/>
    <method name="Previous"/>
    <method name="Pause"/>
    <method name="PlayPause"/>
    <method name="Stop"/>
    <method name="Play"/>
    <method name="Seek"><arg name="Offset" type="x" direction="in"/></method>
    <method name="SetPosition">
      <arg name="TrackId" type="o" direction="in"/>
      <arg name="Position" type="x" direction="in"/>
    </method>
    <method name="OpenUri"><arg name="Uri" type="s" direction="in"/></method>
    <signal name="Seeked"><arg name="Position" type="x"/></signal>
    <property name="PlaybackStatus" type="s" access="read"/>
    <property name="Rate" type="d" access="readwrite"/>
    <property name="MinimumRate" type="d" access="read"/>
    <property name="MaximumRate" type="d" access="read"/>
    <property name="Metadata" type="a{sv}" access="read"/>
    <property name="Volume" type="d" access="readwrite"/>
    <property name="Position" type="x" access="read"/>
    <property name="CanGoNext" type="b" access="read"/>
    <property name="CanGoPrevious" type="b" access="read"/>
    <property name="CanPlay" type="b" access="read"/>
    <property name="CanPause" type="b" access="read"/>
    <property name="CanSeek" type="b" access="read"/>
    <property name="CanControl" type="b" access="read"/>
  </interface>
)";

QDBusMessage invalidArgs(const QDBusMessage &message, const QString &why)
{
    return message.createErrorReply(QDBusError::InvalidArgs, why);
}

// The adaptor's own properties (not QObject's).
int firstProperty()
{
    // Properties with an index below this count are inherited from QDBusAbstractAdaptor and its
    // bases, such as objectName. GetAll skips them and Get and Set treat them as unknown, so only
    // the adaptor's own Q_PROPERTYs are exposed.
    return QDBusAbstractAdaptor::staticMetaObject.propertyCount();
}

} // namespace

MprisObject::MprisObject(QDBusAbstractAdaptor *root, QDBusAbstractAdaptor *player, QObject *parent)
    : QDBusVirtualObject(parent), m_root(root), m_player(player)
{
    // The closures below call through these casts without a null check. root and player must
    // therefore be an MprisRootAdaptor and an MprisPlayerAdaptor, as publishMpris passes them.
    auto *r = qobject_cast<MprisRootAdaptor *>(root);
    auto *p = qobject_cast<MprisPlayerAdaptor *>(player);
    // Registers a no-argument method with an empty signature, so the signature check in
    // handleMessage refuses any call that carries arguments.
    auto plain = [this](const QString &interface, const char *name, std::function<void()> f) {
        m_methods.insert(interface + u'.' + QLatin1String(name),
                         {QString(), [f = std::move(f)](const QList<QVariant> &) { f(); }});
    };
    plain(kRootInterface, "Raise", [r] { r->Raise(); });
    plain(kRootInterface, "Quit", [r] { r->Quit(); });
    plain(kPlayerInterface, "Next", [p] { p->Next(); });
    plain(kPlayerInterface, "Previous", [p] { p->Previous(); });
    plain(kPlayerInterface, "Pause", [p] { p->Pause(); });
    plain(kPlayerInterface, "PlayPause", [p] { p->PlayPause(); });
    plain(kPlayerInterface, "Stop", [p] { p->Stop(); });
    plain(kPlayerInterface, "Play", [p] { p->Play(); });
    // Closures run only after handleMessage has matched the signature exactly. Here that means
    // a.at(0) exists and holds an int64.
    m_methods.insert(kPlayerInterface + QStringLiteral(".Seek"),
                     {QStringLiteral("x"), [p](const QList<QVariant> &a) {
                          p->Seek(a.at(0).toLongLong());
                      }});
    m_methods.insert(kPlayerInterface + QStringLiteral(".SetPosition"),
                     {QStringLiteral("ox"), [p](const QList<QVariant> &a) {
                          // For signature "ox", the first argument arrives as a QDBusObjectPath
                          // and the second as an int64.
                          p->SetPosition(qvariant_cast<QDBusObjectPath>(a.at(0)),
                                         a.at(1).toLongLong());
                      }});
    // Registered so that a well-formed OpenUri gets an empty success reply rather than
    // UnknownMethod; the slot itself does nothing.
    m_methods.insert(kPlayerInterface + QStringLiteral(".OpenUri"),
                     {QStringLiteral("s"), [p](const QList<QVariant> &a) {
                          p->OpenUri(a.at(0).toString());
                      }});
}

QString MprisObject::introspect(const QString &) const
{
    // The same text is returned for any path, since this object is registered at only one.
    return QString::fromLatin1(kIntrospection);
}

// Interface names map to adaptors. Anything else yields null, which properties() answers with
// UnknownInterface.
QDBusAbstractAdaptor *MprisObject::adaptor(const QString &interface) const
{
    if (interface == kRootInterface)
        return m_root;
    if (interface == kPlayerInterface)
        return m_player;
    return nullptr;
}

QDBusMessage MprisObject::properties(const QDBusMessage &message) const
{
    const QString member = message.member();
    const QList<QVariant> args = message.arguments();
    const QString signature = message.signature();
    const bool get = member == QLatin1String("Get"), set = member == QLatin1String("Set"),
               all = member == QLatin1String("GetAll");
    if (!get && !set && !all)
        return message.createErrorReply(QDBusError::UnknownMethod,
                                        QStringLiteral("No such method: ") + member);
    // Signatures are checked before args.at(0), at(1) or at(2) is read, so those reads stay in
    // range. For example, a Get that carries only "s" is answered with InvalidArgs and never
    // indexes a missing argument.
    if ((get && signature != QLatin1String("ss")) || (set && signature != QLatin1String("ssv")) ||
        (all && signature != QLatin1String("s")))
        return invalidArgs(message, QStringLiteral("Wrong arguments for ") + member);
    QDBusAbstractAdaptor *target = adaptor(args.at(0).toString());
    if (!target)
        return message.createErrorReply(QDBusError::UnknownInterface,
                                        QStringLiteral("No such interface: ") + args.at(0).toString());
    const QMetaObject *meta = target->metaObject();
    if (all) {
        QVariantMap values;
        // Values come through each property's READ getter, so Position and Volume are read from
        // the session at the moment of the call. The map is returned as the a{sv} that GetAll
        // promises.
        for (int i = firstProperty(); i < meta->propertyCount(); ++i)
            values.insert(QLatin1String(meta->property(i).name()), meta->property(i).read(target));
        return message.createReply(QVariant::fromValue(values));
    }
    const QString name = args.at(1).toString();
    const int index = meta->indexOfProperty(name.toLatin1().constData());
    // indexOfProperty returns -1 for an unknown name. Since -1 is below firstProperty(), one
    // comparison rejects both unknown names and inherited ones.
    if (index < firstProperty())
        return message.createErrorReply(QDBusError::UnknownProperty,
                                        QStringLiteral("No such property: ") + name);
    const QMetaProperty property = meta->property(index);
    if (get)
        return message.createReply(QVariant::fromValue(QDBusVariant(property.read(target))));
    if (!property.isWritable())
        return message.createErrorReply(QDBusError::PropertyReadOnly,
                                        QStringLiteral("Read-only property: ") + name);
    // exactly the property's type: a string or an integer is not a volume
    const QVariant value = qvariant_cast<QDBusVariant>(args.at(2)).variant();
    // Volume and Rate are doubles. A Set with the int32 value 1 has metaType int and is refused
    // with "Volume takes a value of type double". Only an exact double reaches the WRITE setter.
    if (value.metaType() != property.metaType())
        return invalidArgs(message, QStringLiteral("%1 takes a value of type %2")
                                        .arg(name, QLatin1String(property.typeName())));
    // The write goes through the adaptor's setter: setVolume forwards to the session, and setRate
    // pauses only on 0.
    property.write(target, value);
    return message.createReply();
}

bool MprisObject::handleMessage(const QDBusMessage &message, const QDBusConnection &connection)
{
    // Signals and replies are not method calls; returning false leaves them to Qt.
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    const QString interface = message.interface();
    // Introspection and Peer are Qt's, from introspect() above.
    if (interface == QLatin1String("org.freedesktop.DBus.Introspectable") ||
        interface == QLatin1String("org.freedesktop.DBus.Peer"))
        return false;
    QDBusMessage reply;
    if (interface == kPropertiesInterface) {
        reply = properties(message);
    } else {
        // A call without an interface looks in both, the player's first.
        auto found = m_methods.constEnd();
        // For an empty interface, the player's table is searched first and the first hit is kept.
        // For example, a bare "Play" is found in the player interface, and a bare "Raise" falls
        // through to the root interface.
        for (const QString &candidate :
             interface.isEmpty() ? QStringList{kPlayerInterface, kRootInterface} : QStringList{interface})
            if (found == m_methods.constEnd())
                found = m_methods.constFind(candidate + u'.' + message.member());
        if (found == m_methods.constEnd()) {
            reply = message.createErrorReply(QDBusError::UnknownMethod,
                                             QStringLiteral("No such method: ") + message.member());
        } else if (message.signature() != found->signature) {
            reply = invalidArgs(message, QStringLiteral("%1 takes (%2)")
                                             .arg(message.member(), found->signature));
        } else {
            found->call(message.arguments());
            reply = message.createReply();
        }
    }
    // A call marked as needing no reply has still been run; only the reply is dropped. Returning
    // true tells Qt the message is handled, so Qt does not answer it as well.
    if (!message.isReplyRequired())
        return true;
    connection.send(reply);
    return true;
}

} // namespace vesk
