#pragma once
// A system-wide function key (F1..F12, no modifiers) that toggles the main
// window. The interface is here; the backend that grabs the key lives in
// platform/ui (see hotkeybackend.h).

#include <QObject>
#include <QString>

namespace vesk
{

class GlobalHotkey : public QObject
{
    Q_OBJECT
public:
    // The hotkey combo box holds "F1".."F12"; its index picks the key.
    static constexpr int kKeyCount = 12;

    static bool isValidIndex(int index) { return index >= 0 && index < kKeyCount; }
    // "F1".."F12"; empty for an index out of range.
    static QString keyName(int index);
    // The Windows virtual-key code the combo index stands for (F1 = 112).
    // Kept because the settings and logs speak in these numbers; -1 when out
    // of range.
    static int virtualKeyCode(int index);
    // The X keysym of the key (XK_F1 = 0xFFBE .. XK_F12 = 0xFFC9); 0 when out
    // of range.
    static quint32 x11Keysym(int index);

    using QObject::QObject;
    ~GlobalHotkey() override = default;

    // Drops the current key, then takes the key of this combo index. False
    // when it cannot be had (no X display, key held by another program,
    // index out of range); no key is registered then.
    virtual bool registerKey(int index) = 0;
    // Releases the key; harmless when none is registered.
    virtual void unregisterKey() = 0;
    // The registered combo index, or -1.
    virtual int registeredIndex() const = 0;
    // False when this desktop lets no program grab a key at all (no X11
    // display and no desktop portal offering global shortcuts); every
    // registration fails then.
    virtual bool isAvailable() const = 0;
    // True while the desktop has yet to answer a registration (the portal
    // may ask the person first); registrationChanged() follows the answer.
    virtual bool isPending() const { return false; }
    // The key the desktop granted, in its own words ("F5", "Ctrl+Alt+V"),
    // where the desktop may grant another key than the one asked for;
    // empty otherwise.
    virtual QString grantedTrigger() const { return {}; }

signals:
    // The key went down (once per press; auto-repeat is swallowed).
    void activated();
    // A registration was answered later than registerKey() returned, or the
    // desktop changed the granted key by itself.
    void registrationChanged();
};

} // namespace vesk
