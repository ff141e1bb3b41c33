/*
 * Maps a combo index 0..11 to F1..F12 as a name, a Windows virtual-key code and an X keysym.
 */
#include "platform/globalhotkey.h"

namespace vesk
{

QString GlobalHotkey::keyName(int index)
{
    return isValidIndex(index) ? QStringLiteral("F%1").arg(index + 1) : QString();
}

int GlobalHotkey::virtualKeyCode(int index)
{
    return isValidIndex(index) ? 112 + index : -1;
}

quint32 GlobalHotkey::x11Keysym(int index)
{
    return isValidIndex(index) ? 0xFFBEu + quint32(index) : 0u;
}

} // namespace vesk
