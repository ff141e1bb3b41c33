// .nfo files as other programs write them: entities, CDATA, Kodi's set form
// and names that are not actors.
#include "scan/nfoxml.h"
#include "scan/titlereader.h"

#include <gtest/gtest.h>

using namespace vesk;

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
    };
    for (const auto &[raw, decoded] : cases)
        EXPECT_EQ(decodeXmlText(raw), decoded) << raw;
    EXPECT_EQ(escapeXmlText("A & B <x> 'q' \"d\""), "A &amp; B &lt;x&gt; 'q' \"d\"");
    EXPECT_EQ(decodeXmlText(escapeXmlText("a&amp;<>")), "a&amp;<>");
}

TEST(NfoXml, FindsElementsPastCdataAndWithAttributes)
{
    const std::string text = "<plot><![CDATA[x </plot> y]]></plot><actor type=\"a\"><name>N</name>"
                             "</actor><actor/><actor>\n<name>M</name></actor><actors>z</actors>";
    const auto plot = findXmlElement(text, "plot");
    ASSERT_TRUE(plot);
    EXPECT_EQ(decodeXmlText(plot->content(text)), "x </plot> y");
    const auto actors = findXmlElements(text, "actor", true);
    ASSERT_EQ(actors.size(), 2u);
    EXPECT_EQ(actors[0].content(text), "<name>N</name>");
    EXPECT_EQ(actors[1].content(text), "\n<name>M</name>");
    EXPECT_TRUE(findXmlElements(text, "actor", false).size() == 1);
    EXPECT_EQ(rootCloseTag("<movie>\n</movie>\r\n"), 8u);
    EXPECT_EQ(rootCloseTag("not xml"), std::string::npos);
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
    EXPECT_EQ(f.code, "Superman's & Co");
    EXPECT_EQ(f.plot, "Line one.\r\nA <b>bold</b> & brave plot.");
    EXPECT_EQ(f.director, "José Díaz");
    EXPECT_EQ(f.runtime, "120");
    EXPECT_EQ(f.rating, "7.5");
    EXPECT_EQ(f.genres, "Action & Adventure/Drama/");
    EXPECT_EQ(f.studio, "A&B");
    EXPECT_EQ(f.series, "Divergent Collection");
    EXPECT_EQ(f.actors, "Anna & Bo/Carl/Dee/");

    // The older form: the set's own text, and names outside actors ignored.
    const NfoFields old = readNfoText("<movie>\n<set>My Series</set>\n<name>Loose</name>\n"
                                      "<actor>\n  <name>A</name>\n</actor>\n</movie>\n");
    EXPECT_EQ(old.series, "My Series");
    EXPECT_EQ(old.actors, "A/");
}
