#include "duplicates/hashpairing.h"

#include "duplicates/picturehash.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace vesk
{

namespace
{

struct Block {
    int shift = 0;
    int bits = 0;
    std::uint64_t valueOf(std::uint64_t hash) const
    {
        return bits == 64 ? hash : (hash >> shift) & ((std::uint64_t(1) << bits) - 1);
    }
};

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

std::uint64_t mix(std::uint64_t x)
{
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return x;
}

struct Key {
    std::uint64_t value;
    std::int64_t bucket;
    bool operator==(const Key &o) const { return value == o.value && bucket == o.bucket; }
};
struct KeyHash {
    std::size_t operator()(const Key &k) const
    {
        return std::size_t(mix(k.value ^ mix(std::uint64_t(k.bucket))));
    }
};

} // namespace

std::vector<std::pair<int, int>> pairsWithin(const std::vector<HashEntry> &entries, int distance,
                                             double maxDurationDifference)
{
    distance = std::clamp(distance, 0, 63);
    const double width = std::max(maxDurationDifference, 0.5);
    const std::vector<Block> blocks = blocksFor(distance);
    std::vector<std::int64_t> bucketOf(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        bucketOf[i] = std::int64_t(std::floor(entries[i].duration / width));

    std::vector<std::pair<int, int>> pairs;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        std::unordered_map<Key, std::vector<int>, KeyHash> index;
        index.reserve(entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i)
            index[{blocks[b].valueOf(entries[i].hash), bucketOf[i]}].push_back(int(i));
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const std::uint64_t value = blocks[b].valueOf(entries[i].hash);
            // This bucket and the next: each pair of neighbouring buckets once.
            for (std::int64_t bucket : {bucketOf[i], bucketOf[i] + 1}) {
                const auto found = index.find({value, bucket});
                if (found == index.end())
                    continue;
                for (int j : found->second) {
                    if (bucket == bucketOf[i] && j <= int(i))
                        continue;
                    const HashEntry &a = entries[i];
                    const HashEntry &c = entries[std::size_t(j)];
                    if (std::fabs(a.duration - c.duration) > maxDurationDifference ||
                        hashDistance(a.hash, c.hash) > distance)
                        continue;
                    // Counted in the first block the two agree in.
                    bool earlier = false;
                    for (std::size_t e = 0; e < b && !earlier; ++e)
                        earlier = blocks[e].valueOf(a.hash) == blocks[e].valueOf(c.hash);
                    if (!earlier)
                        pairs.emplace_back(std::min(int(i), j), std::max(int(i), j));
                }
            }
        }
    }
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

} // namespace vesk
