/*
 * Counts how often each value of one library column occurs and returns the values most frequent
 * first. computeStatistics reads the column in rowid order, turns folder keys into their parent
 * folder and splits other columns on "/". StatCounter cuts each value to a byte budget, drops
 * skipped values, and counts in an open-addressing table over one shared text buffer; take sorts
 * stably by count and resets it.
 */
#include "tools/statistics.h"

#include "core/datafolder.h"
#include "scan/refreshengine.h"
#include "storage/catalogueschema.h"

#include <algorithm>

namespace vesk {

std::optional<StatisticsType> statisticsTypeOf(int code)
{
    switch (code) {
    case 0: return StatisticsType::Folder;
    case 9: return StatisticsType::Series;
    case 10: return StatisticsType::Genre;
    case 11: return StatisticsType::Actor;
    default: return std::nullopt;
    }
}

// Returns the longest prefix whose width fits maxBytes, counting ASCII as one and any other
// character as two; a character that does not fit is dropped whole. With "ab" followed by a
// three-byte UTF-8 character and maxBytes 3, the result is "ab", because adding the character
// would make the width 4.
std::string_view cutToGbkBytes(std::string_view text, int maxBytes)
{
    int used = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        const int width = c < 0x80 ? 1 : 2;
        // A character is its lead byte and the continuation bytes after it;
        // stray bytes of a name that is not UTF-8 count as one character each.
        std::size_t next = i + 1;
        // Only a lead byte of 0xC0 or more takes continuation bytes with it, so a lone
        // continuation byte moves on by one.
        if (c >= 0xC0)
            while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80)
                ++next;
        if (used + width > maxBytes)
            break;
        used += width;
        i = next;
    }
    return text.substr(0, i);
}

bool isSkippedStatValue(std::string_view value)
{
    if (value.empty())
        return true;
    for (const std::string &word : ignoredPathWords())
        if (value == word)
            return true;
    if (value.size() == 1 && value[0] >= '1' && value[0] <= '9')
        return true;
    // "2023" is skipped (lead 20), while "2101" is not (lead 21).
    if (value.size() >= 2 && value[0] >= '0' && value[0] <= '9' && value[1] >= '0' &&
        value[1] <= '9') {
        const int lead = (value[0] - '0') * 10 + (value[1] - '0');
        if (lead >= 10 && lead <= 20)
            return true;
    }
    for (std::string_view prefix : {"38", "BV", "aid", "cid"})
        if (value.substr(0, prefix.size()) == prefix)
            return true;
    return false;
}

// "a/b/c/" gives "a/b"; a key with no slash gives an empty string, which add then skips.
std::string parentFolderValue(std::string_view key)
{
    if (!key.empty() && key.back() == '/')
        key.remove_suffix(1);
    const std::size_t slash = key.rfind('/');
    if (slash == std::string_view::npos)
        return std::string();
    return std::string(key.substr(0, slash));
}

namespace {

uint32_t hashOf(std::string_view text)
{
    // FNV-1a: short names, no need for more.
    uint32_t h = 2166136261u;
    for (unsigned char c : text)
        h = (h ^ c) * 16777619u;
    return h;
}

} // namespace

void StatCounter::add(std::string_view raw)
{
    const std::string_view value = cutToGbkBytes(raw, kStatValueBytes);
    if (isSkippedStatValue(value))
        return;
    // Entry i's text is m_text from m_offsets[i] to m_offsets[i+1], so the offsets start with one
    // 0; slot.entry is index + 1, and 0 marks an empty slot.
    if (m_offsets.empty())
        m_offsets.push_back(0);
    // Grows before probing, so the table stays at most half full and the probe loop always reaches
    // an empty slot.
    if ((m_counts.size() + 1) * 2 > m_slots.size())
        grow();
    const uint32_t hash = hashOf(value);
    const std::size_t mask = m_slots.size() - 1;
    // Linear probing. Slots with another hash are passed over without reading text, and equal
    // hashes still compare text because different values can share a hash.
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        Slot &slot = m_slots[at];
        if (slot.entry == 0) {
            slot = {hash, static_cast<uint32_t>(m_counts.size() + 1)};
            m_text.append(value);
            m_offsets.push_back(static_cast<uint32_t>(m_text.size()));
            m_counts.push_back(1);
            return;
        }
        if (slot.hash != hash)
            continue;
        const std::size_t i = slot.entry - 1;
        if (std::string_view(m_text).substr(m_offsets[i], m_offsets[i + 1] - m_offsets[i]) == value) {
            ++m_counts[i];
            return;
        }
    }
}

void StatCounter::grow()
{
    std::vector<Slot> old = std::move(m_slots);
    // The slot count starts at 64 and doubles, so it stays a power of two for the mask; stored
    // hashes let slots move without rereading text.
    m_slots.assign(std::max<std::size_t>(64, old.size() * 2), Slot{});
    const std::size_t mask = m_slots.size() - 1;
    for (const Slot &slot : old) {
        if (slot.entry == 0)
            continue;
        std::size_t at = slot.hash & mask;
        while (m_slots[at].entry != 0)
            at = (at + 1) & mask;
        m_slots[at] = slot;
    }
}

void StatCounter::addList(std::string_view text)
{
    // Pieces between separators; a closing "/" adds no empty piece, and empty
    // pieces are skipped anyway.
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string_view::npos)
            end = text.size();
        add(text.substr(start, end - start));
        start = end + 1;
    }
}

std::vector<StatEntry> StatCounter::take()
{
    // Order the positions, not the entries: no text moves while sorting.
    std::vector<uint32_t> order(m_counts.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<uint32_t>(i);
    // Stable sort: equal counts keep first-appearance order. The reset afterwards makes a second
    // take return nothing.
    std::stable_sort(order.begin(), order.end(),
                     [this](uint32_t a, uint32_t b) { return m_counts[a] > m_counts[b]; });
    std::vector<StatEntry> entries;
    entries.reserve(order.size());
    for (uint32_t i : order)
        entries.push_back({m_text.substr(m_offsets[i], m_offsets[i + 1] - m_offsets[i]), m_counts[i]});
    *this = StatCounter();
    return entries;
}

std::vector<StatEntry> computeStatistics(CatalogueDb &db, const std::string &library,
                                         StatisticsType type, Shell &shell)
{
    const int64_t start = tickCount();
    shell.setTitle("开始统计信息，请稍等...");

    const char *column = "only_code";
    switch (type) {
    case StatisticsType::Folder: column = "only_code"; break;
    case StatisticsType::Series: column = "movie_系列"; break;
    case StatisticsType::Genre: column = "movie_类别"; break;
    case StatisticsType::Actor: column = "movie_演员"; break;
    }

    StatCounter counter;
    // Only a library name passing isSafeIdentifier goes into the SQL text; otherwise no rows are
    // read and the result is empty.
    if (isSafeIdentifier(library)) {
        // Equal counts keep the order of first appearance in the table's own
        // row order, so the rows are read by rowid and never through an index.
        Statement rows =
            db.prepare(std::string("select ") + column + " from " + libraryTable(library) +
                       " order by rowid");
        while (rows.isValid() && rows.step()) {
            const std::string_view text = rows.columnView(0);
            if (type == StatisticsType::Folder)
                counter.add(parentFolderValue(text));
            else
                counter.addList(text);
        }
    }
    std::vector<StatEntry> entries = counter.take();
    shell.setTitle("信息统计完成，共" + std::to_string(entries.size()) + "条数据，" +
                   elapsedText(tickCount() - start));
    return entries;
}

} // namespace vesk
