// .nfo files as other programs write them: entities, CDATA, Kodi's set form
// and names that are not actors.
#include "scan/nfoxml.h"
#include "scan/titlereader.h"

#include <gtest/gtest.h>

using namespace vesk;

// Each row pairs raw element text with what decodeXmlText must return. Some rows are easy to
// misread: "&#X26;" with a capital X stays literal while "&#x26;" decodes. "&#0;", the lone
// surrogate "&#xD800;" and "&#1114112;" (one past U+10FFFF) each become U+FFFD. Unknown entity
// names and "&amp" without its semicolon stay as written. An unterminated CDATA section runs to
// the end of the text.
TEST(NfoXml, DecodesEntitiesReferencesAndCdata)
{
    const std::pair<const char *, const char *> cases[] = {
        {"Superman&apos;s &amp; Lois", "Superman's & Lois"},
        {"&lt;b&gt; &quot;q&quot;", "<b> \"q\""},
        {"&#38;&#x26;&#X26;&#20013;&#x1F600;", "&&&#X26;中\xF0\x9F\x98\x80"},
        {"<![CDATA[a <b> & c]]> tail &amp;", "a <b> & c tail &"},
        {"bad &#0; &#xD800; &#1114112; ref", "bad \xEF\xBF\xBD \xEF\xBF\xBD \xEF\xBF\xBD ref"},
        {"stray & and &unknown; and &amp", "stray & and &unknown; and &amp"},
        {"<![CDATA[unterminated", "unterminated"},
        // leading zeros in references; the whole text trimmed, CDATA included
        {"&#0000000065;&#x000042;", "AB"},
        {"<![CDATA[\n      Indented plot.\n    ]]>", "Indented plot."},
        {"\n  \t ", ""},
        // line ends as an XML reader sees them
        {"one\r\ntwo\rthree<![CDATA[\r\nfour]]>", "one\ntwo\nthree\nfour"},
        // comments and processing instructions hold no text
        {"Fi<!-- <b>x</b> -->rst<?pi stuff?>", "First"},
    };
    // Streaming the raw text after the check names the failing row in the output.
    for (const auto &[raw, decoded] : cases)
        EXPECT_EQ(decodeXmlText(raw), decoded) << raw;
    // Only "&", "<" and ">" are escaped; quotes and apostrophes pass through unchanged, which is
    // enough for element text.
    EXPECT_EQ(escapeXmlText("A & B <x> 'q' \"d\""), "A &amp; B &lt;x&gt; 'q' \"d\"");
    // The round trip holds even for input that already looks like an entity: "&amp;" is escaped to
    // "&amp;amp;" and decodes back to "&amp;".
    EXPECT_EQ(decodeXmlText(escapeXmlText("a&amp;<>")), "a&amp;<>");
}

TEST(NfoXml, FindsElementsPastCdataAndWithAttributes)
{
    // The "</plot>" inside CDATA must not close the plot. "<actors>" must not count as an "actor"
    // element, because the tag name is compared whole.
    const std::string text = "<plot><![CDATA[x </plot> y]]></plot><actor type=\"a\"><name>N</name>"
                             "</actor><actor/><actor>\n<name>M</name></actor><actors>z</actors>";
    const auto plot = findXmlElement(text, "plot");
    ASSERT_TRUE(plot);
    EXPECT_EQ(decodeXmlText(plot->content(text)), "x </plot> y");
    const auto actors = findXmlElements(text, "actor");
    // Three, not four: the "<actors>" element is left out because its name runs on past "actor".
    ASSERT_EQ(actors.size(), 3u);
    EXPECT_EQ(actors[0].content(text), "<name>N</name>");
    EXPECT_TRUE(actors[1].selfClosing);
    // For a self-closing element, begin and end span the whole tag, since it has no content.
    EXPECT_EQ(text.substr(actors[1].begin, actors[1].end - actors[1].begin), "<actor/>");
    EXPECT_EQ(actors[2].content(text), "\n<name>M</name>");
    // TagCase::Ignored matches names in any case; the default compares them exactly, so "ACTOR"
    // finds nothing.
    EXPECT_EQ(findXmlElements(text, "ACTOR", TagCase::Ignored).size(), 3u);
    EXPECT_TRUE(findXmlElements(text, "ACTOR").empty());
    // rootCloseTag gives the offset where the root's closing tag starts: "<movie>\n" is 8
    // characters long, so "</movie>" begins at 8, and the CRLF after it is allowed. Text with no
    // element gives npos.
    EXPECT_EQ(rootCloseTag("<movie>\n</movie>\r\n"), 8u);
    EXPECT_EQ(rootCloseTag("not xml"), std::string::npos);
}

TEST(NfoXml, TagsInCommentsCdataInstructionsAndDoctypeAreNoElements)
{
    // Every way markup can hide a "<title>" appears here: a processing instruction, a DOCTYPE
    // internal subset whose entity value and comment (holding "]>") contain tags, an XML comment,
    // and CDATA. Spaces before ">" in both the open and the close tag are allowed.
    const std::string text =
        "<?xml version=\"1.0\"?><?note <title>pi</title>?>\n"
        "<!DOCTYPE movie [ <!ENTITY e \"<title>dt</title>\"> <!-- ]> <title>c</title> --> ]>\n"
        "<movie>\n<!-- <title>Commented</title> -->\n"
        "<plot><![CDATA[quoted <title>Quoted</title>]]><!-- </plot> --></plot>\n"
        "<title lang=\"en\" >Real</title >\n<title/>\n</movie>\n";
    const auto titles = findXmlElements(text, "title");
    // Only the real element with text and the self-closing one remain.
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_EQ(titles[0].content(text), "Real");
    EXPECT_TRUE(titles[1].selfClosing);
    const auto plot = findXmlElement(text, "plot");
    ASSERT_TRUE(plot);
    EXPECT_EQ(decodeXmlText(plot->content(text)), "quoted <title>Quoted</title>");

    // The same text with the "<" of such markup blanked: same length and
    // lines, no tags left but the real ones.
    const std::string blanked = blankNonElementMarkup(text);
    // The length must not change, so an offset found in the blanked text also points into the
    // original.
    ASSERT_EQ(blanked.size(), text.size());
    std::size_t count = 0;
    // Counts the raw "<title" openings that are left; two means every hidden one had its "<"
    // blanked.
    for (std::size_t at = blanked.find("<title"); at != std::string::npos;
         at = blanked.find("<title", at + 1))
        ++count;
    EXPECT_EQ(count, 2u);
    // Markup never closed runs to the end.
    EXPECT_FALSE(findXmlElement("<!-- <title>x</title>", "title"));
    // Here the close tag lies inside an unclosed comment, so the element never ends and is not
    // found.
    EXPECT_FALSE(findXmlElement("<title>x<!-- </title>", "title"));
}

TEST(NfoXml, ReadsUtf16FilesAsTheirText)
{
    // Holds non-ASCII BMP characters and one character outside the BMP, which takes a surrogate
    // pair in UTF-16.
    const std::u16string source = u"<movie><title>中文 Ä</title><plot>\U0001F600</plot></movie>";
    // Both byte orders, each marked by its BOM.
    for (const bool little : {true, false}) {
        std::string bytes = little ? "\xFF\xFE" : "\xFE\xFF";
        for (char16_t c : source) {
            // Each 16-bit unit is split into its two bytes and written in the order the BOM
            // announces.
            const char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
            bytes += little ? std::string{lo, hi} : std::string{hi, lo};
        }
        SCOPED_TRACE(little ? "LE" : "BE");
        EXPECT_TRUE(isUtf16Text(bytes));
        EXPECT_EQ(utf16AsUtf8(bytes), "<movie><title>中文 Ä</title><plot>\xF0\x9F\x98\x80</plot></movie>");
        // readNfoText is given the raw UTF-16 bytes and must still find the fields.
        const NfoFields f = readNfoText(bytes);
        EXPECT_EQ(f.title, "中文 Ä");
        EXPECT_EQ(f.plot, "\xF0\x9F\x98\x80");
    }
    // A UTF-8 BOM does not make text UTF-16, and text without a UTF-16 BOM passes through
    // utf16AsUtf8 unchanged.
    EXPECT_FALSE(isUtf16Text("\xEF\xBB\xBF<movie/>"));
    EXPECT_EQ(utf16AsUtf8("plain"), "plain");
    // Half a surrogate pair and an odd last byte become U+FFFD.
    EXPECT_EQ(utf16AsUtf8(std::string("\xFF\xFE\x00\xD8\x41\x00\x42", 7)),
              "\xEF\xBF\xBD" "A" "\xEF\xBF\xBD");
}

TEST(NfoXml, ReadsFilesAsTheirWritersMeant)
{
    // A Jellyfin/Kodi style file.
    const std::string kodi =
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\r\n"
        "<movie>\r\n"
        "  <plot><![CDATA[Line one.\r\nA <b>bold</b> & brave plot.]]></plot>\r\n"
        "  <title>Superman&apos;s &amp; Co</title>\r\n"
        "  <director>Jos&#233; D&#x00ED;az</director>\r\n"
        "  <rating>7.5</rating>\r\n"
        "  <runtime>&#49;20</runtime>\r\n"
        "  <genre>Action &amp; Adventure</genre>\r\n"
        "  <genre>Drama</genre>\r\n"
        "  <studio>A&amp;B</studio>\r\n"
        "  <set tmdbcolid=\"283579\">\r\n    <name>Divergent Collection</name>\r\n"
        "    <overview>Three films.</overview>\r\n  </set>\r\n"
        "  <producer>\r\n    <name>Not An Actor</name>\r\n  </producer>\r\n"
        "  <actor>\r\n    <name>Anna &amp; Bo</name>\r\n    <role>Lead</role>\r\n"
        "    <thumb>x.jpg</thumb>\r\n  </actor>\r\n"
        "  <actor><name>Carl</name><role>Side</role></actor><actor><name>Dee</name></actor>\r\n"
        "</movie>\r\n";
    const NfoFields f = readNfoText(kodi);
    EXPECT_EQ(f.title, "Superman's & Co");
    // The file has no <id>, and code is expected to equal the title's text.
    EXPECT_EQ(f.code, "Superman's & Co");
    EXPECT_EQ(f.plot, "Line one.\nA <b>bold</b> & brave plot.");
    EXPECT_EQ(f.director, "José Díaz");
    EXPECT_EQ(f.runtime, "120");
    EXPECT_EQ(f.rating, "7.5");
    // Lists are joined with "/" and end with a trailing "/".
    EXPECT_EQ(f.genres, "Action & Adventure/Drama/");
    EXPECT_EQ(f.studio, "A&B");
    // The series comes from the set's <name> child alone; the overview next to it is not part of
    // it.
    EXPECT_EQ(f.series, "Divergent Collection");
    // Only names inside <actor> elements count, so the producer's name is left out.
    EXPECT_EQ(f.actors, "Anna & Bo/Carl/Dee/");

    // The older form: the set's own text, and names outside actors ignored.
    const NfoFields old = readNfoText("<movie>\n<set>My Series</set>\n<name>Loose</name>\n"
                                      "<actor>\n  <name>A</name>\n</actor>\n</movie>\n");
    EXPECT_EQ(old.series, "My Series");
    EXPECT_EQ(old.actors, "A/");

    // As an XML reader gives the texts.
    const std::string odd =
        "<movie>\r\n  <!-- <title>Commented</title> -->\r\n"
        "  <plot><![CDATA[\r\n      First line.\r\n      Second.\r\n  ]]></plot>\r\n"
        "  <title lang=\"en\">T&#0000000065;</title>\r\n"
        "  <set>\r\n    <name lang=\"en\">Saga</name>\r\n    <overview>o</overview>\r\n  </set>\r\n"
        "  <!-- <genre>Hidden</genre> -->\r\n  <genre> Drama </genre>\r\n"
        "  <year>2000</year>\r\n  <premiered></premiered>\r\n</movie>\r\n";
    const NfoFields x = readNfoText(odd);
    EXPECT_EQ(x.title, "TA");
    // Trimming applies only to the ends of the decoded text: the second line keeps its
    // indentation, and CRLF becomes LF.
    EXPECT_EQ(x.plot, "First line.\n      Second.");
    EXPECT_EQ(x.series, "Saga");
    // The genre is trimmed, and the commented-out genre is not counted.
    EXPECT_EQ(x.genres, "Drama/");
    EXPECT_EQ(x.premiered, "2000") << "the year when premiered is empty";
    // A non-empty premiered date wins over year, whatever their order.
    EXPECT_EQ(readNfoText("<premiered>2001-02-03</premiered><year>2000</year>").premiered,
              "2001-02-03");
    EXPECT_EQ(readNfoText("<set>\n  </set>").series, "") << "a set of blanks has no name";
    // A self-closing <name> leaves the series empty; it does not fall back to the set's other
    // text.
    EXPECT_EQ(readNfoText("<set><name/><overview>o</overview></set>").series, "");
}
