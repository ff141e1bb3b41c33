/*
 * Transport-bar arithmetic: positions to clamped whole percents and back, and the wheel's seek
 * step.
 */
#include "player/playerrules.h"

#include <algorithm>

namespace vesk
{

int progressPercent(double position, int duration)
{
    if (duration <= 0)
        return 0;
    // Truncates then clamps: 30.9 s of 60 gives 51; a position past the end reads 100.
    return std::clamp(static_cast<int>(position / duration * 100), 0, 100);
}

int percentAtX(int x, int width)
{
    if (width <= 0)
        return 0;
    return std::clamp(static_cast<int>(static_cast<double>(x) / width * 100), 0, 100);
}

double positionForPercent(int duration, int percent)
{
    return duration / 100.0 * percent;
}

double wheelSeekTarget(double position, int duration, int wheelDelta)
{
    // A duration of 0 makes the step 0, so the wheel leaves the position unchanged.
    const double step = duration / 100.0;
    return wheelDelta > 0 ? position - step : position + step;
}

} // namespace vesk
