#pragma once
// How often each value of one catalogue column occurs in a library: the
// entries of the statistics page, most frequent first.

#include "core/shell.h"
#include "storage/cataloguedb.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// The numbers are the ones the navigation tree and the settings use.
enum class StatisticsType {
    Folder = 0,  // "目录": the folder that holds each title folder
    Series = 9,  // "系列": movie_系列
    Genre = 10,  // "类别": movie_类别
    Actor = 11,  // "演员": movie_演员
};
std::optional<StatisticsType> statisticsTypeOf(int code);

struct StatEntry {
    std::string value; // at most kStatValueBytes GBK bytes
    int count = 0;
};

inline constexpr int kStatValueBytes = 40;

// The start of text that holds at most maxBytes as GBK counts them (ASCII 1,
// any other character 2) without splitting a character.
std::string_view cutToGbkBytes(std::string_view text, int maxBytes);
// Values never counted: empty, an ignored path word, "1".."9", anything whose
// first two characters are "10".."20", and anything beginning with "38",
// "BV", "aid" or "cid".
bool isSkippedStatValue(std::string_view value);
// The title folder's parent folder without its closing "/" ("/A/X/" gives
// "/A"; a folder directly under the root gives "").
std::string parentFolderValue(std::string_view key);

// Counts values in the order they are given and hands back the entries by
// count, largest first; equal counts keep the order of first appearance.
class StatCounter {
public:
    // Cuts, filters and counts one raw value.
    void add(std::string_view raw);
    // Splits a list column at "/" and adds each piece.
    void addList(std::string_view text);
    [[nodiscard]] std::vector<StatEntry> take();

private:
    // An open-addressing table over values kept end to end in one buffer:
    // tens of thousands of distinct names stay in a few contiguous blocks,
    // where a node-per-name map spreads them over the heap and every look-up
    // pays for the scatter.
    struct Slot {
        uint32_t hash = 0;
        uint32_t entry = 0; // 1-based; 0 marks a free slot
    };
    void grow();

    std::string m_text;               // every distinct value, end to end
    std::vector<uint32_t> m_offsets;  // value i is m_text[m_offsets[i], m_offsets[i + 1])
    std::vector<int> m_counts;
    std::vector<Slot> m_slots;
};

// Reads the library's rows in table order and counts the type's column.
// Sets the start and completion title texts through the shell. A library
// without a table gives an empty list.
std::vector<StatEntry> computeStatistics(CatalogueDb &db, const std::string &library,
                                         StatisticsType type, Shell &shell);

} // namespace vesk
