/*
 * Reads the two picture-matching choices back from the settings file, and falls back to the
 * defaults whenever the stored text is missing, malformed or out of range.
 */
#include "duplicates/duplicatesettings.h"

#include "duplicates/hashpairing.h"
#include "storage/settingsfile.h"

#include <charconv>

namespace vesk
{

double savedDurationDifference(const SettingsFile &settings)
{
    const std::string text = settings.read(kDuplicateSection, kDurationDifferenceKey, "");
    double value = kDefaultDurationDifference;
    // The whole text must parse, so "2.5" gives 2.5, while "2.5s" stops early at the "s" and so
    // yields the default.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < 0 ||
        value > 60)
        return kDefaultDurationDifference;
    return value;
}

int savedDistance(const SettingsFile &settings)
{
    return parseDistance(settings.read(kDuplicateSection, kDistanceKey, ""))
        .value_or(kDistanceClose);
}

// Named levels map to their constants; otherwise the text must be an integer and nothing more, so
// "7" gives 7, while "64", "-1" or "7 " give none.
std::optional<int> parseDistance(const std::string &text)
{
    if (text == "exact")
        return kDistanceExact;
    if (text == "close")
        return kDistanceClose;
    if (text == "loose")
        return kDistanceLoose;
    int value = -1;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < 0 ||
        value > 63)
        return std::nullopt;
    return value;
}

} // namespace vesk
