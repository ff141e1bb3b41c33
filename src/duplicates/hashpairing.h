#pragma once
// All pairs of picture hashes within a distance, among many, without
// comparing every pair: durations are cut into buckets as wide as the
// allowed difference (a match lies in the same or the next bucket), and the
// 64 bits into distance + 1 blocks. Two hashes at most `distance` bits apart
// agree in at least one block (pigeonhole), so only hashes that share a
// block's value in a near bucket are compared at all.

#include <cstdint>
#include <utility>
#include <vector>

namespace vesk
{

struct HashEntry {
    double duration = 0;
    std::uint64_t hash = 0;
};

// Named distances of the view and veskctl.
inline constexpr int kDistanceExact = 0;
inline constexpr int kDistanceClose = 6;
inline constexpr int kDistanceLoose = 10;
inline constexpr double kDefaultDurationDifference = 2.0;

// Index pairs (i < j) whose durations differ by at most maxDurationDifference
// seconds and whose hashes by at most distance bits (0 to 63), each once.
std::vector<std::pair<int, int>> pairsWithin(const std::vector<HashEntry> &entries, int distance,
                                             double maxDurationDifference);

} // namespace vesk
