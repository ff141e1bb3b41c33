/*
 * Lowers the calling thread to nice 10, at most once per thread, remembered in a thread-local
 * flag.
 */
#include "core/threadpriority.h"

#include <sys/resource.h>
#include <unistd.h>

namespace vesk
{

void lowerThreadPriority()
{
    thread_local bool lowered = false;
    if (lowered)
        return;
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
    lowered = true;
}

} // namespace vesk
