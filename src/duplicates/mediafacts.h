#pragma once
// The facts of a video file that decide which copy to keep, read from its
// headers by the MediaInfo library.

#include <cstdint>
#include <string>

namespace vesk
{

struct MediaFacts {
    double duration = 0; // seconds; 0 when unknown
    int width = 0;
    int height = 0;
    std::int64_t bitrate = 0; // bits per second, the whole file
    std::string codec;        // the first video stream's format ("AVC", "HEVC")
};

// Headers only (a fast parse); any byte path.
MediaFacts readMediaFacts(const std::string &path);

} // namespace vesk
