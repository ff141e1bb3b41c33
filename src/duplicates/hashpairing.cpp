/*
 * Finds near-equal picture hashes by cutting each 64-bit hash into distance + 1 blocks. For each
 * block, the entries are sorted so that candidates sit next to each other, and only neighbours
 * that share the block value and lie in the same or the next duration bucket are compared in full.
 */
#include "duplicates/hashpairing.h"

#include "duplicates/picturehash.h"

#include <algorithm>
#include <cmath>

namespace vesk
{

namespace
{

struct Block {
    int shift = 0;
    int bits = 0;
    std::uint64_t valueOf(std::uint64_t hash) const
    {
        // With distance 0 there is one block of all 64 bits, where shifting 1 by 64 would be
        // undefined, so the whole hash is returned.
        return bits == 64 ? hash : (hash >> shift) & ((std::uint64_t(1) << bits) - 1);
    }
};

// Spreads the 64 bits over distance + 1 blocks as evenly as possible: distance 6 gives 7 blocks
// and 64 % 7 = 1, so one block of 10 bits comes first and then six of 9, with shifts 0, 10, 19 and
// so on.
std::vector<Block> blocksFor(int distance)
{
    const int count = distance + 1;
    std::vector<Block> blocks;
    int shift = 0;
    for (int b = 0; b < count; ++b) {
        const int bits = 64 / count + (b < 64 % count ? 1 : 0);
        blocks.push_back({shift, bits});
        shift += bits;
    }
    return blocks;
}

struct Slot {
    std::uint64_t value;
    std::int64_t bucket;
    int index;
    bool operator<(const Slot &o) const
    {
        return value != o.value     ? value < o.value
               : bucket != o.bucket ? bucket < o.bucket
                                    : index < o.index;
    }
};

} // namespace

std::vector<std::pair<int, int>> pairsWithin(const std::vector<HashEntry> &entries, int distance,
                                             double maxDurationDifference)
{
    distance = std::clamp(distance, 0, 63);
    // Buckets are never narrower than half a second, so an allowed difference of zero still groups
    // by duration instead of dividing by zero.
    const double width = std::max(maxDurationDifference, 0.5);
    const std::vector<Block> blocks = blocksFor(distance);
    std::vector<std::int64_t> bucketOf(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        bucketOf[i] = std::int64_t(std::floor(entries[i].duration / width));

    std::vector<std::pair<int, int>> pairs;
    std::vector<Slot> slots(entries.size());
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        // Sorted by the block's value, then the bucket: the hashes to compare
        // with one lie right after it, up to the next bucket.
        for (std::size_t i = 0; i < entries.size(); ++i)
            slots[i] = {blocks[b].valueOf(entries[i].hash), bucketOf[i], int(i)};
        std::sort(slots.begin(), slots.end());
        for (std::size_t s = 0; s < slots.size(); ++s) {
            for (std::size_t t = s + 1; t < slots.size() && slots[t].value == slots[s].value &&
                                        slots[t].bucket <= slots[s].bucket + 1;
                 ++t) {
                const HashEntry &a = entries[std::size_t(slots[s].index)];
                const HashEntry &c = entries[std::size_t(slots[t].index)];
                if (std::fabs(a.duration - c.duration) > maxDurationDifference ||
                    hashDistance(a.hash, c.hash) > distance)
                    continue;
                // Counted in the first block the two agree in.
                bool earlier = false;
                for (std::size_t e = 0; e < b && !earlier; ++e)
                    earlier = blocks[e].valueOf(a.hash) == blocks[e].valueOf(c.hash);
                if (!earlier)
                    pairs.emplace_back(std::min(slots[s].index, slots[t].index),
                                       std::max(slots[s].index, slots[t].index));
            }
        }
    }
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

} // namespace vesk
