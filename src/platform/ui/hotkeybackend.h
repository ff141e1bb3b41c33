#pragma once
// The global hotkey backend for this desktop. Today that is the X11 key grab
// (hotkey_x11.cpp); without an X display every registration fails.

#include "platform/globalhotkey.h"

#include <memory>

namespace vesk
{

// Needs a QGuiApplication. The object stays usable when the key service is
// missing: registerKey() then returns false.
std::unique_ptr<GlobalHotkey> createGlobalHotkey();

} // namespace vesk
