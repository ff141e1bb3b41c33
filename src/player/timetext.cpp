#include "player/timetext.h"

#include <cstdio>

namespace vesk
{

namespace
{

std::string twoDigits(int64_t value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02lld", static_cast<long long>(value));
    return buffer;
}

void replaceLast(std::string &text, char letter, int64_t value)
{
    const std::size_t at = text.rfind(letter);
    if (at != std::string::npos)
        text.replace(at, 1, twoDigits(value));
}

} // namespace

std::string timeText(int64_t seconds, const std::string &pattern)
{
    if (seconds < 0)
        seconds = 0;
    std::string text = pattern.empty() ? std::string("d天h小时m分s秒") : pattern;
    // Digits never contain a pattern letter, so each replacement leaves the
    // others' positions to be found afresh.
    replaceLast(text, 'd', seconds / 86400);
    replaceLast(text, 'h', seconds % 86400 / 3600);
    replaceLast(text, 'm', seconds % 3600 / 60);
    replaceLast(text, 's', seconds % 60);
    return text;
}

} // namespace vesk
