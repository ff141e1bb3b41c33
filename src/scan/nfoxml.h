#pragma once
// The XML text of .nfo files, read and written the way other programs that
// share these files expect: entities and character references decoded,
// CDATA sections taken as their content, comments, processing instructions
// and the document type declaration never taken for elements, typed text
// escaped. Everything works on byte positions, so an edit can leave every
// other byte where it was.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk
{

// Element text as an XML reader gives it: line ends normalised ("\r\n" and
// a lone "\r" become "\n"), the five predefined entities and numeric
// character references decoded (leading zeros allowed), CDATA sections
// replaced by their content, comments and processing instructions dropped,
// and white space trimmed at both ends. Anything else (an unknown entity, a
// stray "&", markup) is left as it stands. A reference to a character XML
// does not allow becomes U+FFFD.
std::string decodeXmlText(std::string_view raw);

// Typed text made safe as element content: "&", "<" and ">" escaped.
std::string escapeXmlText(std::string_view text);

// Where the markup that starts at text[at] ("<") ends when it holds no
// element: a comment, a CDATA section, a processing instruction or a
// declaration such as the DOCTYPE (with its internal subset). at itself when
// the "<" starts a tag; the text's end when such markup is never closed.
std::size_t skipNonElementMarkup(std::string_view text, std::size_t at);

// The text with every "<" inside comments, CDATA sections, processing
// instructions and declarations replaced by a blank: the same length and
// the same line breaks, so a search for tags in it finds only real tags at
// the positions they have in the text.
std::string blankNonElementMarkup(std::string_view text);

// One element found in a text, by byte positions.
struct XmlElement {
    std::size_t begin = 0;        // at its "<tag"
    std::size_t contentBegin = 0; // after the opening tag
    std::size_t contentEnd = 0;   // at its "</tag>"
    std::size_t end = 0;          // after "</tag>"
    // Written "<tag/>" or "<tag a="1" />": no content, and begin..end is
    // the whole element.
    bool selfClosing = false;
    [[nodiscard]] std::string_view content(std::string_view text) const
    {
        return text.substr(contentBegin, contentEnd - contentBegin);
    }
};

enum class TagCase { Exact, Ignored };

// The first element named tag whose opening tag starts at or after from, as
// an XML reader finds it: with or without attributes, self-closing or with
// content; tags inside comments, CDATA sections, processing instructions or
// the DOCTYPE do not count. The closing tag is the first real "</tag>" (blanks
// allowed before its ">") after the opening one. The tag name is compared as
// written unless TagCase::Ignored (ASCII letters). from must not lie inside
// such markup (0, or a position that ends or starts the content of an element
// found before). nullopt when either tag is missing.
std::optional<XmlElement> findXmlElement(std::string_view text, std::string_view tag,
                                         std::size_t from = 0, TagCase tagCase = TagCase::Exact);
// Every such element in file order, each searched after the end of the last.
std::vector<XmlElement> findXmlElements(std::string_view text, std::string_view tag,
                                        TagCase tagCase = TagCase::Exact);

// Where the closing tag of the document's root element starts ("</movie>"),
// or npos when the text does not end in a closing tag.
std::size_t rootCloseTag(std::string_view text);

// A file that starts with a UTF-16 byte-order mark (either byte order).
bool isUtf16Text(std::string_view bytes);
// Such a file as UTF-8 (without the mark); bytes that do not form UTF-16
// become U+FFFD. Any other text comes back unchanged.
std::string utf16AsUtf8(std::string_view bytes);

} // namespace vesk
