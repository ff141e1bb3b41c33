// The editor's rewrite on small .nfo fixtures, checked byte for byte.
#include "detail/nforewrite.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace
{

// Turns an LF text into its CRLF twin by putting a '\r' before every '\n', so "a\nb" becomes
// "a\r\nb". Text that already holds "\r\n" would gain a second '\r', so the fixtures are written
// with bare '\n' only.
std::string crlf(std::string text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// Builds a box array in which every box not named stays kNfoNullBox, the value the rewrite treats
// as untouched. Box numbers are 1-based: {8, "Drama/"} lands in slot 7. A number named twice keeps
// the later text.
NfoBoxes boxes(std::initializer_list<std::pair<int, std::string>> set)
{
    NfoBoxes b;
    // The fill must come first; otherwise boxes not named would keep whatever the array holds by
    // default, and not the null marker.
    b.fill(kNfoNullBox);
    for (const auto &[box, text] : set)
        b[static_cast<std::size_t>(box - 1)] = text;
    return b;
}

// One fixture: name labels failures through SCOPED_TRACE, boxes is the input, and after is the
// exact text expected from rewriting before.
struct Case {
    const char *name;
    NfoBoxes boxes;
    std::string before, after;
};

} // namespace

// Each case runs on an LF file and on the same file with CRLF line ends; the
// lines a rewrite builds follow the file's line end.
TEST(NfoRewrite, ListsInBothLineEnds)
{
    // Shared by the actor cases. The first actor has a role and a thumb, the second only a role,
    // the third only a name. The set also holds a <name> child, and every expected output leaves
    // it alone, so only names inside actor elements may be rewritten.
    const std::string actors =
        "<movie>\n  <title>T</title>\n"
        "  <actor>\n    <name>Ann</name>\n    <role>r1</role>\n    <thumb>a.jpg</thumb>\n  </actor>\n"
        "  <actor>\n    <name>Bob</name>\n    <role>r2</role>\n  </actor>\n"
        "  <actor>\n    <name>Cy</name>\n  </actor>\n"
        "  <set>\n    <name>S</name>\n  </set>\n</movie>\n";
    // In these cases box 8 holds genres and box 9 actors, both split on "/" or line breaks; box 5
    // holds the series, written into the set. The cases cover ordering, indentation, one-line
    // layouts, insertion into files lacking the element, removal, and matching actors by position
    // and spelling.
    const std::vector<Case> cases = {
        {"genres in the order typed where the first stood; tags holding the genres follow",
         boxes({{8, "Drama/Crime/"}}),
         "<?xml version=\"1.0\"?>\n<movie>\n  <title>T</title>\n  <genre>Action</genre>\n"
         "  <tag>Comedy</tag>\n  <genre>Comedy</genre>\n  <tag>Action</tag>\n</movie>\n",
         "<?xml version=\"1.0\"?>\n<movie>\n  <title>T</title>\n  <genre>Drama</genre>\n"
         "  <genre>Crime</genre>\n  <tag>Drama</tag>\n  <tag>Crime</tag>\n</movie>\n"},
        {"tab-indented genres keep their tab; tags of their own stay",
         boxes({{8, "A & B/<C>"}}),
         "<movie>\n\t<genre>X</genre>\n\t<genre>Y</genre>\n\t<tag>mine</tag>\n</movie>\n",
         "<movie>\n\t<genre>A &amp; B</genre>\n\t<genre>&lt;C&gt;</genre>\n\t<tag>mine</tag>\n"
         "</movie>\n"},
        {"genres side by side on one line stay on it; empty pieces are dropped",
         boxes({{8, "a//b"}}),
         "<movie><genre>A</genre><genre>B</genre><genre>C</genre></movie>",
         "<movie><genre>a</genre><genre>b</genre></movie>"},
        {"a file without genres gets them before the root's end, as deep as its children",
         boxes({{8, "N"}}), "<movie>\n    <title>T</title>\n</movie>\n",
         "<movie>\n    <title>T</title>\n    <genre>N</genre>\n</movie>\n"},
        {"an emptied genres box removes the genres and their lines",
         boxes({{8, ""}}), "<movie>\n  <genre>A</genre>  <genre>B</genre>\n  <plot>p</plot>\n</movie>",
         "<movie>\n  <plot>p</plot>\n</movie>"},
        {"a corrected spelling at the same place keeps role and thumb",
         boxes({{9, "Ann/Bobb/Cy"}}), actors,
         "<movie>\n  <title>T</title>\n"
         "  <actor>\n    <name>Ann</name>\n    <role>r1</role>\n    <thumb>a.jpg</thumb>\n  </actor>\n"
         "  <actor>\n    <name>Bobb</name>\n    <role>r2</role>\n  </actor>\n"
         "  <actor>\n    <name>Cy</name>\n  </actor>\n"
         "  <set>\n    <name>S</name>\n  </set>\n</movie>\n"},
        {"another person at the same place gets an element of their own, without the role",
         boxes({{9, "Ann/Bea/Cy"}}), actors,
         "<movie>\n  <title>T</title>\n"
         "  <actor>\n    <name>Ann</name>\n    <role>r1</role>\n    <thumb>a.jpg</thumb>\n  </actor>\n"
         "  <actor>\n    <name>Cy</name>\n  </actor>\n"
         "  <actor>\n    <name>Bea</name>\n  </actor>\n"
         "  <set>\n    <name>S</name>\n  </set>\n</movie>\n"},
        {"a close spelling at another place is another person too",
         boxes({{9, "Ann/Cy/Bobb"}}), actors,
         "<movie>\n  <title>T</title>\n"
         "  <actor>\n    <name>Ann</name>\n    <role>r1</role>\n    <thumb>a.jpg</thumb>\n  </actor>\n"
         "  <actor>\n    <name>Cy</name>\n  </actor>\n"
         "  <actor>\n    <name>Bobb</name>\n  </actor>\n"
         "  <set>\n    <name>S</name>\n  </set>\n</movie>\n"},
        {"line breaks in the lists separate entries as \"/\" does",
         boxes({{8, "X\nY"}, {9, "Ann\r\nBob\nCy"}}),
         "<movie>\n  <genre/>\n  <genre lang=\"en\">A</genre>\n"
         "  <actor><name>Ann</name></actor>\n  <actor><name>Bob</name></actor>\n"
         "  <actor><name>Cy</name></actor>\n</movie>\n",
         "<movie>\n  <genre>X</genre>\n  <genre>Y</genre>\n"
         "  <actor><name>Ann</name></actor>\n  <actor><name>Bob</name></actor>\n"
         "  <actor><name>Cy</name></actor>\n</movie>\n"},
        {"an actor removed takes its element; one added comes after the last actor",
         boxes({{9, "Cy/Ann/Dan & Eve/Fay"}}), actors,
         "<movie>\n  <title>T</title>\n"
         "  <actor>\n    <name>Ann</name>\n    <role>r1</role>\n    <thumb>a.jpg</thumb>\n  </actor>\n"
         "  <actor>\n    <name>Cy</name>\n  </actor>\n"
         "  <actor>\n    <name>Dan &amp; Eve</name>\n  </actor>\n"
         "  <actor>\n    <name>Fay</name>\n  </actor>\n"
         "  <set>\n    <name>S</name>\n  </set>\n</movie>\n"},
        {"actors only removed", boxes({{9, "Bob"}}), actors,
         "<movie>\n  <title>T</title>\n"
         "  <actor>\n    <name>Bob</name>\n    <role>r2</role>\n  </actor>\n"
         "  <set>\n    <name>S</name>\n  </set>\n</movie>\n"},
        {"one-line actors: added in the same form",
         boxes({{9, "A/B/C"}}),
         "<movie>\n  <actor><name>A</name><role>x</role></actor>\n  <actor><name>Z</name></actor>\n"
         "  <actor><name>B</name></actor>\n</movie>\n",
         "<movie>\n  <actor><name>A</name><role>x</role></actor>\n  <actor><name>B</name></actor>\n"
         "  <actor><name>C</name></actor>\n</movie>\n"},
        {"a file without actors gets them before the root's end",
         boxes({{9, "New"}}), "<movie>\n  <title>T</title>\n</movie>\n",
         "<movie>\n  <title>T</title>\n  <actor>\n    <name>New</name>\n  </actor>\n</movie>\n"},
        {"the series goes into the set's name; its overview stays",
         boxes({{5, "A & Z"}}),
         "<movie>\n  <set>\n    <name>Old</name>\n    <overview>o</overview>\n  </set>\n</movie>\n",
         "<movie>\n  <set>\n    <name>A &amp; Z</name>\n    <overview>o</overview>\n  </set>\n"
         "</movie>\n"},
        {"a set with attributes, with and without a name",
         boxes({{5, "New"}}),
         "<movie>\n  <set tmdbcolid=\"1\">\n    <name>Old</name>\n  </set>\n</movie>\n",
         "<movie>\n  <set tmdbcolid=\"1\">\n    <name>New</name>\n  </set>\n</movie>\n"},
        {"a set of its own text", boxes({{5, "New"}}), "<movie><set id=\"2\">Old</set></movie>",
         "<movie><set id=\"2\">New</set></movie>"},
        {"a set whose name has attributes: the name changes, the overview stays",
         boxes({{5, "New"}}),
         "<movie>\n  <set>\n    <name lang=\"en\">Old</name>\n    <overview>o</overview>\n  </set>\n"
         "</movie>\n",
         "<movie>\n  <set>\n    <name lang=\"en\">New</name>\n    <overview>o</overview>\n  </set>\n"
         "</movie>\n"},
        {"a self-closing set", boxes({{5, "New"}}), "<movie>\n  <set id=\"3\" />\n</movie>\n",
         "<movie>\n  <set id=\"3\">New</set>\n</movie>\n"},
    };
    // Each case runs twice. Only before and after pass through crlf; the boxes stay as typed. So
    // the line ends the rewrite builds must come from the file, not from the box text.
    for (const Case &c : cases) {
        // Names the case in any failure message from the two checks below, since all the cases
        // share one test.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rewriteNfoText(c.before, c.boxes), c.after) << "LF";
        EXPECT_EQ(rewriteNfoText(crlf(c.before), c.boxes), crlf(c.after)) << "CRLF";
    }
}

// changedBoxes(typed, filled) keeps a box only where the typed value differs from the filled one;
// every other slot becomes kNfoNullBox, and the rewrite then leaves it alone.
TEST(NfoRewrite, OnlyChangedBoxesCount)
{
    // Box 1 and box 9 are filled; all other boxes are null in both arrays.
    NfoBoxes filled = boxes({{1, "T"}, {9, "A/B/"}});
    NfoBoxes typed = filled;
    // Only the title changes, from "T" to "U", so it alone should survive into the changed set.
    typed[0] = "U";
    const NfoBoxes changed = changedBoxes(typed, filled);
    // Box 1 (slot 0) differs, so the typed "U" is kept.
    EXPECT_EQ(changed[0], "U");
    // Box 9 holds "A/B/" in both arrays, so it counts as unchanged and goes back to null.
    EXPECT_EQ(changed[8], kNfoNullBox);
    // Box 2 is null in both arrays and stays null; two equal nulls are not a change.
    EXPECT_EQ(changed[1], kNfoNullBox);
    // Nothing changed leaves every byte, the byte-order mark included.
    const std::string odd = "\xEF\xBB\xBF<movie>\r\n\t<genre>A</genre>\n<actor><name>A</name></actor>"
                            "<actor><name>B</name></actor></movie>";
    // With every box null, the output must equal the input. The input mixes a BOM, CRLF and LF
    // line ends, a tab and one-line actors, so none of these may be normalised.
    EXPECT_EQ(rewriteNfoText(odd, changedBoxes(filled, filled)), odd);
    // A box that lists exactly the names already present (the file has actors A and B) must also
    // leave every byte in place. Such a box is not filtered out by changedBoxes here, so the
    // rewrite must itself see that nothing differs.
    EXPECT_EQ(rewriteNfoText(odd, boxes({{9, "A/B"}})), odd) << "the same names in the box";
}

TEST(NfoRewrite, SingleElements)
{
    // These cases show which box feeds which element: 1 title, 2 id and num, 3 premiered and
    // release, 4 director, 6 Publisher, 7 studio, 10 plot, 11 runtime. Boxes 12 and 15 touch
    // nothing in these files. Matching ignores letter case, also beyond ASCII, and skips CDATA,
    // comments and processing instructions.
    const std::vector<Case> cases = {
        {"a plot with the old value twice, in any letter case; other elements keep it",
         boxes({{10, "New"}}),
         "<plot>Same</plot>\n<outline>Same</outline>\n<PLOT>same</PLOT>\n",
         "<plot>New</plot>\n<outline>Same</outline>\n<PLOT>New</PLOT>\n"},
        {"self-closing elements and elements with attributes are edited; attributes stay",
         boxes({{1, "T2"}, {4, "D"}, {7, "S & Co"}, {10, "New plot"}}),
         "<movie>\n  <plot/>\n  <title lang=\"en\" >Old</title >\n  <studio />\n"
         "  <director role=\"x\"\n  />\n</movie>\n",
         "<movie>\n  <plot>New plot</plot>\n  <title lang=\"en\" >T2</title >\n"
         "  <studio>S &amp; Co</studio>\n  <director role=\"x\">D</director>\n</movie>\n"},
        {"only elements: a tag quoted in CDATA, a comment or an instruction stays",
         boxes({{1, "New"}}),
         "<movie><plot><![CDATA[<title>Old</title>]]></plot><!-- <title>Old</title> -->"
         "<?pi <title>Old</title>?><title>Old</title></movie>",
         "<movie><plot><![CDATA[<title>Old</title>]]></plot><!-- <title>Old</title> -->"
         "<?pi <title>Old</title>?><title>New</title></movie>"},
        {"a file dated by its year alone gets a premiered element beside the year",
         boxes({{3, "2001-05-06"}}),
         "<movie>\n  <title>T</title>\n  <year>2000</year>\n</movie>\n",
         "<movie>\n  <title>T</title>\n  <year>2000</year>\n  <premiered>2001-05-06</premiered>\n"
         "</movie>\n"},
        {"an empty premiered element receives the date; the year stays",
         boxes({{3, "2001-05-06"}}), "<year>2000</year><premiered/>",
         "<year>2000</year><premiered>2001-05-06</premiered>"},
        {"a commented-out element is not the one edited",
         boxes({{1, "New"}}), "<!-- <title>A</title> --><title>B</title>",
         "<!-- <title>A</title> --><title>New</title>"},
        {"the code rewrites id and num holding the old value",
         boxes({{2, "XYZ-999"}}),
         "<id>ABC-001</id>\n<num>ABC-001</num>\n<uniqueid>ABC-001</uniqueid>\n",
         "<id>XYZ-999</id>\n<num>XYZ-999</num>\n<uniqueid>ABC-001</uniqueid>\n"},
        {"num is read by itself: a different num gets the value as well",
         boxes({{2, "N"}}), "<id>A</id>\n<num>B</num>\n", "<id>N</id>\n<num>N</num>\n"},
        {"an absent set is not added; an empty director receives the value",
         boxes({{4, "Dir"}, {5, "Series"}}),
         "<movie>\n  <plot>P</plot>\n  <director></director>\n</movie>\n",
         "<movie>\n  <plot>P</plot>\n  <director>Dir</director>\n</movie>\n"},
        {"date rewrites premiered and release; Publisher keeps its capital",
         boxes({{3, "2024-01-02"}, {6, "Pub"}}),
         "<premiered>2020-05-05</premiered><release>2020-05-05</release><Publisher>Old</Publisher>",
         "<premiered>2024-01-02</premiered><release>2024-01-02</release><Publisher>Pub</Publisher>"},
        {"values are literal text: $1, backslashes and quotes; markup characters escaped",
         boxes({{1, "a$1\\0'\"&<>"}}), "<title>T</title>", "<title>a$1\\0'\"&amp;&lt;&gt;</title>"},
        {"an element holding entities or CDATA is found by its raw text",
         boxes({{1, "New"}, {10, "P"}}),
         "<title>Superman&apos;s</title><plot><![CDATA[a </plot> b]]></plot>",
         "<title>New</title><plot>P</plot>"},
        {"non-ASCII values and letter case beyond ASCII",
         boxes({{1, "新しい"}}),
         "<title>Ärger 映画</title>\n<TITLE>ärger 映画</TITLE>\n",
         "<title>新しい</title>\n<TITLE>新しい</TITLE>\n"},
        {"NULL boxes and boxes without elements change nothing",
         boxes({{12, "2 GB"}, {15, "9.9"}}), "<title>T</title>\n<rating>1</rating>\n",
         "<title>T</title>\n<rating>1</rating>\n"},
        {"a byte-order mark and everything else stays",
         boxes({{11, "120"}}), "\xEF\xBB\xBF<movie>\n<runtime>90</runtime>\n</movie>\n",
         "\xEF\xBB\xBF<movie>\n<runtime>120</runtime>\n</movie>\n"},
    };
    // These run on LF only, unlike the list cases; CRLF handling of values is checked on its own
    // in the test below.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rewriteNfoText(c.before, c.boxes), c.after);
    }
}

// A line break typed inside a value is written with the file's own line end.
TEST(NfoRewrite, LineBreaksInAValueFollowTheFile)
{
    // The value holds a bare '\n' between "one" and "two".
    const NfoBoxes b = boxes({{10, "one\ntwo"}});
    // The file ends its line with CRLF, so the '\n' in the value becomes "\r\n" in the output.
    EXPECT_EQ(rewriteNfoText("<plot>x</plot>\r\n", b), "<plot>one\r\ntwo</plot>\r\n");
    // In an LF file the same value keeps its bare '\n', so no '\r' is ever added where the file
    // has none.
    EXPECT_EQ(rewriteNfoText("<plot>x</plot>\n", b), "<plot>one\ntwo</plot>\n");
}
