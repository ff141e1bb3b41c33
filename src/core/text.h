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

} // namespace vesk
