#pragma once
// The program's reverse-DNS application id, set by the build: the name of
// its desktop entry, AppStream file and icon, of the autostart entry, and
// the desktop file name the window reports to the desktop.

namespace vesk
{

inline constexpr const char *kApplicationId = VESK_APP_ID;

} // namespace vesk
