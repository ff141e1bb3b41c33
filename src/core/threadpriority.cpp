#include "core/threadpriority.h"

#include <sys/resource.h>
#include <unistd.h>

namespace vesk
{

void lowerThreadPriority()
{
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
}

} // namespace vesk
