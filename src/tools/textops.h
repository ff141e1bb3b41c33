#pragma once
// Small text operations used around HTTP requests and the pages they return.

#include <cstddef>
#include <string>
#include <string_view>

namespace vesk
{

// Percent-encodes every byte as "%XX" (upper-case hex); a blank becomes "+"
// and a NUL byte is dropped. With keepSafe, letters, digits and ' ( ) * - . _
// are copied unchanged.
std::string urlEncode(std::string_view bytes, bool keepSafe);

// The text before the first separator; empty when the separator is absent.
std::string textBefore(std::string_view text, std::string_view separator);

// The text after the first left marker found at or after byte `start` and
// before the next right marker; empty when either is missing. "#引号" in a
// marker stands for a double quote. ignoreCase compares ASCII letters
// without regard to case.
std::string textBetween(std::string_view text, std::string_view left, std::string_view right,
                        std::size_t start = 0, bool ignoreCase = false);

} // namespace vesk
