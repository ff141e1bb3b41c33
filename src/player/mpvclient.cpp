/*
 * Resolves the mpv client functions at run time with dlopen and dlsym instead of linking libmpv.
 * load() derives the soname from the client API's major version and prefers a copy already in the
 * process. It fills one static MpvClient and hands it out only when every symbol was found.
 * mpvClient() runs load() once through a function-local static, whose initialisation C++ makes
 * thread-safe.
 */
#include "player/mpvclient.h"

#include <dlfcn.h>

#include <string>

namespace vesk
{

namespace
{

template <typename F> bool find(void *library, const char *name, F &slot)
{
    // The && chain in load() stops at the first missing symbol and leaves the later slots unset,
    // so a partly filled table is never returned.
    slot = reinterpret_cast<F>(dlsym(library, name));
    return slot != nullptr;
}

// The soname follows the client API's major version (libmpv.so.2 for 2.x).
MpvClient *load()
{
    const std::string name =
        "libmpv.so." + std::to_string(static_cast<unsigned>(MPV_CLIENT_API_VERSION) >> 16);
    // RTLD_NOLOAD only returns a handle when the library is already in the process, for instance
    // linked by the window. Otherwise it is loaded with RTLD_LOCAL, which keeps its symbols out of
    // the global namespace.
    void *library = dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!library)
        library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return nullptr;
    static MpvClient client;
    const bool all = find(library, "mpv_create", client.create) &&
                     find(library, "mpv_initialize", client.initialize) &&
                     find(library, "mpv_terminate_destroy", client.terminate_destroy) &&
                     find(library, "mpv_set_option_string", client.set_option_string) &&
                     find(library, "mpv_set_property", client.set_property) &&
                     find(library, "mpv_set_property_string", client.set_property_string) &&
                     find(library, "mpv_get_property", client.get_property) &&
                     find(library, "mpv_observe_property", client.observe_property) &&
                     find(library, "mpv_command", client.command) &&
                     find(library, "mpv_wait_event", client.wait_event) &&
                     find(library, "mpv_set_wakeup_callback", client.set_wakeup_callback) &&
                     find(library, "mpv_error_string", client.error_string);
    // The library stays loaded for the process's life: handles made from it
    // may outlive any one player.
    return all ? &client : nullptr;
}

} // namespace

const MpvClient *mpvClient()
{
    static MpvClient *const client = load();
    return client;
}

} // namespace vesk
