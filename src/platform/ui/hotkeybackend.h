#pragma once
// The global hotkey backend for this desktop: the X11 key grab
// (hotkey_x11.cpp), else the desktop portal's global shortcuts on the session
// bus (platform/portalhotkey.h); where neither exists every registration fails.

#include "platform/globalhotkey.h"

#include <memory>

namespace vesk
{

// Needs a QGuiApplication. The object stays usable when the key service is
// missing: registerKey() then returns false.
std::unique_ptr<GlobalHotkey> createGlobalHotkey();

} // namespace vesk
