#include "tools/everythingsearch.h"

#include "core/datafolder.h"
#include "scan/folderwalker.h"
#include "tools/httprequest.h"
#include "tools/textops.h"

#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <charconv>
#include <memory>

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

// One result row: the file name and the folder (with its closing "/").
struct Row {
    std::string name;
    std::string folder;
    bool operator==(const Row &) const = default;
};

// The rows of a page, their bytes as the server sent them: the pattern is
// plain ASCII, so matching the body read as Latin-1 and turning the groups
// back into Latin-1 gives every byte back, a folder name that is not UTF-8
// included.
std::vector<Row> rowsOfPage(const std::string &body)
{
    static const QRegularExpression row(QString::fromLatin1(kResultRow));
    std::vector<Row> rows;
    const QString text = QString::fromLatin1(body.data(), static_cast<qsizetype>(body.size()));
    for (auto it = row.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        std::string folder = match.captured(3).toLatin1().toStdString();
        if (folder.empty() || folder.back() != '/')
            folder += '/';
        rows.push_back({match.captured(1).toLatin1().toStdString(), std::move(folder)});
    }
    return rows;
}

// A path holding a NUL passes a test of its whole text while a system call
// sees only the part before the NUL; such a hit is dropped before any test.
bool canBePath(const std::string &path)
{
    return path.find('\0') == std::string::npos;
}

struct PageReply {
    bool answered = false;
    std::vector<Row> rows;
    int64_t total = 0;
};

PageReply fetchPage(const std::string &address, const HttpLimits &limits)
{
    HttpRequest request;
    request.address = address;
    request.limits = limits;
    const HttpReply reply = httpRequest(request);
    PageReply page;
    page.answered = reply.status != 0;
    page.rows = rowsOfPage(reply.body);
    page.total = EverythingSearch::totalOfPage(reply.body);
    return page;
}

} // namespace

EverythingSearch::EverythingSearch(std::string baseAddress, HttpLimits limits, int64_t maxHits)
    : m_base(withoutTrailingSlash(std::move(baseAddress))), m_limits(limits),
      m_maxHits(std::max<int64_t>(maxHits, 0))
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
    std::vector<std::string> hits;
    for (Row &row : rowsOfPage(body))
        if (canBePath(row.folder))
            hits.push_back(std::move(row.folder));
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
    PageReply reply = fetchPage(pageAddress(search, offset, count, sort, regex), m_limits);
    if (answered)
        *answered = reply.answered;
    for (Row &row : reply.rows)
        if (canBePath(row.folder))
            hits.push_back(std::move(row.folder));
    return reply.total;
}

std::vector<std::string> EverythingSearch::search(const std::string &text)
{
    std::vector<std::string> hits;
    if (m_down)
        return hits;
    const PageReply first = fetchPage(pageAddress(text, 0, 32, "name", false), m_limits);
    if (!first.answered) {
        m_down = true;
        return hits;
    }
    // Half a page or more rounds up, and one more page follows. The count is
    // the server's word: no more pages than maxHits fill.
    const int64_t total = std::min(first.total, m_maxHits);
    const int64_t pages = (total + kPageSize / 2) / kPageSize + 1;
    std::vector<Row> previous;
    int64_t rowsRead = 0;
    for (int64_t i = 1; i <= pages; ++i) {
        PageReply reply =
            fetchPage(pageAddress(text, (i - 1) * kPageSize, kPageSize, "name", false), m_limits);
        if (!reply.answered) {
            m_down = true;
            break;
        }
        // A server that answers every offset with the same page has nothing more.
        if (i > 1 && reply.rows == previous)
            break;
        const int64_t taken = std::min<int64_t>(static_cast<int64_t>(reply.rows.size()),
                                                m_maxHits - rowsRead);
        for (int64_t r = 0; r < taken; ++r) // copied: the rows stay for the next comparison
            if (const Row &row = reply.rows[static_cast<std::size_t>(r)]; canBePath(row.folder))
                hits.push_back(row.folder);
        rowsRead += taken;
        // A short page is the last one, whatever the count said.
        if (reply.rows.size() < static_cast<std::size_t>(kPageSize) || rowsRead >= m_maxHits)
            break;
        previous = std::move(reply.rows);
    }
    return hits;
}

std::vector<std::string> EverythingSearch::titleFolders(const std::string &folder, bool nfoOnly)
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
        for (const std::string &extension : videoExtensions()) {
            if (m_down)
                break;
            collect(folder + " ." + extension);
        }
    }
    return found;
}

bool EverythingSearch::reachable(const std::string &baseAddress, HttpLimits limits)
{
    HttpRequest request;
    request.address = withoutTrailingSlash(baseAddress);
    request.limits = limits;
    return !httpRequest(request).body.empty();
}

FileSearch fileSearchThrough(const std::string &baseAddress, HttpLimits limits)
{
    auto session = std::make_shared<EverythingSearch>(baseAddress, limits);
    return [session](const std::string &folder, bool nfoOnly) {
        FileSearchResult result;
        result.titleFolders = session->titleFolders(folder, nfoOnly);
        if (session->serverDown())
            result.failure = kSearchServerDownText;
        return result;
    };
}

} // namespace vesk
