#pragma once
// Feeding a video's headers to the MediaInfo library, shared by the
// media-information panel and the duplicates' facts.

#include <cstdint>
#include <string>

namespace MediaInfoLib
{
class MediaInfo;
}

namespace vesk
{

// Opens path (bytes; any name the file system has; regular files only, so a
// FIFO named like a video never blocks) and feeds info through its buffer
// interface, which reads only what the parser asks for; the options are the
// caller's, set before. The file's size goes to *size. False when the file
// cannot be opened or is not a regular file (info is then untouched).
bool parseMediaHeaders(MediaInfoLib::MediaInfo &info, const std::string &path, int64_t *size);

} // namespace vesk
