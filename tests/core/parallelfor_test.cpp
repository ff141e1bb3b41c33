/*
 * Checks parallelFor over a table of counts and round sizes. Every index below the returned count
 * runs exactly once and no other index runs. The watch callback is only called on the caller's
 * thread, and a false answer from it ends the run at a round boundary.
 */
#include "core/parallelfor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace vesk;

TEST(ParallelFor, EachIndexOnceWatchedFromTheCallerAndAStopEndsAtARound)
{
    struct Case {
        std::size_t count, round, stopAtAsk; // 0: never stop
        std::size_t ran;                      // indices run, a prefix
    };
    const Case cases[] = {
        {0, 4, 0, 0},   {1, 4, 0, 1},     {10, 4, 0, 10}, {1000, 16, 0, 1000},
        {10, 4, 1, 4},  {10, 4, 2, 8},    {8, 4, 2, 8},   {1000, 1, 1, 1},
    };
    for (const Case &c : cases) {
        std::vector<std::atomic<int>> runs(c.count);
        const std::thread::id caller = std::this_thread::get_id();
        std::size_t asks = 0;
        bool watchedElsewhere = false;
        const std::size_t ran = parallelFor(
            c.count, c.round, [&](std::size_t i) { runs[i].fetch_add(1); },
            [&](std::size_t) {
                watchedElsewhere = watchedElsewhere || std::this_thread::get_id() != caller;
                // With count 10, round 4 and stopAtAsk 2, the second ask returns false, so two
                // rounds of 4 ran and ran is 8.
                return !(c.stopAtAsk && ++asks >= c.stopAtAsk);
            });
        EXPECT_EQ(ran, c.ran) << c.count << "/" << c.round;
        EXPECT_FALSE(watchedElsewhere);
        for (std::size_t i = 0; i < c.count; ++i)
            EXPECT_EQ(runs[i].load(), i < c.ran ? 1 : 0) << i;
    }
}
