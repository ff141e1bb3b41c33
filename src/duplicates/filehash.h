#pragma once
// Hashes that say two video files hold the same bytes. The quick hash reads
// three 64 KB pieces (start, middle, end) and is cheap enough for every file
// whose size another file shares; the full hash reads everything and is the
// proof asked for before a copy's files may go.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace vesk
{

inline constexpr std::int64_t kQuickHashPiece = 64 * 1024;

// The size and a hash of the three pieces, as one text ("SIZE:HEX"); none
// when the file cannot be read. Files up to three pieces long are hashed whole.
std::optional<std::string> quickFileHash(const std::string &path, std::int64_t size);

// A hash of the whole file; none when it cannot be read to its end or stop
// was set meanwhile.
std::optional<std::string> fullFileHash(const std::string &path,
                                        const std::atomic<bool> *stop = nullptr);

} // namespace vesk
