#pragma once
// The elapsed and remaining times under the progress slider.

#include <cstdint>
#include <string>

namespace vesk
{

// Replaces the last "d", "h", "m" and "s" of pattern with the days, the hours
// of the day, the minutes of the hour and the seconds of the minute of
// `seconds`, each at least two digits. An empty pattern means "d天h小时m分s秒".
// Negative seconds count as 0.
std::string timeText(int64_t seconds, const std::string &pattern = "h:m:s");

} // namespace vesk
