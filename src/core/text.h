#pragma once
// Small text operations every layer shares.

#include <string>
#include <string_view>
#include <vector>

namespace vesk
{

// The pieces between separators: an empty piece between two adjacent
// separators is kept, a trailing separator adds no empty piece.
std::vector<std::string> splitText(std::string_view text, std::string_view separator);

// A text's length as the legacy code page measures it: an ASCII character
// counts 1 byte, any other character 2.
int gbkByteLength(std::string_view utf8);

// The text for one line of a line-based output (veskctl's messages and
// lists): a backslash becomes "\\", a newline "\n", a carriage return "\r"
// and a TAB "\t", so a key or a value can neither break the line nor add a
// field; every other control byte (below 0x20, and DEL) becomes "\xHH" with
// two lower-case hex digits, so an escape sequence in a folder name cannot
// drive the terminal; every other byte stays. printf '%b' gives the bytes back.
std::string oneLineText(std::string_view text);

// Natural order: runs of digits compare by value ("CD2" before "CD10"),
// everything else byte by byte. Negative, 0 or positive as a is before,
// equal to or after b.
int naturalCompare(std::string_view a, std::string_view b);
bool naturalLess(const std::string &a, const std::string &b);

} // namespace vesk
