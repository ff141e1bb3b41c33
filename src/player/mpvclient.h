#pragma once
// The mpv client functions the player calls, looked up in libmpv when the
// first player is made. The engine does not link libmpv: veskctl and the
// other headless users never load it (with its hundreds of libraries, it
// was most of veskctl's start-up), and the window, which links it for its
// render API, finds it already loaded.

#include <mpv/client.h>

namespace vesk
{

struct MpvClient {
    decltype(&::mpv_create) create;
    decltype(&::mpv_initialize) initialize;
    decltype(&::mpv_terminate_destroy) terminate_destroy;
    decltype(&::mpv_set_option_string) set_option_string;
    decltype(&::mpv_set_property) set_property;
    decltype(&::mpv_set_property_string) set_property_string;
    decltype(&::mpv_get_property) get_property;
    decltype(&::mpv_observe_property) observe_property;
    decltype(&::mpv_command) command;
    decltype(&::mpv_wait_event) wait_event;
    decltype(&::mpv_set_wakeup_callback) set_wakeup_callback;
    decltype(&::mpv_error_string) error_string;
};

// The loaded functions, or nullptr when libmpv cannot be loaded (then no
// player can be made). Loaded once, from any thread.
const MpvClient *mpvClient();

// For calls on a handle that exists, which proves the library loaded.
inline const MpvClient &mpv() { return *mpvClient(); }

} // namespace vesk
