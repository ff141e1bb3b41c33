// The statistics splitter: catalogue list texts split at "/", cut to 40 GBK
// bytes, filtered and counted; checked against a plain count of the same
// pieces. Also the shared splitText and gbkByteLength.
#include "fuzzsupport.h"

#include "core/text.h"
#include "tools/statistics.h"

#include <map>
#include <vector>

using namespace vesk;

namespace
{

// Rows are separated by "\n"; a row starting with "@" is a title key whose
// parent folder is counted, as the folder statistics do.
std::vector<std::string_view> rowsOf(std::string_view text)
{
    std::vector<std::string_view> rows;
    std::size_t from = 0;
    while (from <= text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string_view::npos)
            end = text.size();
        rows.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    return rows;
}

void checkSplit(std::string_view text, std::string_view separator)
{
    const std::vector<std::string> parts = splitText(text, separator);
    if (text.empty()) {
        FUZZ_CHECK(parts.empty());
        return;
    }
    if (separator.empty()) {
        FUZZ_CHECK(parts.size() == 1 && parts[0] == text);
        return;
    }
    std::string joined;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i)
            joined += separator;
        joined += parts[i];
    }
    // Joining gives the text back, less one closing separator.
    const bool closing = text.size() >= separator.size() &&
                         text.substr(text.size() - separator.size()) == separator;
    FUZZ_CHECK(joined == text || (closing && joined + std::string(separator) == text));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text = fuzz::bytesOf(data, size);

    StatCounter counter;
    std::map<std::string, int> expected;
    std::map<std::string, std::size_t> firstSeen;
    auto expect = [&](std::string_view raw) {
        const std::string_view value = cutToGbkBytes(raw, kStatValueBytes);
        FUZZ_CHECK(raw.substr(0, value.size()) == value);
        FUZZ_CHECK(gbkByteLength(value) <= kStatValueBytes);
        if (isSkippedStatValue(value))
            return;
        if (expected[std::string(value)]++ == 0)
            firstSeen.emplace(value, firstSeen.size());
    };
    for (std::string_view row : rowsOf(text)) {
        if (!row.empty() && row[0] == '@') {
            const std::string parent = parentFolderValue(row.substr(1));
            counter.add(parent);
            expect(parent);
            continue;
        }
        counter.addList(row);
        for (const std::string &piece : splitText(row, "/"))
            expect(piece);
    }

    const std::vector<StatEntry> entries = counter.take();
    FUZZ_CHECK(entries.size() == expected.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto it = expected.find(entries[i].value);
        FUZZ_CHECK(it != expected.end() && it->second == entries[i].count);
        if (i)
            FUZZ_CHECK(entries[i - 1].count >= entries[i].count);
    }
    // Equal counts keep the order of first appearance.
    for (std::size_t i = 1; i < entries.size(); ++i) {
        if (entries[i - 1].count != entries[i].count)
            continue;
        FUZZ_CHECK(firstSeen[entries[i - 1].value] < firstSeen[entries[i].value]);
    }
    FUZZ_CHECK(counter.take().empty());

    checkSplit(text, "/");
    if (size > 2)
        checkSplit(text.substr(2), text.substr(0, 2));
    FUZZ_CHECK(gbkByteLength(text) <= static_cast<int>(2 * size));
    return 0;
}
