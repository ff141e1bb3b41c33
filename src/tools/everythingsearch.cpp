#include "tools/everythingsearch.h"

#include "core/datafolder.h"
#include "scan/folderwalker.h"
#include "tools/httprequest.h"
#include "tools/textops.h"

#include <QRegularExpression>
#include <QString>

#include <charconv>

namespace vesk
{

namespace
{

std::string withoutTrailingSlash(std::string address)
{
    if (!address.empty() && address.back() == '/')
        address.pop_back();
    return address;
}

// The five groups are the file name, the link, the path as shown, the size
// and the date; only the path is used. The server writes these tags in one
// fixed case, so the match regards case.
const char *const kResultRow =
    R"re(" alt="">(.*?)</nobr></span></td><td class="pathdata"><span class="nobr"><nobr><a href="(.*?)"><span class="nobr"><nobr>(.*?)</nobr></span></a></td><td class="sizedata"><span class="nobr"><nobr>(.*?)</nobr></span></td><td class="modifieddata"><span class="nobr"><nobr><span class="nobr"><nobr>(.*?)</nobr>)re";

// A hit counts only as a real folder at or under the library folder: the
// server's text is foreign input, and a wrong address must not pull other
// folders (or "..", which would climb out) into a library.
bool isTitleFolderUnder(const std::string &hit, const std::string &folderWithSlash)
{
    if (hit.compare(0, folderWithSlash.size(), folderWithSlash) != 0)
        return false;
    const std::string_view rest = std::string_view(hit).substr(folderWithSlash.size());
    std::size_t from = 0;
    while (from < rest.size()) {
        const std::size_t slash = rest.find('/', from);
        const std::string_view part = rest.substr(from, slash - from);
        if (part.empty() || part == "." || part == "..")
            return false;
        from = slash + 1;
    }
    return folderExists(hit);
}

} // namespace

EverythingSearch::EverythingSearch(std::string baseAddress)
    : m_base(withoutTrailingSlash(std::move(baseAddress)))
{
}

std::string EverythingSearch::pageAddress(const std::string &search, int64_t offset, int count,
                                          const std::string &sort, bool regex) const
{
    return m_base + "/?s=" + urlEncode(search, false) + "&o=" + std::to_string(offset) +
           "&c=" + std::to_string(count) + "&j=0&i=0&w=0&p=0&r=" + (regex ? "1" : "0") +
           "&m=0&path_column=0&size_column=0&date_modified_column=0&date_created_column=0"
           "&attributes_column=0&sort=" +
           sort + "&ascending=1";
}

std::vector<std::string> EverythingSearch::hitsOfPage(const std::string &body)
{
    static const QRegularExpression row(QString::fromUtf8(kResultRow));
    std::vector<std::string> hits;
    const QString text = QString::fromUtf8(body);
    for (auto it = row.globalMatch(text); it.hasNext();) {
        std::string folder = it.next().captured(3).toStdString();
        if (folder.empty() || folder.back() != '/')
            folder += '/';
        hits.push_back(std::move(folder));
    }
    return hits;
}

int64_t EverythingSearch::totalOfPage(const std::string &body)
{
    const std::string mid = textBetween(body, "<p class=\"numresults\">", "结果</p></td>");
    const std::size_t at = mid.rfind("在");
    if (at == std::string::npos)
        return 0;
    std::string number;
    for (const char c : mid.substr(at + std::string_view("在").size()))
        if (c != ',' && c != ' ' && c != '\t' && c != '\r' && c != '\n')
            number += c;
    int64_t total = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), total);
    if (error != std::errc() || end != number.data() + number.size() || total < 0)
        return 0;
    return total;
}

int64_t EverythingSearch::page(const std::string &search, std::vector<std::string> &hits,
                               int64_t offset, int count, const std::string &sort, bool regex,
                               bool *answered) const
{
    HttpRequest request;
    request.address = pageAddress(search, offset, count, sort, regex);
    const std::string body = httpRequest(request).body;
    if (answered)
        *answered = !body.empty();
    for (std::string &hit : hitsOfPage(body))
        hits.push_back(std::move(hit));
    return totalOfPage(body);
}

std::vector<std::string> EverythingSearch::search(const std::string &text) const
{
    std::vector<std::string> hits;
    bool answered = false;
    const int64_t total = page(text, hits, 0, 32, "name", false, &answered);
    hits.clear();
    if (!answered)
        return hits;
    // Half a page or more rounds up, and one more page follows.
    const int64_t pages = (total + kPageSize / 2) / kPageSize + 1;
    for (int64_t i = 1; i <= pages; ++i) {
        const std::size_t before = hits.size();
        page(text, hits, (i - 1) * kPageSize, kPageSize, "name", false, &answered);
        // An empty page ends the list: a server that stops answering, or one
        // whose count is wrong, cannot hold the refresh for page after page.
        if (!answered || hits.size() == before)
            break;
    }
    return hits;
}

std::vector<std::string> EverythingSearch::titleFolders(const std::string &folder,
                                                        bool nfoOnly) const
{
    std::vector<std::string> found;
    const std::string under = withTrailingSlash(folder);
    auto collect = [&](const std::string &text) {
        for (std::string &hit : search(text))
            if (isTitleFolderUnder(hit, under))
                found.push_back(std::move(hit));
    };
    if (nfoOnly) {
        collect(folder + " .nfo");
    } else {
        for (const std::string &extension : videoExtensions())
            collect(folder + " ." + extension);
    }
    return found;
}

bool EverythingSearch::reachable(const std::string &baseAddress)
{
    HttpRequest request;
    request.address = withoutTrailingSlash(baseAddress);
    return !httpRequest(request).body.empty();
}

} // namespace vesk
