/*
 * Checks that combo index 0 to 11 maps to F1 through F12 in three forms (display name, virtual key
 * code and X11 keysym), each rising by one per index, and that an index outside that range gives
 * an empty name, -1 and 0.
 */
#include "platform/globalhotkey.h"

#include <gtest/gtest.h>

using vesk::GlobalHotkey;

TEST(GlobalHotkey, ComboIndexMapsToFunctionKeys)
{
    struct Case {
        int index;
        const char *name;
        int virtualKey;
        quint32 keysym;
    };
    const Case cases[] = {
        {0, "F1", 112, 0xFFBE}, {4, "F5", 116, 0xFFC2}, {11, "F12", 123, 0xFFC9},
        {-1, "", -1, 0},        {12, "", -1, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(GlobalHotkey::keyName(c.index), QString::fromLatin1(c.name)) << c.index;
        EXPECT_EQ(GlobalHotkey::virtualKeyCode(c.index), c.virtualKey) << c.index;
        EXPECT_EQ(GlobalHotkey::x11Keysym(c.index), c.keysym) << c.index;
    }
}
