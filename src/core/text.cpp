/*
 * Shared text helpers. There is a splitter on a literal separator and a byte counter for the
 * legacy code page. There is an escaper that keeps output on one line. There is a natural-order
 * comparison that reads runs of digits as numbers without converting them, so runs of any length
 * work.
 */
#include "core/text.h"

namespace vesk
{

std::vector<std::string> splitText(std::string_view text, std::string_view separator)
{
    std::vector<std::string> parts;
    // An empty text gives no pieces, and an empty separator gives the whole text as one piece.
    if (text.empty() || separator.empty()) {
        if (!text.empty())
            parts.emplace_back(text);
        return parts;
    }
    std::size_t start = 0;
    // The loop stops once start reaches the end, so "a,,b," split on "," gives "a", "", "b" with
    // no trailing empty piece.
    while (start < text.size()) {
        const std::size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            parts.emplace_back(text.substr(start));
            break;
        }
        parts.emplace_back(text.substr(start, at - start));
        start = at + separator.size();
    }
    return parts;
}

int gbkByteLength(std::string_view utf8)
{
    int n = 0;
    // Continuation bytes (10xxxxxx) add nothing, so "a中" counts 1 + 2 = 3, and a four-byte
    // character counts 2 as well.
    for (unsigned char c : utf8) {
        if (c < 0x80)
            n += 1;
        else if ((c & 0xC0) != 0x80)
            n += 2; // a lead byte starts one non-ASCII character
    }
    return n;
}

std::string oneLineText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default: {
            const auto byte = static_cast<unsigned char>(c);
            // Each remaining control byte is written as two hex digits: 0x1f becomes "\x1f", high
            // nibble then low.
            if (byte < 0x20 || byte == 0x7f) {
                static constexpr char kHex[] = "0123456789abcdef";
                out += "\\x";
                out += kHex[byte >> 4];
                out += kHex[byte & 0xf];
            } else {
                out += c;
            }
        }
        }
    }
    return out;
}

static bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int naturalCompare(std::string_view a, std::string_view b)
{
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            std::size_t ie = i, je = j;
            while (ie < a.size() && isDigit(a[ie]))
                ++ie;
            while (je < b.size() && isDigit(b[je]))
                ++je;
            // Compare by value without converting: skip leading zeros, then
            // the longer run is larger, then digit by digit.
            std::size_t iz = i, jz = j;
            // Leading zeros are skipped but one digit is kept, so "000" compares as "0".
            while (iz + 1 < ie && a[iz] == '0')
                ++iz;
            while (jz + 1 < je && b[jz] == '0')
                ++jz;
            // A longer run without its zeros is a larger number: in "CD2" against "CD10", 1 digit
            // against 2 gives -1.
            if (ie - iz != je - jz)
                return ie - iz < je - jz ? -1 : 1;
            if (const int c = a.substr(iz, ie - iz).compare(b.substr(jz, je - jz)); c != 0)
                return c;
            // equal values: fewer leading zeros first, so the order is total
            if (ie - i != je - j)
                return ie - i < je - j ? -1 : 1;
            i = ie;
            j = je;
            continue;
        }
        if (a[i] != b[j])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
        ++i;
        ++j;
    }
    // When one text is a prefix of the other, the shorter one sorts first.
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

bool naturalLess(const std::string &a, const std::string &b)
{
    return naturalCompare(a, b) < 0;
}

} // namespace vesk
