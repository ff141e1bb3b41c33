#pragma once
// The technical report of a video shown in the media-information panel: the
// MediaInfo library's text report, translated into our field names and cut
// down to the lines a viewer cares about.

#include <string>
#include <vector>

namespace vesk
{

struct MediaReport {
    // False when the file could not be opened for reading at all.
    bool readable = false;
    // The kept lines in report order. A path line is followed by an empty
    // line; a report without one starts with an empty line.
    std::vector<std::string> lines;
    // The picture height as a caption ("1080P"); empty when the report gives
    // none, in which case the caption on screen keeps its earlier text.
    std::string resolution;

    [[nodiscard]] std::string text() const; // lines joined by "\n"
};

// Reads the headers of the file at path (bytes; any name the file system
// has) and keeps the report's lines.
MediaReport mediaReport(const std::string &path);

// The filter over a full report text whose lines are separated by "\n" and
// whose names are padded to a 32-character column followed by " : ".
MediaReport keepReportLines(const std::string &report);

} // namespace vesk
