#pragma once
// The form of a title's code two copies share however it was written:
// "ABC-123", "abc123", "ABC_123-cd1" and " abc 123 " are the same film.

#include <string>
#include <string_view>

namespace vesk
{

struct CodeKey {
    std::string base; // upper case, without blanks, "-", "_" or part suffix; empty: no code
    int part = 0;     // the part number of a suffix ("-cd2", "_part2", "-B"), 0 without one
};

// Splits a part suffix off (cd/part/pt/disc/disk + number, or a single
// trailing letter A-F after a separator that follows digits) and folds case,
// blanks, "-" and "_". Non-ASCII characters are kept as they are.
CodeKey normaliseCode(std::string_view code);

// Two titles of one code are parts of one film, not copies of each other,
// when both carry a part suffix and the parts differ.
inline bool arePartsOfOneTitle(const CodeKey &a, const CodeKey &b)
{
    return a.part != 0 && b.part != 0 && a.part != b.part;
}

} // namespace vesk
