#pragma once
// The NFO editor's rewrite of an .nfo text, as pure functions over bytes.
// Only the elements a box names change; every other byte of the file stays
// as it was.

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace vesk
{

inline constexpr int kNfoBoxCount = 15;
// A box holding exactly this text leaves its field unchanged.
inline constexpr const char *kNfoNullBox = "NULL";

// The fifteen edit boxes 详情编辑框1..15, box 1 at index 0.
using NfoBoxes = std::array<std::string, kNfoBoxCount>;

enum class NfoList { None, GenresAndTags, Names };

struct NfoBoxField {
    const char *column;                  // the catalogue column the box is saved to
    std::vector<const char *> elements;  // single elements rewritten, in order ("title", "id", ...)
    NfoList list = NfoList::None;
};
// The boxes in the order a save handles them (index = box - 1).
const std::array<NfoBoxField, kNfoBoxCount> &nfoBoxFields();

// "\r\n" when the text's first line ends with "\r\n", else "\n".
std::string_view lineEndOf(std::string_view text);

// The genres and actors boxes take a line break as they take "/": the box
// text with every line break ("\r\n", "\r" or "\n") made a "/".
std::string listBoxText(std::string_view box);
// The pieces of such a box, split at "/" and at line breaks, each without
// blanks at its ends.
std::vector<std::string> splitListBox(std::string_view box);

// Text that may stand in an XML file: no control character other than TAB,
// LF and CR, no U+FFFE or U+FFFF. Expects UTF-8.
bool isXmlSafeText(std::string_view text);

// Boxes whose text is the one the editor filled them with become "NULL":
// only what the person changed is saved.
NfoBoxes changedBoxes(const NfoBoxes &typed, const NfoBoxes &filled);

// Gives every <tag> element that holds the current value (tag names and
// values compared without regard to case) the escaped value instead. The
// current value is the raw text of the first <tag> element; so an absent
// element is not added, while an empty one that is present, or a
// self-closing one, receives the value. Elements are found as an XML reader
// finds them: with attributes (kept) and never inside comments, CDATA or
// processing instructions. The text must be valid UTF-8.
std::string replaceElement(std::string_view text, std::string_view tag, std::string_view value);

// The genres box: the <genre> elements become the pieces, in the order
// typed, where the first one stood and with its indentation; the <tag>
// elements follow only when they held exactly the genres. A file without
// genres gets them before its root's closing tag.
// keepEmpty keeps empty pieces as empty elements (a list taken from the
// file, not typed).
std::string rewriteGenres(std::string_view text, const std::vector<std::string> &pieces,
                          bool keepEmpty = false);

// The actors box: an <actor> whose name is kept stays as it is; a removed
// name takes its whole element (role, thumb and all) with it; an added name
// gets an element of its own after the last actor, laid out as that one is.
// Only a correction keeps an element: a name typed at the same place in the
// list as a removed one, spelled closely (at most a third of its characters
// differ), takes the removed element's place with its role and thumb. Any
// other new name is another person and gets an element of its own.
std::string rewriteActors(std::string_view text, const std::vector<std::string> &names,
                          bool keepEmpty = false);

// The decoded texts of the <genre> elements, and of the names of the
// <actor> elements, in file order: the lists the two rewrites above start from.
std::vector<std::string> genresOf(std::string_view text);
std::vector<std::string> actorNamesOf(std::string_view text);

// Every <actor> whose name is `from` gets the name `to`; its role, thumb and
// place stay. An actor already named `to` beside it makes `from` a duplicate,
// whose element goes instead.
std::string renameActor(std::string_view text, std::string_view from, std::string_view to);

// The series: the first <set> (its <name> in Kodi's form) gets the value, as
// the editor's series box does; with addWhenMissing a file without a set gets
// "<set>value</set>" before its root's closing tag.
std::string setSeries(std::string_view text, std::string_view value, bool addWhenMissing);
// Removes every <set> element, with its line when it stands alone on it.
std::string clearSeries(std::string_view text);

// The whole rewrite of a save: the boxes in table order, skipping "NULL".
// Every byte outside the changed elements stays, the line ends of the file
// are used for new lines, and typed text is escaped for XML. The text must
// be valid UTF-8.
std::string rewriteNfoText(std::string_view text, const NfoBoxes &boxes);

} // namespace vesk
