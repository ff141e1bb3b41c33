#pragma once
// One of each state record, as the composition root owns them, for tests
// that build several parts at once.

#include "core/state.h"

namespace vesk::test
{

struct States {
    BrowseState browse;
    AppearanceState appearance;
    PictureDirState pictureDirs;
    RefreshState refresh;
    DetailState detail;
    PlaybackState playback;
    StatisticsState statistics;
    WindowState window;
};

} // namespace vesk::test
