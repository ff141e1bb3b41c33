#pragma once
// Finds files through the outside desktop search program's HTTP server: the
// search address, the result pages read 200 hits at a time, and the title
// folders a library refresh takes from them.

#include <cstdint>
#include <string>
#include <vector>

namespace vesk
{

class EverythingSearch
{
public:
    // baseAddress: scheme, host and port as typed; one trailing "/" is ignored.
    explicit EverythingSearch(std::string baseAddress);

    [[nodiscard]] const std::string &baseAddress() const { return m_base; }

    // The address of one result page for the search text.
    [[nodiscard]] std::string pageAddress(const std::string &search, int64_t offset, int count,
                                          const std::string &sort, bool regex) const;

    // Fetches one page, appends the folder of each hit ("/"-terminated, in
    // page order, duplicates kept) and returns the total the server reports
    // (0 when it cannot be read). Sets *answered to whether any body came.
    int64_t page(const std::string &search, std::vector<std::string> &hits, int64_t offset = 0,
                 int count = 32, const std::string &sort = "name", bool regex = false,
                 bool *answered = nullptr) const;

    // All hits of the search: one counting request, then pages of 200.
    [[nodiscard]] std::vector<std::string> search(const std::string &text) const;

    // The refresh's file search for one library folder: the folders of its
    // .nfo files (nfoOnly) or of its video files, one search per extension.
    // Hits that are not existing folders at or under `folder` are dropped.
    [[nodiscard]] std::vector<std::string> titleFolders(const std::string &folder,
                                                        bool nfoOnly) const;

    // True when the server at baseAddress answers with a body.
    static bool reachable(const std::string &baseAddress);

    // The hit folders of one result page and the total it reports.
    static std::vector<std::string> hitsOfPage(const std::string &body);
    static int64_t totalOfPage(const std::string &body);

    static constexpr int kPageSize = 200;

private:
    std::string m_base;
};

} // namespace vesk
