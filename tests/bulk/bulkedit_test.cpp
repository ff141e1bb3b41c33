// Each edit of a batch changes only its own elements of a real .nfo shape;
// every other byte, the indentation and the line ends stay.
#include "bulk/bulkedit.h"

#include <gtest/gtest.h>

#include <string>

using namespace vesk;

namespace
{

// Feeds applyBulkEdits one edit at a time over .nfo texts in several shapes and compares the
// result with the input after a literal text replacement. Each expected output is derived from the
// input by a literal replacement, so any byte the edit should not touch is checked as well. The
// shapes differ in line ends, indentation, nesting of the set, whether tags mirror genres, and how
// values are spelled (CDATA, character references, attributes, comments). Further tests cover
// edits that change nothing, empty elements, renaming onto an existing actor and bulkEditRefusal's
// checks on names. kKodi uses LF and two-space indents and nests the series name inside <set>.
const std::string kKodi = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
                          "<movie>\n"
                          "  <title>Heat</title>\n"
                          "  <plot>A &amp; B</plot>\n"
                          "  <genre>Crime</genre>\n"
                          "  <genre>Drama</genre>\n"
                          "  <set>\n"
                          "    <name>Heat Collection</name>\n"
                          "    <overview></overview>\n"
                          "  </set>\n"
                          "  <actor>\n"
                          "    <name>Al Pacino</name>\n"
                          "    <role>Hanna</role>\n"
                          "    <thumb>http://x/a.jpg</thumb>\n"
                          "  </actor>\n"
                          "  <actor>\n"
                          "    <name>Robert De Niro</name>\n"
                          "    <role>McCauley</role>\n"
                          "  </actor>\n"
                          "</movie>\n";

// Jellyfin writes CRLF here, genres and tags apart, the set with attributes.
const std::string kJellyfin = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\r\n"
                              "<movie>\r\n"
                              "  <plot><![CDATA[<b>Story</b>]]></plot>\r\n"
                              "  <title>Heat</title>\r\n"
                              "  <genre>Crime</genre>\r\n"
                              "  <tag>favourite-of-dad</tag>\r\n"
                              "  <set tmdbcolid=\"1\">Heat Collection</set>\r\n"
                              "  <actor>\r\n"
                              "    <name>Al Pacino</name>\r\n"
                              "    <type>Actor</type>\r\n"
                              "  </actor>\r\n"
                              "</movie>";

// A scraper's shape: tab indentation, tags a copy of the genres.
const std::string kScraper = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
                             "<movie>\n"
                             "\t<title>ABC-001 标题</title>\n"
                             "\t<num>ABC-001</num>\n"
                             "\t<genre>剧情</genre>\n"
                             "\t<genre>高清</genre>\n"
                             "\t<tag>剧情</tag>\n"
                             "\t<tag>高清</tag>\n"
                             "\t<actor>\n"
                             "\t\t<name>演员甲</name>\n"
                             "\t\t<thumb>a.jpg</thumb>\n"
                             "\t</actor>\n"
                             "</movie>\n";

// Genres as other programs write them: CDATA, a character reference, an
// attribute, a comment between them. The ones that stay keep every byte.
const std::string kWritten = "<movie>\n"
                             "  <genre><![CDATA[Film-Noir]]></genre>\n"
                             "  <!-- from the scraper -->\n"
                             "  <genre>&#x72AF;&#x7F6A;</genre>\n"
                             "  <genre clear=\"true\">Drama</genre>\n"
                             "</movie>\n";

// Replaces only the first occurrence of from. The expectation makes a fragment missing from the
// input show up as a failure, rather than leaving an expected value silently equal to the input.
std::string replaced(std::string text, const std::string &from, const std::string &to)
{
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// One table row: the edit is applied alone to *input and the whole result compared with expected.
struct Case {
    const char *name;
    // A pointer to one of the shared shape constants, so many rows can share an input without
    // copying it.
    const std::string *input;
    BulkEdit edit;
    std::string expected;
};

} // namespace

TEST(BulkEdit, EachEditChangesOnlyItsElements)
{
    // In these rows a new genre goes after the last existing genre, with its indent and line end.
    // Kodi has no tags, Jellyfin's tag is its own and is left, and the scraper's tags mirror the
    // genres, so genre edits there also change the tags. A new actor goes after the last actor,
    // and "&" in a name is written as "&amp;". The series goes into <set><name> when present,
    // otherwise into the set's own text, keeping its attributes. With no set, a <set> is added
    // before </movie>.
    const Case cases[] = {
        {"kodi add genre", &kKodi, {BulkAction::AddGenre, "Thriller"},
         replaced(kKodi, "  <genre>Drama</genre>\n",
                  "  <genre>Drama</genre>\n  <genre>Thriller</genre>\n")},
        {"kodi remove genre", &kKodi, {BulkAction::RemoveGenre, "Crime"},
         replaced(kKodi, "  <genre>Crime</genre>\n", "")},
        {"kodi rename actor keeps role and thumb", &kKodi,
         {BulkAction::RenameActor, "Al Pacino", "Alfredo Pacino"},
         replaced(kKodi, "<name>Al Pacino</name>", "<name>Alfredo Pacino</name>")},
        {"kodi remove actor takes the whole element", &kKodi,
         {BulkAction::RemoveActor, "Al Pacino"},
         replaced(kKodi,
                  "  <actor>\n    <name>Al Pacino</name>\n    <role>Hanna</role>\n"
                  "    <thumb>http://x/a.jpg</thumb>\n  </actor>\n",
                  "")},
        {"kodi add actor laid out as the last", &kKodi, {BulkAction::AddActor, "Val & Kilmer"},
         replaced(kKodi, "  </actor>\n</movie>",
                  "  </actor>\n  <actor>\n    <name>Val &amp; Kilmer</name>\n  </actor>\n</movie>")},
        {"kodi set series into the set's name", &kKodi, {BulkAction::SetSeries, "Mann"},
         replaced(kKodi, "<name>Heat Collection</name>", "<name>Mann</name>")},
        {"kodi clear series", &kKodi, {BulkAction::ClearSeries},
         replaced(kKodi,
                  "  <set>\n    <name>Heat Collection</name>\n    <overview></overview>\n  </set>\n",
                  "")},
        {"jellyfin add genre keeps CRLF and leaves its own tags", &kJellyfin,
         {BulkAction::AddGenre, "Drama"},
         replaced(kJellyfin, "  <genre>Crime</genre>\r\n",
                  "  <genre>Crime</genre>\r\n  <genre>Drama</genre>\r\n")},
        {"jellyfin add actor in CRLF", &kJellyfin, {BulkAction::AddActor, "Val Kilmer"},
         replaced(kJellyfin, "  </actor>\r\n</movie>",
                  "  </actor>\r\n  <actor>\r\n    <name>Val Kilmer</name>\r\n  </actor>\r\n"
                  "</movie>")},
        {"jellyfin set series keeps the attributes", &kJellyfin, {BulkAction::SetSeries, "Mann"},
         replaced(kJellyfin, ">Heat Collection</set>", ">Mann</set>")},
        {"jellyfin clear series", &kJellyfin, {BulkAction::ClearSeries},
         replaced(kJellyfin, "  <set tmdbcolid=\"1\">Heat Collection</set>\r\n", "")},
        {"scraper remove genre takes its tag copy", &kScraper, {BulkAction::RemoveGenre, "高清"},
         replaced(replaced(kScraper, "\t<genre>高清</genre>\n", ""), "\t<tag>高清</tag>\n", "")},
        {"scraper add genre with tab indentation", &kScraper, {BulkAction::AddGenre, "中文字幕"},
         replaced(replaced(kScraper, "\t<genre>高清</genre>\n",
                           "\t<genre>高清</genre>\n\t<genre>中文字幕</genre>\n"),
                  "\t<tag>高清</tag>\n", "\t<tag>高清</tag>\n\t<tag>中文字幕</tag>\n")},
        {"scraper set series where none stands", &kScraper, {BulkAction::SetSeries, "系列A"},
         replaced(kScraper, "</movie>", "\t<set>系列A</set>\n</movie>")},
        {"scraper rename actor", &kScraper, {BulkAction::RenameActor, "演员甲", "演员乙"},
         replaced(kScraper, "<name>演员甲</name>", "<name>演员乙</name>")},
        {"written genres stay as written when one is added", &kWritten,
         {BulkAction::AddGenre, "Crime"},
         replaced(kWritten, "Drama</genre>\n", "Drama</genre>\n  <genre>Crime</genre>\n")},
        {"written genres stay as written when one goes", &kWritten,
         {BulkAction::RemoveGenre, "犯罪"},
         replaced(kWritten, "  <genre>&#x72AF;&#x7F6A;</genre>\n", "")},
        {"the written genre itself can go", &kWritten, {BulkAction::RemoveGenre, "Film-Noir"},
         replaced(kWritten, "  <genre><![CDATA[Film-Noir]]></genre>\n", "")},
    };
    // The removal of "犯罪" matches a genre spelled as character references, and "Film-Noir" matches
    // one in CDATA. Edits therefore compare decoded values while the other genres keep their
    // written bytes.
    for (const Case &c : cases)
        EXPECT_EQ(applyBulkEdits(*c.input, {c.edit}), c.expected) << c.name;
}

TEST(BulkEdit, NothingToDoLeavesEveryByte)
{
    // Each edit here has nothing to change in kKodi. Crime and Al Pacino are already present,
    // Western and Nobody are absent, the series already reads "Heat Collection", and Favourite has
    // no file part.
    const BulkEdit edits[] = {
        {BulkAction::AddGenre, "Crime"},          {BulkAction::RemoveGenre, "Western"},
        {BulkAction::AddActor, "Al Pacino"},      {BulkAction::RemoveActor, "Nobody"},
        {BulkAction::RenameActor, "Nobody", "X"}, {BulkAction::Favourite},
        {BulkAction::SetSeries, "Heat Collection"},
    };
    // The action's number labels a failing row, since BulkEdit has no name of its own.
    for (const BulkEdit &e : edits)
        EXPECT_EQ(applyBulkEdits(kKodi, {e}), kKodi) << int(e.action);
    // kScraper has no <set>, so clearing the series leaves it as it was.
    EXPECT_EQ(applyBulkEdits(kScraper, {{BulkAction::ClearSeries}}), kScraper);
}

TEST(BulkEdit, AnAdditionKeepsEmptyElementsOfTheFile)
{
    // One genre and one actor name are empty. An addition must not drop or fill them.
    const std::string text = "<movie>\n  <genre></genre>\n  <genre>A</genre>\n"
                             "  <actor>\n    <name></name>\n    <role>R</role>\n  </actor>\n"
                             "</movie>\n";
    // The new genre is placed after "A", the last genre, and the empty <genre></genre> before it
    // is kept.
    EXPECT_EQ(applyBulkEdits(text, {{BulkAction::AddGenre, "B"}}),
              replaced(text, "<genre>A</genre>\n", "<genre>A</genre>\n  <genre>B</genre>\n"));
    // The new actor follows the existing one, whose empty name and role stay.
    EXPECT_EQ(applyBulkEdits(text, {{BulkAction::AddActor, "X"}}),
              replaced(text, "  </actor>\n</movie>",
                       "  </actor>\n  <actor>\n    <name>X</name>\n  </actor>\n</movie>"));
}

TEST(BulkEdit, RenameOntoAnActorAlreadyThereDropsTheDuplicate)
{
    // Renaming Al Pacino to a name already present must not leave two Robert De Niro actors. The
    // result is the same as removing Al Pacino.
    EXPECT_EQ(applyBulkEdits(kKodi, {{BulkAction::RenameActor, "Al Pacino", "Robert De Niro"}}),
              applyBulkEdits(kKodi, {{BulkAction::RemoveActor, "Al Pacino"}}));
}

TEST(BulkEdit, UnusableNamesAreRefused)
{
    EXPECT_EQ(bulkEditRefusal({BulkAction::AddGenre, "Drama"}), "");
    // A name of only spaces counts as unusable.
    EXPECT_NE(bulkEditRefusal({BulkAction::AddGenre, "  "}), "");
    // A slash is refused in a genre, yet the last line shows "1/2" accepted as a series.
    EXPECT_NE(bulkEditRefusal({BulkAction::AddGenre, "A/B"}), "");
    // A control character in a name is refused.
    EXPECT_NE(bulkEditRefusal({BulkAction::AddActor, std::string("A\x01")}), "");
    // A lone 0xff byte is not valid UTF-8, so the new name in a rename is refused.
    EXPECT_NE(bulkEditRefusal({BulkAction::RenameActor, "A", "\xff"}), "");
    EXPECT_EQ(bulkEditRefusal({BulkAction::SetSeries, "1/2"}), "");
}
