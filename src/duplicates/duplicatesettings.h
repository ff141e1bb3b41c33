#pragma once
// The person's choices for picture matching, kept in the settings file.

#include <optional>
#include <string>

namespace vesk
{

class SettingsFile;

inline constexpr const char *kDuplicateSection = "重复";
inline constexpr const char *kDurationDifferenceKey = "时长差";
inline constexpr const char *kDistanceKey = "画面差异";

// Seconds two videos' lengths may differ by (default 2, 0 to 60).
double savedDurationDifference(const SettingsFile &settings);
// Bits two picture hashes may differ by (default close, 0 to 63).
int savedDistance(const SettingsFile &settings);

// "exact", "close", "loose" or a number of bits 0 to 63; none otherwise.
std::optional<int> parseDistance(const std::string &text);

} // namespace vesk
