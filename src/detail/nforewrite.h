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

// Replaces every occurrence of <tag> + current value + </tag> (letters
// compared without regard to case) with <tag> + value + </tag>. The current
// value is the text between the first exact <tag> and the next </tag>, empty
// when either is missing; so an absent element is not added, while an empty
// one that is present receives the value. The text must be valid UTF-8.
std::string replaceElement(std::string_view text, std::string_view tag, std::string_view value);

// The list rewrite of one element kind: every element that starts with the
// exact text "  <tag>" and ends at the next "</tag>" is found in file order;
// all but the last are removed (their line too when nothing else stands on
// it) and the last is replaced by the block of pieces, in reverse order, one
// per line with the text's own line end. Names are indented so that each
// sits four blanks deep where the found element stood two blanks into a
// four-blank indentation. No empty line is left behind; when nothing is found
// the text is returned unchanged.
std::string rewriteList(std::string_view text, std::string_view tag,
                        const std::vector<std::string> &pieces);

// The whole rewrite of a save: the boxes in table order, skipping "NULL".
// A leading UTF-8 byte-order mark is dropped. The text must be valid UTF-8.
std::string rewriteNfoText(std::string_view text, const NfoBoxes &boxes);

} // namespace vesk
