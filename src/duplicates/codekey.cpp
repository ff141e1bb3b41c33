#include "duplicates/codekey.h"

#include <cctype>

namespace vesk
{

namespace
{

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool isSeparator(char c)
{
    return c == '-' || c == '_' || c == '.' || isBlank(c);
}

char upper(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A part suffix at the end of `text` (already upper case, blanks kept):
// its length and the part number, or {0, 0}.
std::pair<std::size_t, int> partSuffix(const std::string &text)
{
    std::size_t end = text.size();
    while (end > 0 && isBlank(text[end - 1]))
        --end;
    std::size_t digits = end;
    while (digits > 0 && isDigit(text[digits - 1]))
        --digits;
    if (digits < end && end - digits <= 2) {
        static constexpr const char *kWords[] = {"PART", "DISC", "DISK", "CD", "PT"};
        for (const char *word : kWords) {
            const std::string w(word);
            if (digits < w.size() || text.compare(digits - w.size(), w.size(), w) != 0)
                continue;
            std::size_t start = digits - w.size();
            // The word must stand apart from the code ("ABCD123" is no "CD" part).
            if (start == 0 || !isSeparator(text[start - 1]))
                continue;
            while (start > 0 && isSeparator(text[start - 1]))
                --start;
            if (start == 0)
                continue;
            return {text.size() - start, std::stoi(text.substr(digits, end - digits))};
        }
        return {0, 0};
    }
    // "ABC-123-B": a letter A to F standing alone after the number.
    if (end >= 3 && text[end - 1] >= 'A' && text[end - 1] <= 'F' && isSeparator(text[end - 2])) {
        std::size_t start = end - 1;
        while (start > 0 && isSeparator(text[start - 1]))
            --start;
        if (start > 0 && isDigit(text[start - 1]))
            return {text.size() - start, text[end - 1] - 'A' + 1};
    }
    return {0, 0};
}

} // namespace

CodeKey normaliseCode(std::string_view code)
{
    std::string text;
    text.reserve(code.size());
    for (char c : code)
        text += upper(c);
    CodeKey key;
    const auto [length, part] = partSuffix(text);
    key.part = part;
    text.resize(text.size() - length);
    for (char c : text)
        if (!isSeparator(c) || c == '.')
            key.base += c;
    // A code that was nothing but separators is no code.
    bool any = false;
    for (char c : key.base)
        any = any || (c != '.');
    if (!any)
        key.base.clear();
    return key;
}

} // namespace vesk
