#pragma once
// The XML text of .nfo files, read and written the way other programs that
// share these files expect: entities and character references decoded,
// CDATA sections taken as their content, typed text escaped. Everything works
// on byte positions, so an edit can leave every other byte where it was.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk
{

// Element text as an XML reader gives it: the five predefined entities and
// numeric character references decoded, CDATA sections replaced by their
// content. Anything else (an unknown entity, a stray "&", markup) is left as
// it stands. A reference to a character XML does not allow becomes U+FFFD.
std::string decodeXmlText(std::string_view raw);

// Typed text made safe as element content: "&", "<" and ">" escaped.
std::string escapeXmlText(std::string_view text);

// One element found in a text, by byte positions.
struct XmlElement {
    std::size_t begin = 0;        // at its "<tag"
    std::size_t contentBegin = 0; // after the opening tag
    std::size_t contentEnd = 0;   // at its "</tag>"
    std::size_t end = 0;          // after "</tag>"
    [[nodiscard]] std::string_view content(std::string_view text) const
    {
        return text.substr(contentBegin, contentEnd - contentBegin);
    }
};

// The first element <tag>...</tag> whose opening tag starts at or after from:
// the opening tag written exactly (case-sensitive), with attributes only when
// withAttributes; the closing tag is the first "</tag>" after it that is not
// inside a CDATA section. nullopt when either tag is missing.
std::optional<XmlElement> findXmlElement(std::string_view text, std::string_view tag,
                                         std::size_t from = 0, bool withAttributes = false);
// Every such element in file order, each searched after the end of the last.
std::vector<XmlElement> findXmlElements(std::string_view text, std::string_view tag,
                                        bool withAttributes = false);

// Where the closing tag of the document's root element starts ("</movie>"),
// or npos when the text does not end in a closing tag.
std::size_t rootCloseTag(std::string_view text);

} // namespace vesk
