// The media-report normaliser over a report text as the MediaInfo library
// writes it (the library call itself is not fuzzed here).
#include "fuzzsupport.h"

#include "player/mediareport.h"

using namespace vesk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const MediaReport report = keepReportLines(std::string(fuzz::bytesOf(data, size)));
    // The resolution is the height's digits and "P", or nothing.
    if (!report.resolution.empty()) {
        FUZZ_CHECK(report.resolution.back() == 'P');
        for (std::size_t i = 0; i + 1 < report.resolution.size(); ++i)
            FUZZ_CHECK(report.resolution[i] >= '0' && report.resolution[i] <= '9');
    }
    std::string joined;
    for (const std::string &line : report.lines) {
        FUZZ_CHECK(line.find('\n') == std::string::npos);
        joined += line;
    }
    FUZZ_CHECK(report.text().size() ==
               joined.size() + (report.lines.empty() ? 0 : report.lines.size() - 1));
    return 0;
}
