/*
 * Reads and edits the XML of .nfo files by byte offsets, without building a tree.
 * skipNonElementMarkup is the shared scanner that steps over comments, CDATA sections, processing
 * instructions and declarations, so findXmlElement, findXmlElements and blankNonElementMarkup
 * react only to real tags. The offsets they return point into the caller's text, and decodeXmlText
 * turns the raw content between them into plain text. escapeXmlText goes the other way for typed
 * values. utf16AsUtf8 converts a file that starts with a UTF-16 byte-order mark, so the other
 * functions only ever see UTF-8 bytes.
 */
#include "scan/nfoxml.h"

#include <cstring>

namespace vesk
{

namespace
{

constexpr std::string_view kCdataOpen = "<![CDATA[";
constexpr std::string_view kCdataClose = "]]>";
constexpr std::string_view kCommentOpen = "<!--";
constexpr std::string_view kCommentClose = "-->";

// The Char production of XML 1.0: tab, LF, CR and three ranges that leave out the surrogates D800
// to DFFF and FFFE/FFFF.
bool allowedInXml(unsigned long c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Only the four XML blanks; form feed and vertical tab do not count, unlike with isspace.
bool isXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Encodes one code point as 1 to 4 UTF-8 bytes. A value XML forbids, including a surrogate or
// anything from 0x110000 up, becomes U+FFFD first, so the 4-byte branch only ever sees values up
// to 0x10FFFF. Example: 0xE9 gives 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9.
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

// Only the five predefined XML entities. A name such as nbsp gives nullopt, and decodeXmlText then
// leaves it as written.
std::optional<unsigned long> namedEntity(std::string_view name)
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
    return std::nullopt;
}

// A numeric character reference at raw[at] ("&#65;", "&#x41;", leading zeros
// allowed): its value and the position after its ";". nullopt when none.
std::optional<std::pair<unsigned long, std::size_t>> numericReference(std::string_view raw,
                                                                      std::size_t at)
{
    // i is the first byte after "&#". The check i > raw.size() also ensures raw[at+1] exists
    // before it is read.
    std::size_t i = at + 2;
    if (i > raw.size() || raw[at + 1] != '#')
        return std::nullopt;
    // Only a lowercase x marks hex. In "&#X41;" the X stops the decimal loop at digitsAt, so the
    // reference is rejected.
    const bool hex = i < raw.size() && raw[i] == 'x';
    if (hex)
        ++i;
    const std::size_t digitsAt = i;
    unsigned long value = 0;
    for (; i < raw.size(); ++i) {
        const char c = raw[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            break;
        value = value * (hex ? 16 : 10) + static_cast<unsigned long>(d);
        // Saturates: once past 0x10FFFF each further digit resets the value to 0x110000, so
        // "&#99999999999;" cannot wrap into a valid code point, and appendUtf8 turns it into
        // U+FFFD.
        if (value > 0x10FFFF)
            value = 0x110000; // out of range, and kept from overflowing
    }
    // Needs at least one digit and a closing ";". "&#;", "&#x;" and "&#65" at the end of the text
    // all give nullopt.
    if (i == digitsAt || i >= raw.size() || raw[i] != ';')
        return std::nullopt;
    return std::make_pair(value, i + 1);
}

std::size_t find(std::string_view text, std::string_view part, std::size_t from)
{
    if (from > text.size())
        return std::string_view::npos;
    // The result is an offset into the whole text, not relative to from.
    const void *hit = memmem(text.data() + from, text.size() - from, part.data(), part.size());
    return hit ? static_cast<std::size_t>(static_cast<const char *>(hit) - text.data())
               : std::string_view::npos;
}

std::size_t findChar(std::string_view text, char c, std::size_t from)
{
    // from at or past the end gives npos, so callers may step one past the last byte without
    // checking.
    if (from >= text.size())
        return std::string_view::npos;
    const void *hit = std::memchr(text.data() + from, c, text.size() - from);
    return hit ? static_cast<std::size_t>(static_cast<const char *>(hit) - text.data())
               : std::string_view::npos;
}

// Past the first part at or after from; the text's end when it never comes.
std::size_t pastOrEnd(std::string_view text, std::string_view part, std::size_t from)
{
    const std::size_t at = find(text, part, from);
    return at == std::string_view::npos ? text.size() : at + part.size();
}

char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// A prefix test only: "<titles" matches "title", and callers check the byte after the name.
// Ignored folds ASCII letters only.
bool nameAt(std::string_view text, std::size_t at, std::string_view name, TagCase tagCase)
{
    if (at > text.size() || text.size() - at < name.size())
        return false;
    if (tagCase == TagCase::Exact)
        return text.compare(at, name.size(), name) == 0;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (asciiLower(text[at + i]) != asciiLower(name[i]))
            return false;
    return true;
}

// The ">" that ends a tag whose attributes start at from, past quoted
// attribute values; npos when the tag never ends or another "<" comes first.
std::size_t tagEnd(std::string_view text, std::size_t from)
{
    // quote holds the open attribute quote, so a ">" inside a="x>y" does not end the tag. A "<"
    // outside quotes means the tag is broken and gives npos.
    char quote = 0;
    for (std::size_t i = from; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i;
        } else if (c == '<') {
            return std::string_view::npos;
        }
    }
    return std::string_view::npos;
}

} // namespace

std::size_t skipNonElementMarkup(std::string_view text, std::size_t at)
{
    // Returning at means "an element tag, or nothing to skip"; the same holds for a "<" that is
    // the last byte.
    if (at + 1 >= text.size() || text[at] != '<')
        return at;
    const char next = text[at + 1];
    // A processing instruction, the "<?xml ...?>" declaration included, ends at its first "?>".
    if (next == '?')
        return pastOrEnd(text, "?>", at + 2);
    // A "<" followed by anything but "?" or "!" starts an element or closing tag.
    if (next != '!')
        return at;
    if (text.compare(at, kCommentOpen.size(), kCommentOpen) == 0)
        return pastOrEnd(text, kCommentClose, at + kCommentOpen.size());
    if (text.compare(at, kCdataOpen.size(), kCdataOpen) == 0)
        return pastOrEnd(text, kCdataClose, at + kCdataOpen.size());
    // A declaration: the DOCTYPE, with an internal subset in brackets that
    // may hold quoted values, comments and processing instructions.
    int depth = 0;
    // depth counts the brackets of an internal subset, so only a ">" at depth 0 ends the
    // declaration: in "<!DOCTYPE movie [<!ENTITY a 'x'>]>" it is the last ">".
    char quote = 0;
    for (std::size_t i = at + 2; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '[') {
            ++depth;
        } else if (c == ']') {
            // A stray "]" never makes depth negative.
            depth = depth > 0 ? depth - 1 : 0;
        } else if (c == '>' && depth == 0) {
            return i + 1;
        } else if (c == '<' && depth > 0) {
            // Markup inside the subset (a comment, an instruction, an <!ENTITY declaration through
            // recursion) is skipped whole, so brackets or quotes inside it do not upset the count.
            // past - 1 makes up for the loop's ++i.
            const std::size_t past = skipNonElementMarkup(text, i);
            if (past != i)
                i = past - 1;
        }
    }
    // Never closed: everything to the end counts as markup.
    return text.size();
}

std::string blankNonElementMarkup(std::string_view text)
{
    // Only "<" bytes are replaced, so every offset and line break in the result matches the input.
    std::string out(text);
    std::size_t at = 0;
    while ((at = findChar(text, '<', at)) != std::string_view::npos) {
        const std::size_t past = skipNonElementMarkup(text, at);
        // A real tag: step one byte and keep looking.
        if (past == at) {
            ++at;
            continue;
        }
        for (std::size_t i = at; i < past; ++i)
            if (out[i] == '<')
                out[i] = ' ';
        at = past;
    }
    return out;
}

std::string decodeXmlText(std::string_view raw)
{
    // Trims the four XML blanks first, so the shortcut below returns a trimmed value too.
    std::size_t first = 0;
    while (first < raw.size() && isXmlSpace(raw[first]))
        ++first;
    std::size_t last = raw.size();
    while (last > first && isXmlSpace(raw[last - 1]))
        --last;
    // Shortcut: without "&", "<" or "\r" there is nothing to decode.
    if (raw.substr(first, last - first).find_first_of("&<\r") == std::string_view::npos)
        return std::string(raw.substr(first, last - first));

    std::string out;
    out.reserve(raw.size());
    // Line ends as an XML reader sees them before anything else.
    auto appendText = [&out](std::string_view part) {
        for (std::size_t k = 0; k < part.size(); ++k) {
            // "\r\n" drops its "\r" and a lone "\r" becomes "\n": "a\r\nb\rc" gives "a\nb\nc".
            if (part[k] != '\r')
                out += part[k];
            else if (k + 1 >= part.size() || part[k + 1] != '\n')
                out += '\n';
        }
    };
    std::size_t i = 0;
    while (i < raw.size()) {
        const char c = raw[i];
        // CDATA content is copied literally: "&amp;" inside it stays "&amp;". Its line ends are
        // still normalised.
        if (c == '<' && raw.compare(i, kCdataOpen.size(), kCdataOpen) == 0) {
            const std::size_t from = i + kCdataOpen.size();
            const std::size_t close = find(raw, kCdataClose, from);
            // An unclosed CDATA section takes the rest of the text as content.
            const std::size_t stop = close == std::string_view::npos ? raw.size() : close;
            appendText(raw.substr(from, stop - from));
            i = close == std::string_view::npos ? raw.size() : close + kCdataClose.size();
            continue;
        }
        // Only comments and instructions are dropped. Any other "<" (an element tag, a DOCTYPE)
        // falls through and is copied as text.
        if (c == '<' && i + 1 < raw.size() &&
            (raw[i + 1] == '?' || raw.compare(i, kCommentOpen.size(), kCommentOpen) == 0)) {
            i = skipNonElementMarkup(raw, i); // comments and instructions hold no text
            continue;
        }
        if (c == '&') {
            // Numeric references are tried first. When one does not parse, the "&" still gets the
            // named-entity test.
            if (const auto ref = numericReference(raw, i)) {
                appendUtf8(out, ref->first);
                i = ref->second;
                continue;
            }
            // Named entities are short; a longer stretch before ";" is not one.
            const std::size_t semi = raw.find(';', i + 1);
            // semi - i at most 10 limits the name to 9 bytes ("&quot;" has 5). An unknown or
            // longer stretch copies the "&" literally, and scanning resumes right after it.
            if (semi != std::string_view::npos && semi - i <= 10) {
                if (const auto value = namedEntity(raw.substr(i + 1, semi - i - 1))) {
                    appendUtf8(out, *value);
                    i = semi + 1;
                    continue;
                }
            }
        }
        // Same line-end rule as appendText, for text outside CDATA.
        if (c == '\r') {
            if (i + 1 >= raw.size() || raw[i + 1] != '\n')
                out += '\n';
        } else {
            out += c;
        }
        ++i;
    }
    // Blanks at either end, as written or as CDATA gave them.
    const std::size_t begin = out.find_first_not_of(" \t\n\r");
    // Trims again because CDATA or a reference such as "&#32;" can put blanks at the ends that the
    // first trim never saw; text that is all blanks gives an empty string.
    if (begin == std::string::npos)
        return std::string();
    // Erases the tail before the head, so begin is still valid.
    out.erase(out.find_last_not_of(" \t\n\r") + 1);
    out.erase(0, begin);
    return out;
}

std::string escapeXmlText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    // Quotes pass unchanged, since element content needs no escaping for them.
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
                                         std::size_t from, TagCase tagCase)
{
    XmlElement e;
    std::size_t at = from;
    for (;;) {
        at = findChar(text, '<', at);
        if (at == std::string_view::npos)
            return std::nullopt;
        // Skips comments, CDATA, instructions and declarations whole, so a tag written inside them
        // is never matched.
        const std::size_t past = skipNonElementMarkup(text, at);
        if (past != at) {
            at = past;
            continue;
        }
        const std::size_t after = at + 1 + tag.size();
        // after is the byte just past the name, and it must exist: a name at the very end of the
        // text cannot be a complete tag.
        if (after >= text.size() || !nameAt(text, at + 1, tag, tagCase)) {
            ++at;
            continue;
        }
        // The byte after the name decides. ">" is a plain opening tag, "/" or a blank means
        // attributes or self-closing, and anything else is a longer name, e.g. "<titles" when
        // looking for "title".
        const char c = text[after];
        if (c == '>') {
            e.contentBegin = after + 1;
            break;
        }
        if (c == '/' || isXmlSpace(c)) {
            const std::size_t gt = tagEnd(text, after);
            // Self-closing when the byte before ">" is "/", e.g. <thumb aspect="poster"/>.
            // contentBegin, contentEnd and end then all lie just past the ">".
            if (gt != std::string_view::npos && text[gt - 1] == '/') {
                e.begin = at;
                e.contentBegin = e.contentEnd = e.end = gt + 1;
                e.selfClosing = true;
                return e;
            }
            // "<tag/x>", where the "/" does not stand right before ">", is neither form and is
            // skipped.
            if (gt != std::string_view::npos && c != '/') {
                e.contentBegin = gt + 1;
                break;
            }
        }
        ++at;
    }
    e.begin = at;
    // The closing tag: the first real one, past CDATA sections and comments
    // that may hold text looking like it.
    std::size_t pos = e.contentBegin;
    for (;;) {
        pos = findChar(text, '<', pos);
        if (pos == std::string_view::npos)
            return std::nullopt;
        const std::size_t past = skipNonElementMarkup(text, pos);
        if (past != pos) {
            pos = past;
            continue;
        }
        // The bound leaves at least one byte after the name. Blanks before ">" are allowed, as in
        // "</title >".
        if (pos + 2 + tag.size() < text.size() && text[pos + 1] == '/' &&
            nameAt(text, pos + 2, tag, tagCase)) {
            std::size_t gt = pos + 2 + tag.size();
            while (gt < text.size() && isXmlSpace(text[gt]))
                ++gt;
            if (gt < text.size() && text[gt] == '>') {
                e.contentEnd = pos;
                e.end = gt + 1;
                return e;
            }
        }
        ++pos;
    }
}

std::vector<XmlElement> findXmlElements(std::string_view text, std::string_view tag,
                                        TagCase tagCase)
{
    std::vector<XmlElement> found;
    // Each search starts at the last element's end, which always lies past from, so the loop ends.
    // Same-named elements nested inside a found one are not listed on their own.
    std::size_t from = 0;
    while (const auto e = findXmlElement(text, tag, from, tagCase)) {
        found.push_back(*e);
        from = e->end;
    }
    return found;
}

std::size_t rootCloseTag(std::string_view text)
{
    // The last non-blank byte must be ">". rfind then takes the last "</", and the loop rejects it
    // if a "<", ">" or "/" lies between, e.g. "</a/>".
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

bool isUtf16Text(std::string_view bytes)
{
    // FF FE is little-endian, FE FF big-endian. A UTF-8 mark or no mark gives false.
    return bytes.size() >= 2 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') ||
                                 (bytes[0] == '\xFE' && bytes[1] == '\xFF'));
}

std::string utf16AsUtf8(std::string_view bytes)
{
    if (!isUtf16Text(bytes))
        return std::string(bytes);
    const bool little = bytes[0] == '\xFF';
    auto unit = [&](std::size_t i) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        return little ? static_cast<unsigned>(a | (b << 8)) : static_cast<unsigned>((a << 8) | b);
    };
    std::string out;
    out.reserve(bytes.size());
    // Starts at 2 to skip the mark.
    std::size_t i = 2;
    for (; i + 1 < bytes.size(); i += 2) {
        const unsigned u = unit(i);
        // A high surrogate followed by a low one is one code point: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600.
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
            const unsigned low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        // A lone surrogate, or a high one without a low one after it, becomes U+FFFD. The unit
        // that follows is then read on its own.
        if (u >= 0xD800 && u <= 0xDFFF) {
            appendUtf8(out, 0xFFFD); // half a pair
            continue;
        }
        // Characters XML does not allow stay as they are, for the reader's
        // own rules to deal with, except NUL, which would end the text early.
        if (u == 0 || (u >= 0xFFFE))
            appendUtf8(out, 0xFFFD);
        else if (u < 0x20 && u != 0x9 && u != 0xA && u != 0xD)
            out += static_cast<char>(u);
        else
            appendUtf8(out, u);
    }
    // An odd byte left after the last whole unit.
    if (i < bytes.size())
        appendUtf8(out, 0xFFFD); // an odd last byte
    return out;
}

} // namespace vesk
