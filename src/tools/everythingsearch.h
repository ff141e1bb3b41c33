#pragma once
// Finds files through the outside desktop search program's HTTP server: the
// search address, the result pages read 200 hits at a time, and the title
// folders a library refresh takes from them.

#include "scan/refreshengine.h"
#include "tools/httprequest.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vesk
{

// The failure of a search whose server did not answer (also the popup of the
// reachability test).
inline constexpr const char *kSearchServerDownText = "请检查everthing的http是否开启";

// One search session, as long as one refresh: after a request the server
// did not answer (refused, timed out, over the limits) it is taken as down,
// and every later search of the session returns nothing without asking.
class EverythingSearch
{
public:
    static constexpr int kPageSize = 200;
    // More hits than any library holds: a server whose count has no end
    // cannot keep a refresh asking.
    static constexpr int64_t kMaxHits = 1000000;

    // baseAddress: scheme, host and port as typed; one trailing "/" is ignored.
    // limits apply to every request; maxHits ends a search (tests make it small).
    explicit EverythingSearch(std::string baseAddress, HttpLimits limits = {},
                              int64_t maxHits = kMaxHits);

    [[nodiscard]] const std::string &baseAddress() const { return m_base; }

    // The address of one result page for the search text.
    [[nodiscard]] std::string pageAddress(const std::string &search, int64_t offset, int count,
                                          const std::string &sort, bool regex) const;

    // Fetches one page, appends the folder of each hit ("/"-terminated, in
    // page order, duplicates kept) and returns the total the server reports
    // (0 when it cannot be read). Sets *answered to whether a reply came.
    int64_t page(const std::string &search, std::vector<std::string> &hits, int64_t offset = 0,
                 int count = 32, const std::string &sort = "name", bool regex = false,
                 bool *answered = nullptr) const;

    // All hits of the search: one counting request, then pages of 200 until
    // a page holds fewer than 200 rows, repeats the page before it, or
    // maxHits rows were read. Empty once the server is down.
    [[nodiscard]] std::vector<std::string> search(const std::string &text);

    // The refresh's file search for one library folder: the folders of its
    // .nfo files (nfoOnly) or of its video files, one search per extension.
    // Hits that are not existing folders at or under `folder` are dropped.
    [[nodiscard]] std::vector<std::string> titleFolders(const std::string &folder, bool nfoOnly);

    // Whether a request of this session went unanswered.
    [[nodiscard]] bool serverDown() const { return m_down; }

    // True when the server at baseAddress answers with a body.
    static bool reachable(const std::string &baseAddress, HttpLimits limits = {});

    // The hit folders of one result page and the total it reports. A path
    // holding a NUL byte cannot name a file and is left out.
    static std::vector<std::string> hitsOfPage(const std::string &body);
    static int64_t totalOfPage(const std::string &body);

private:
    std::string m_base;
    HttpLimits m_limits;
    int64_t m_maxHits;
    bool m_down = false;
};

// The refresh's lookup through the server at baseAddress: one search session
// per lookup, so a server that is down costs one time-out per refresh, and
// the refresh fails with kSearchServerDownText instead of finding nothing.
FileSearch fileSearchThrough(const std::string &baseAddress, HttpLimits limits = {});

} // namespace vesk
