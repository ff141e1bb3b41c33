#pragma once
// Runs independent pieces of work on a few threads while the calling thread
// keeps watch between rounds: it reports progress and passes on a stop, so
// hosts that expect to be called from one thread (a progress line, a stop
// flag) never see the workers, and a stop falls at a known place.

#include <cstddef>
#include <functional>

namespace vesk
{

// Calls work(i) for every i in [0, count) on a few threads, two a core (the
// work reads and writes files now and then; they start with the calling
// thread's priority), in rounds of `round` indices: a round ends
// when all its work has, then the calling thread calls watch(done) and, when
// it returns false, starts no further round. watch is called once more at
// the very end. Returns how many indices ran (a prefix: 0 up to the returned
// count). work must not throw.
std::size_t parallelFor(std::size_t count, std::size_t round,
                        const std::function<void(std::size_t)> &work,
                        const std::function<bool(std::size_t)> &watch = {});

} // namespace vesk
