// Code normalisation, the quick hash and the pairing of picture hashes:
// the parts of duplicate finding that need no video.

#include "duplicates/codekey.h"
#include "duplicates/duplicatefinder.h"
#include "duplicates/filehash.h"
#include "duplicates/hashpairing.h"
#include "duplicates/picturehash.h"
#include "support/testhome.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace vesk
{
namespace
{

// The base is the code uppercased with blanks and separators removed; the part comes from a cd,
// part, pt or letter suffix, and "-B" counts as 2. Non-Latin letters are kept. An empty code or
// "--" gives an empty base and part 0.
TEST(CodeKey, NormalisesCaseBlanksSeparatorsAndParts)
{
    struct Case {
        const char *code;
        const char *base;
        int part;
    };
    const Case cases[] = {
        {"ABC-123", "ABC123", 0},
        {"abc123", "ABC123", 0},
        {"ABC_123-cd1", "ABC123", 1},
        {" abc 123 ", "ABC123", 0},
        {"ABC-123-CD2", "ABC123", 2},
        {"abc-123_part3", "ABC123", 3},
        {"ABC-123 pt2", "ABC123", 2},
        {"ABC-123-B", "ABC123", 2},
        {"ABCD-123", "ABCD123", 0},
        {"ABCD123", "ABCD123", 0},
        {"SCD-1", "SCD1", 0},
        {"--", "", 0},
        {"", "", 0},
        {"東京-01", "東京01", 0},
        {"FC2-PPV-123456", "FC2PPV123456", 0},
    };
    for (const Case &c : cases) {
        const CodeKey key = normaliseCode(c.code);
        EXPECT_EQ(key.base, c.base) << c.code;
        EXPECT_EQ(key.part, c.part) << c.code;
    }
    // Titles are parts of one only when they share a base and have two different non-zero parts. A
    // whole copy (part 0) or the same part twice does not qualify.
    EXPECT_TRUE(arePartsOfOneTitle(normaliseCode("ABC-123-cd1"), normaliseCode("abc123_cd2")));
    EXPECT_FALSE(arePartsOfOneTitle(normaliseCode("ABC-123-cd1"), normaliseCode("ABC-123")));
    EXPECT_FALSE(arePartsOfOneTitle(normaliseCode("ABC-123-cd1"), normaliseCode("ABC_123 CD1")));
}

// Codes written four ways make one group; two parts of one title in two
// folders make none with each other, but both join a whole copy.
TEST(CodeKey, GroupsTitlesAcrossLibraries)
{
    // groupByCode reads codeKey, so it is filled from the code here.
    auto title = [](const char *library, const char *key, const char *code) {
        DuplicateTitle t;
        t.library = library;
        t.key = key;
        t.code = code;
        t.codeKey = normaliseCode(code);
        return t;
    };
    std::vector<DuplicateTitle> titles{
        title("a", "/m/1/", "ABC-123"),
        title("b", "/n/2/", "abc123"),
        title("a", "/m/3/", "ABC_123-cd1"),
        title("b", "/n/4/", " Abc 123 "),
        title("a", "/m/5/", "XYZ-9-cd1"),
        title("a", "/m/6/", "XYZ-9-cd2"),
        title("a", "/m/7/", ""),
        title("b", "/n/8/", ""),
    };
    // A single group: the four ABC123 codes. The XYZ-9 parts and the empty codes form none. The
    // expected order lists library a's titles before b's.
    const auto groups = groupByCode(titles);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].key, "ABC123");
    EXPECT_EQ(groups[0].titles, (std::vector<int>{0, 2, 1, 3}));

    // A pair kept apart is not joined again.
    ApartPairs apart{orderedPair(titles[4].ref(), titles[5].ref())};
    titles[5].code = "XYZ-9";
    titles[5].codeKey = normaliseCode("XYZ-9");
    EXPECT_EQ(groupByCode(titles).size(), 2u);
    EXPECT_EQ(groupByCode(titles, apart).size(), 1u);
}

TEST(FileHash, QuickHashReadsStartMiddleAndEnd)
{
    test::TestHome home;
    const auto dir = home.scratch("files");
    // 1 MiB of 'x'. "middle" changes the byte at size/2, which the quick hash reads. "outside"
    // changes size/4, which it skips.
    const std::size_t size = 1024 * 1024;
    std::string bytes(size, 'x');
    test::writeFile(dir / "a", bytes);
    test::writeFile(dir / "b", bytes);
    std::string middle = bytes;
    middle[size / 2] = 'y';
    test::writeFile(dir / "middle", middle);
    std::string outside = bytes;
    outside[size / 4] = 'y'; // between the pieces: only the full hash sees it
    test::writeFile(dir / "outside", outside);

    auto quick = [&](const char *name) { return quickFileHash((dir / name).string(), size); };
    auto full = [&](const char *name) { return fullFileHash((dir / name).string()); };
    ASSERT_TRUE(quick("a"));
    EXPECT_EQ(quick("a"), quick("b"));
    EXPECT_NE(quick("a"), quick("middle"));
    EXPECT_EQ(quick("a"), quick("outside"));
    EXPECT_NE(full("a"), full("outside"));
    EXPECT_EQ(full("a"), full("b"));
    // A missing file gives an empty result instead of a hash.
    EXPECT_FALSE(quick("missing"));

    // Small files are hashed whole; the size is part of the key.
    test::writeFile(dir / "s1", "short");
    test::writeFile(dir / "s2", "shorT");
    EXPECT_NE(quickFileHash((dir / "s1").string(), 5), quickFileHash((dir / "s2").string(), 5));
}

// Equal sizes and quick hashes join titles; the files of one title (its
// parts, however alike) never do.
TEST(FileHash, GroupsCopiesButNotPartsOfOneTitle)
{
    test::TestHome home;
    const auto dir = home.scratch("lib");
    // The p files get one extra byte, so their size differs from a and b. They are still identical
    // to each other, but belong to the same title.
    const std::string bytes(300000, 'q');
    for (const char *f : {"a/one.mp4", "b/two.mp4", "p/p-cd1.mp4", "p/p-cd2.mp4"})
        test::writeFile(dir / f, f[0] == 'p' ? bytes + "p" : bytes);
    std::vector<DuplicateTitle> titles(3);
    const char *folders[] = {"a/", "b/", "p/"};
    for (int i = 0; i < 3; ++i) {
        titles[std::size_t(i)].library = "l";
        titles[std::size_t(i)].key = (dir / folders[i]).string();
    }
    auto add = [&](int t, const char *name) {
        VideoFile f;
        ASSERT_TRUE(statVideoFile((dir / name).string(), f));
        titles[std::size_t(t)].files.push_back(f);
    };
    add(0, "a/one.mp4");
    add(1, "b/two.mp4");
    add(2, "p/p-cd1.mp4");
    add(2, "p/p-cd2.mp4");
    const auto groups = groupByFile(titles);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].titles, (std::vector<int>{0, 1}));
    EXPECT_EQ(groups[0].kind, DuplicateKind::File);
}

// The named distances and the duration window, at their edges.
TEST(HashPairing, DistanceAndDurationBuckets)
{
    // flip(n) toggles n distinct bits, since positions b*7 mod 64 differ for b below 64 (7 and 64
    // are coprime), so n is the exact distance from base. Limits are inclusive: 0, 6 and 10 bits,
    // and a gap of 2.0. Close hashes with a 5-second gap still fail.
    const std::uint64_t base = 0x0123456789abcdefULL;
    auto flip = [&](int bits) {
        std::uint64_t h = base;
        for (int b = 0; b < bits; ++b)
            h ^= std::uint64_t(1) << (b * 7 % 64);
        return h;
    };
    struct Case {
        int distance;
        int flipped;
        double durationGap;
        bool match;
    };
    const Case cases[] = {
        {kDistanceExact, 0, 0, true},    {kDistanceExact, 1, 0, false},
        {kDistanceClose, 6, 0, true},    {kDistanceClose, 7, 0, false},
        {kDistanceLoose, 10, 1.9, true}, {kDistanceLoose, 11, 0, false},
        {kDistanceLoose, 0, 2.0, true},  {kDistanceLoose, 0, 2.1, false},
        {kDistanceClose, 3, 5, false},
    };
    for (const Case &c : cases) {
        // Near a bucket's edge as well as inside one.
        for (double start : {100.0, 101.99, 3599.5}) {
            const std::vector<HashEntry> entries{{start, base},
                                                 {start + c.durationGap, flip(c.flipped)}};
            const auto pairs = pairsWithin(entries, c.distance, 2.0);
            EXPECT_EQ(pairs.size(), c.match ? 1u : 0u)
                << "distance " << c.distance << " flipped " << c.flipped << " gap " << c.durationGap
                << " at " << start;
        }
    }
}

// The index finds exactly what comparing every pair finds, each pair once.
TEST(HashPairing, AgreesWithEveryPairCompared)
{
    // Seed 7 makes the data repeatable. Every third entry is new; the others copy an earlier one
    // with up to 11 bit flips (some may repeat) and a shift of -2.0 to +1.9 seconds.
    std::mt19937_64 random(7);
    std::vector<HashEntry> entries;
    for (int i = 0; i < 600; ++i) {
        if (i % 3 == 0 || entries.empty()) {
            entries.push_back({double(random() % 400), random()});
        } else {
            HashEntry near = entries[random() % entries.size()];
            for (int b = int(random() % 12); b > 0; --b)
                near.hash ^= std::uint64_t(1) << (random() % 64);
            near.duration += double(random() % 40) / 10.0 - 2.0;
            entries.push_back(near);
        }
    }
    for (int distance : {kDistanceExact, kDistanceClose, kDistanceLoose}) {
        // The reference compares every pair i<j with the same inclusive limits. The indexed result
        // has to report pairs as (lower, higher) to match.
        std::set<std::pair<int, int>> brute;
        for (int i = 0; i < int(entries.size()); ++i)
            for (int j = i + 1; j < int(entries.size()); ++j)
                if (std::abs(entries[std::size_t(i)].duration - entries[std::size_t(j)].duration) <=
                        2.0 &&
                    hashDistance(entries[std::size_t(i)].hash, entries[std::size_t(j)].hash) <=
                        distance)
                    brute.insert({i, j});
        const auto found = pairsWithin(entries, distance, 2.0);
        const std::set<std::pair<int, int>> indexed(found.begin(), found.end());
        EXPECT_EQ(indexed, brute);
        // The set hides repeats, so the raw count catches a pair reported twice.
        EXPECT_EQ(found.size(), brute.size()) << "a pair counted twice";
        // A non-empty reference keeps the agreement from being trivially met.
        EXPECT_FALSE(brute.empty());
    }
}

// Frames that differ only in level give one hash; frames
// that trade places do not.
TEST(PictureHash, ComparesEachFrameWithTheVideosMedian)
{
    // Pixel values stay within 40..209, so adding 10 cannot wrap a byte.
    constexpr int n = kPictureFrameSide * kPictureFrameSide;
    std::string frames;
    for (int i = 0; i < kPictureFrames; ++i)
        for (int p = 0; p < n; ++p)
            frames += char(
                40 + (i * 37 + (p % kPictureFrameSide) * (i % 5) + (p / 40) * (i % 3) * 9) % 170);
    std::string brighter = frames;
    for (char &c : brighter)
        c = char((unsigned char)c + 10);
    const auto a = pictureHashOfFrames(frames);
    const auto b = pictureHashOfFrames(brighter);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b);
    // Moves the first 8 frames to the end, keeping each frame's pixels but changing frame order.
    std::string swapped = frames.substr(n * 8) + frames.substr(0, n * 8);
    EXPECT_GT(hashDistance(*a, *pictureHashOfFrames(swapped)), kDistanceLoose);
    // One byte short of whole frames gives no hash.
    EXPECT_FALSE(pictureHashOfFrames(frames.substr(1)));
    // Frames spread over the whole length, none at its very start.
    EXPECT_GT(pictureFrameTime(3600, 0), 60);
    EXPECT_LT(pictureFrameTime(3600, kPictureFrames - 1), 3600 - 60);
}

} // namespace
} // namespace vesk
