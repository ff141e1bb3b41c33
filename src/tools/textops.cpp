/*
 * Byte-level text helpers: percent-encoding for request parameters, and cutting a piece out of
 * fetched text by a separator or by a pair of markers. textBetween first turns each marker's "#引号"
 * into a double quote. It then finds both markers with findFrom, which searches either exactly or
 * with ASCII-only case folding, so bytes above 127 always compare exactly.
 */
#include "tools/textops.h"

#include <algorithm>

namespace vesk
{

namespace
{

bool isSafeByte(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '\'' || c == '(' || c == ')' || c == '*' || c == '-' || c == '.' || c == '_';
}

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Replaces each "#引号" with one double quote and copies the text between occurrences, so a marker
// without it comes back unchanged.
std::string withQuotes(std::string_view marker)
{
    static constexpr std::string_view kQuote = "#引号";
    std::string out;
    std::size_t from = 0;
    for (std::size_t at = marker.find(kQuote); at != std::string_view::npos;
         at = marker.find(kQuote, from)) {
        out.append(marker.substr(from, at - from));
        out += '"';
        from = at + kQuote.size();
    }
    out.append(marker.substr(from));
    return out;
}

std::size_t findFrom(std::string_view text, std::string_view part, std::size_t from,
                     bool ignoreCase)
{
    // A start past the end finds nothing, so text.begin() + from never runs past end().
    if (from > text.size())
        return std::string_view::npos;
    if (!ignoreCase)
        return text.find(part, from);
    const auto it =
        std::search(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), part.begin(),
                    part.end(), [](char a, char b) { return asciiLower(a) == asciiLower(b); });
    // std::search gives the start for an empty pattern, so an empty part matches at from, as
    // std::string_view::find does.
    return it == text.end() && !part.empty() ? std::string_view::npos
                                             : static_cast<std::size_t>(it - text.begin());
}

} // namespace

std::string urlEncode(std::string_view bytes, bool keepSafe)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Three bytes ("%XX") is the most any input byte can become.
    out.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == 0)
            continue;
        // The blank becomes "+" even without keepSafe, so it is never escaped as "%20".
        if (c == ' ') {
            out += '+';
        } else if (keepSafe && isSafeByte(c)) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

std::string textBefore(std::string_view text, std::string_view separator)
{
    const std::size_t at = text.find(separator);
    return at == std::string_view::npos ? std::string() : std::string(text.substr(0, at));
}

std::string textBetween(std::string_view text, std::string_view left, std::string_view right,
                        std::size_t start, bool ignoreCase)
{
    const std::string open = withQuotes(left);
    const std::string close = withQuotes(right);
    const std::size_t openAt = findFrom(text, open, start, ignoreCase);
    if (openAt == std::string_view::npos)
        return std::string();
    const std::size_t valueAt = openAt + open.size();
    const std::size_t closeAt = findFrom(text, close, valueAt, ignoreCase);
    if (closeAt == std::string_view::npos)
        return std::string();
    return std::string(text.substr(valueAt, closeAt - valueAt));
}

} // namespace vesk
