/*
 * Runs work(i) over [0, count) on a pool of threads that claim indices one at a time from a shared
 * counter, all under one mutex. The calling thread opens the indices in rounds by raising `limit`.
 * After each round it calls watch without the lock, and then either opens the next round or ends.
 * Workers block on `more` until indices are open or `quit` is set. The last worker to finish a
 * round wakes the caller through `roundEnd`.
 */
#include "core/parallelfor.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace vesk
{

std::size_t parallelFor(std::size_t count, std::size_t round,
                        const std::function<void(std::size_t)> &work,
                        const std::function<bool(std::size_t)> &watch)
{
    round = std::max<std::size_t>(round, 1);
    // hardware_concurrency may report 0, so at least one core is assumed; with count 0 no thread
    // starts and the caller's first wait is already satisfied.
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t threads = std::min<std::size_t>({cores * 2, 16, count});
    std::mutex mutex;
    std::condition_variable more;     // workers wait for the next round
    std::condition_variable roundEnd; // the calling thread waits for a round
    std::size_t next = 0, limit = std::min(round, count), completed = 0;
    bool quit = false;

    auto worker = [&] {
        std::unique_lock lock(mutex);
        for (;;) {
            more.wait(lock, [&] { return quit || next < limit; });
            if (next >= limit)
                return;
            const std::size_t i = next++;
            lock.unlock();
            work(i);
            lock.lock();
            // Only the index that brings completed up to limit wakes the caller, so each round
            // ends with completed == limit and the result is always a prefix.
            if (++completed == limit)
                roundEnd.notify_one();
        }
    };
    std::vector<std::thread> pool;
    pool.reserve(threads);
    for (std::size_t t = 0; t < threads; ++t)
        pool.emplace_back(worker);
    {
        std::unique_lock lock(mutex);
        for (;;) {
            roundEnd.wait(lock, [&] { return completed == limit; });
            if (limit == count)
                break;
            // watch runs unlocked so that a slow progress report or stop check does not hold up
            // workers taking the lock; all indices of the round are done by now.
            lock.unlock();
            const bool go = !watch || watch(completed);
            lock.lock();
            if (!go)
                break;
            limit = std::min(count, limit + round);
            more.notify_all();
        }
        quit = true;
    }
    more.notify_all();
    for (std::thread &t : pool)
        t.join();
    if (watch)
        watch(completed);
    return completed;
}

} // namespace vesk
