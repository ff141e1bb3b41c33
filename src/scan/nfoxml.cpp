#include "scan/nfoxml.h"

#include <cstring>

namespace vesk
{

namespace
{

constexpr std::string_view kCdataOpen = "<![CDATA[";
constexpr std::string_view kCdataClose = "]]>";

bool allowedInXml(unsigned long c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

void appendUtf8(std::string &out, unsigned long c)
{
    if (!allowedInXml(c))
        c = 0xFFFD;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The character an entity or character reference names ("amp", "#38",
// "#x26"); nullopt when it is neither.
std::optional<unsigned long> referenceValue(std::string_view name)
{
    if (name == "amp")
        return '&';
    if (name == "lt")
        return '<';
    if (name == "gt")
        return '>';
    if (name == "quot")
        return '"';
    if (name == "apos")
        return '\'';
    if (name.size() < 2 || name[0] != '#')
        return std::nullopt;
    const bool hex = name[1] == 'x';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty())
        return std::nullopt;
    unsigned long value = 0;
    for (char c : digits) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return std::nullopt;
        value = value * (hex ? 16 : 10) + static_cast<unsigned long>(d);
        if (value > 0x10FFFF)
            value = 0x110000; // out of range, and kept from overflowing
    }
    return value;
}

std::size_t find(std::string_view text, std::string_view part, std::size_t from)
{
    if (from > text.size())
        return std::string_view::npos;
    const void *hit = memmem(text.data() + from, text.size() - from, part.data(), part.size());
    return hit ? static_cast<std::size_t>(static_cast<const char *>(hit) - text.data())
               : std::string_view::npos;
}

} // namespace

std::string decodeXmlText(std::string_view raw)
{
    if (raw.find_first_of("&<") == std::string_view::npos)
        return std::string(raw);
    std::string out;
    out.reserve(raw.size());
    std::size_t i = 0;
    while (i < raw.size()) {
        const char c = raw[i];
        if (c == '<' && raw.compare(i, kCdataOpen.size(), kCdataOpen) == 0) {
            const std::size_t from = i + kCdataOpen.size();
            const std::size_t close = find(raw, kCdataClose, from);
            const std::size_t stop = close == std::string_view::npos ? raw.size() : close;
            out.append(raw.substr(from, stop - from));
            i = close == std::string_view::npos ? raw.size() : close + kCdataClose.size();
            continue;
        }
        if (c == '&') {
            // Names of the references we decode are short; a longer stretch
            // before ";" is not one of them.
            const std::size_t semi = raw.find(';', i + 1);
            if (semi != std::string_view::npos && semi - i <= 10) {
                if (const auto value = referenceValue(raw.substr(i + 1, semi - i - 1))) {
                    appendUtf8(out, *value);
                    i = semi + 1;
                    continue;
                }
            }
        }
        out += c;
        ++i;
    }
    return out;
}

std::string escapeXmlText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::optional<XmlElement> findXmlElement(std::string_view text, std::string_view tag,
                                         std::size_t from, bool withAttributes)
{
    const std::string open = "<" + std::string(tag);
    const std::string close = "</" + std::string(tag) + ">";
    std::size_t at = from;
    XmlElement e;
    for (;;) {
        at = find(text, open, at);
        if (at == std::string_view::npos)
            return std::nullopt;
        const std::size_t after = at + open.size();
        if (after < text.size() && text[after] == '>') {
            e.contentBegin = after + 1;
            break;
        }
        if (withAttributes && after < text.size() &&
            (text[after] == ' ' || text[after] == '\t' || text[after] == '\r' ||
             text[after] == '\n')) {
            const std::size_t gt = text.find('>', after);
            if (gt == std::string_view::npos)
                return std::nullopt;
            if (text[gt - 1] != '/') { // <tag/> holds nothing and closes itself
                e.contentBegin = gt + 1;
                break;
            }
        }
        at = after;
    }
    e.begin = at;
    // A CDATA section may hold text that looks like the closing tag.
    std::size_t pos = e.contentBegin;
    for (;;) {
        const std::size_t closeAt = find(text, close, pos);
        if (closeAt == std::string_view::npos)
            return std::nullopt;
        const std::size_t cdata = find(text.substr(0, closeAt), kCdataOpen, pos);
        if (cdata == std::string_view::npos) {
            e.contentEnd = closeAt;
            e.end = closeAt + close.size();
            return e;
        }
        const std::size_t cdataEnd = find(text, kCdataClose, cdata + kCdataOpen.size());
        if (cdataEnd == std::string_view::npos)
            return std::nullopt;
        pos = cdataEnd + kCdataClose.size();
    }
}

std::vector<XmlElement> findXmlElements(std::string_view text, std::string_view tag,
                                        bool withAttributes)
{
    std::vector<XmlElement> found;
    std::size_t from = 0;
    while (const auto e = findXmlElement(text, tag, from, withAttributes)) {
        found.push_back(*e);
        from = e->end;
    }
    return found;
}

std::size_t rootCloseTag(std::string_view text)
{
    std::size_t end = text.find_last_not_of(" \t\r\n");
    if (end == std::string_view::npos || text[end] != '>')
        return std::string_view::npos;
    const std::size_t at = text.rfind("</", end);
    if (at == std::string_view::npos)
        return std::string_view::npos;
    // "</name>" with nothing but a name between.
    for (std::size_t i = at + 2; i < end; ++i) {
        const char c = text[i];
        if (c == '<' || c == '>' || c == '/')
            return std::string_view::npos;
    }
    return at;
}

} // namespace vesk
