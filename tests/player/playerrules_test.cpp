#include "player/playerrules.h"

#include <gtest/gtest.h>

using namespace vesk;

TEST(PlayerRules, ProgressAndSeekArithmetic)
{
    EXPECT_EQ(progressPercent(0, 0), 0);    // still opening: no division by zero
    EXPECT_EQ(progressPercent(12.5, 0), 0);
    EXPECT_EQ(progressPercent(59.9, 120), 49); // truncated
    EXPECT_EQ(progressPercent(130, 120), 100);

    EXPECT_EQ(percentAtX(143, 286), 50);
    EXPECT_EQ(percentAtX(-5, 286), 0);
    EXPECT_EQ(percentAtX(10, 0), 0);
    EXPECT_DOUBLE_EQ(positionForPercent(3725, 50), 1862.5);

    // a 100-minute video moves by 60 seconds a notch
    EXPECT_DOUBLE_EQ(wheelSeekTarget(600, 6000, 120), 540);
    EXPECT_DOUBLE_EQ(wheelSeekTarget(600, 6000, -120), 660);
}
