#include "player/timetext.h"

#include <gtest/gtest.h>

using vesk::timeText;

TEST(TimeText, FillsTheLastOfEachLetterWithTwoDigits)
{
    struct Case {
        int64_t seconds;
        const char *pattern;
        const char *expected;
    };
    const Case cases[] = {
        {0, "h:m:s", "00:00:00"},
        {3725, "h:m:s", "01:02:05"},                // the remaining time at 0 of 3725 s
        {86400 + 3600 + 61, "h:m:s", "01:01:01"},   // hours are taken within the day
        {86400 + 3600 + 61, "", "01天01小时01分01秒"}, // the empty pattern's long form
        {3725, "m:s", "02:05"},                     // minutes of the hour
        {5, "s s", "s 05"},                         // only the last occurrence
        {100 * 86400, "d", "100"},
        {-4, "h:m:s", "00:00:00"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(timeText(c.seconds, c.pattern), c.expected) << c.seconds << " " << c.pattern;
}
