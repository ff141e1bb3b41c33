// The editor's rewrite on small .nfo fixtures, checked byte for byte.
#include "detail/nforewrite.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace
{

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

NfoBoxes boxes(std::initializer_list<std::pair<int, std::string>> set)
{
    NfoBoxes b;
    b.fill(kNfoNullBox);
    for (const auto &[box, text] : set)
        b[static_cast<std::size_t>(box - 1)] = text;
    return b;
}

struct Case {
    const char *name;
    NfoBoxes boxes;
    std::string before, after;
};

} // namespace

// Each case runs on an LF file and on the same file with CRLF line ends; the
// lines the list rewrite builds follow the file's line end.
TEST(NfoRewrite, ListRewriteInBothLineEnds)
{
    const std::vector<Case> cases = {
        {"genres indented by two blanks: reversed block at the last genre, tags too",
         boxes({{8, "Drama/Crime/"}}),
         "<?xml version=\"1.0\"?>\n<movie>\n  <title>T</title>\n  <genre>Action</genre>\n"
         "  <genre>Comedy</genre>\n  <tag>Action</tag>\n  <tag>Comedy</tag>\n  <actor>\n"
         "    <name>Anna</name>\n  </actor>\n</movie>\n",
         "<?xml version=\"1.0\"?>\n<movie>\n  <title>T</title>\n  <genre>Crime</genre>\n"
         "  <genre>Drama</genre>\n  <tag>Crime</tag>\n  <tag>Drama</tag>\n  <actor>\n"
         "    <name>Anna</name>\n  </actor>\n</movie>\n"},
        {"genres indented by a tab are not found",
         boxes({{8, "Drama/Crime/"}}),
         "<movie>\n\t<genre>Action</genre>\n\t<genre>Comedy</genre>\n</movie>\n",
         "<movie>\n\t<genre>Action</genre>\n\t<genre>Comedy</genre>\n</movie>\n"},
        {"names indented by four blanks: the first actor loses its name, the last gets C, B, A",
         boxes({{9, "A/B/C"}}),
         "<movie>\n  <actor>\n    <name>X</name>\n    <role>r1</role>\n  </actor>\n  <actor>\n"
         "    <name>Y</name>\n  </actor>\n</movie>\n",
         "<movie>\n  <actor>\n    <role>r1</role>\n  </actor>\n  <actor>\n"
         "    <name>C</name>\n    <name>B</name>\n    <name>A</name>\n  </actor>\n</movie>\n"},
        {"names indented by two blanks: the first block line two deep, the rest four",
         boxes({{9, "A/B/C/"}}),
         "<movie>\n  <name>X</name>\n  <name>Y</name>\n</movie>\n",
         "<movie>\n  <name>C</name>\n    <name>B</name>\n    <name>A</name>\n</movie>\n"},
        {"repeated element texts: the block still lands at the last position",
         boxes({{8, "X/Y"}}),
         "<movie>\n  <genre>A</genre>\n  <genre>B</genre>\n  <genre>A</genre>\n  <set>S</set>\n"
         "</movie>\n",
         "<movie>\n  <genre>Y</genre>\n  <genre>X</genre>\n  <set>S</set>\n</movie>\n"},
        {"a line the user left empty and a missing final line end stay",
         boxes({{8, "X"}}),
         "<movie>\n\n  <genre>A</genre>\n  <genre>B</genre>\n\n</movie>",
         "<movie>\n\n  <genre>X</genre>\n\n</movie>"},
        {"the last element ending the file",
         boxes({{8, "X/Y"}}), "<movie>\n  <genre>A</genre>", "<movie>\n  <genre>Y</genre>\n  <genre>X</genre>"},
        {"elements sharing a line with other text keep that text",
         boxes({{8, "X"}}),
         "<movie>\n<g>  <genre>A</genre>  <genre>B</genre></g>\n</movie>\n",
         "<movie>\n<g>  <genre>X</genre>\n</g>\n</movie>\n"},
        {"two removed elements on one line take the whole line",
         boxes({{8, "X"}}),
         "<movie>\n  <genre>A</genre>  <genre>B</genre>\n  <genre>C</genre>\n</movie>\n",
         "<movie>\n  <genre>X</genre>\n</movie>\n"},
        {"an empty piece between two slashes is kept; no piece leaves the list alone",
         boxes({{8, "a//b"}, {9, ""}}),
         "<movie>\n  <genre>A</genre>\n  <name>N</name>\n</movie>\n",
         "<movie>\n  <genre>b</genre>\n  <genre></genre>\n  <genre>a</genre>\n"
         "  <name>N</name>\n</movie>\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rewriteNfoText(c.before, c.boxes), c.after) << "LF";
        EXPECT_EQ(rewriteNfoText(crlf(c.before), c.boxes), crlf(c.after)) << "CRLF";
    }
}

TEST(NfoRewrite, SingleElements)
{
    const std::vector<Case> cases = {
        {"a plot with the old value twice, in any letter case; other elements keep it",
         boxes({{10, "New"}}),
         "<plot>Same</plot>\n<outline>Same</outline>\n<PLOT>same</PLOT>\n",
         "<plot>New</plot>\n<outline>Same</outline>\n<plot>New</plot>\n"},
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
        {"values are literal text: $1, backslashes and quotes",
         boxes({{1, "a$1\\0'\"&"}}), "<title>T</title>", "<title>a$1\\0'\"&</title>"},
        {"non-ASCII values and letter case beyond ASCII",
         boxes({{1, "新しい"}}),
         "<title>Ärger 映画</title>\n<TITLE>ärger 映画</TITLE>\n",
         "<title>新しい</title>\n<title>新しい</title>\n"},
        {"NULL boxes and boxes without elements change nothing",
         boxes({{12, "2 GB"}, {15, "9.9"}}), "<title>T</title>\n<rating>1</rating>\n",
         "<title>T</title>\n<rating>1</rating>\n"},
        {"a byte-order mark is dropped, everything else stays",
         boxes({{11, "120"}}), "\xEF\xBB\xBF<movie>\n<runtime>90</runtime>\n</movie>\n",
         "<movie>\n<runtime>120</runtime>\n</movie>\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rewriteNfoText(c.before, c.boxes), c.after);
    }
}

TEST(NfoRewrite, LineBreaksInAValueFollowTheFile)
{
    const NfoBoxes b = boxes({{10, "one\ntwo"}});
    EXPECT_EQ(rewriteNfoText("<plot>x</plot>\r\n", b), "<plot>one\r\ntwo</plot>\r\n");
    EXPECT_EQ(rewriteNfoText("<plot>x</plot>\n", b), "<plot>one\ntwo</plot>\n");
}
