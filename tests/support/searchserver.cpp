/*
 * Fakes a file-search web service over a fixed list of paths, served through HttpServer. The
 * handler reads the s, o and c query parameters, keeps the files whose lowercased path contains
 * every space-separated term, and renders a page with the hit total and a table of the rows from
 * offset o, at most c of them. offsetsFor reads the recorded requests back to tell which result
 * pages were asked for a given search.
 */
#include "support/searchserver.h"

#include <algorithm>
#include <cstdlib>

namespace vesk::test
{

namespace
{

// Lowers ASCII letters only; other UTF-8 bytes stay as they are, so Chinese terms match byte for
// byte.
std::string lower(std::string text)
{
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Turns + into a space and %XX into the byte it names, e.g. "a%20b" becomes "a b".
std::string decode(const std::string &text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// 1234567 gets a comma at index 4, then at index 1: "1,234,567".
std::string withThousands(int64_t n)
{
    std::string digits = std::to_string(n);
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(static_cast<std::size_t>(i), ",");
    return digits;
}

} // namespace

SearchServer::SearchServer(std::vector<std::string> files) : m_files(std::move(files))
{
    m_server = std::make_unique<HttpServer>([this](const HttpExchange &request) {
        HttpAnswer answer;
        // Any target not starting with "/?" gets a plain page instead of results.
        if (request.target.rfind("/?", 0) != 0) {
            answer.body = "<html><body>search server</body></html>";
            return answer;
        }
        std::vector<std::string> terms;
        const std::string search = lower(parameter(request.target, "s"));
        // Runs of spaces yield empty pieces, which are skipped; an empty search yields no terms,
        // and all_of then matches every file.
        for (std::size_t from = 0; from < search.size();) {
            std::size_t to = search.find(' ', from);
            if (to == std::string::npos)
                to = search.size();
            if (to > from)
                terms.push_back(search.substr(from, to - from));
            from = to + 1;
        }
        std::vector<std::string> hits;
        for (const std::string &file : m_files) {
            const std::string path = lower(file);
            if (std::all_of(terms.begin(), terms.end(), [&](const std::string &t) {
                    return path.find(t) != std::string::npos;
                }))
                hits.push_back(file);
        }
        answer.headers = "Content-Type: text/html; charset=UTF-8\r\n";
        // A missing o or c reads as 0, so a request without c lists no rows but still reports the
        // total.
        answer.body = resultPage(hits, std::atoll(parameter(request.target, "o").c_str()),
                                 std::atoll(parameter(request.target, "c").c_str()));
        return answer;
    });
}

// Compares the decoded s exactly, without lowering; each matching request adds its offset,
// duplicates kept, in arrival order.
std::vector<int64_t> SearchServer::offsetsFor(const std::string &search) const
{
    std::vector<int64_t> out;
    for (const std::string &target : targets())
        if (parameter(target, "s") == search)
            out.push_back(std::atoll(parameter(target, "o").c_str()));
    return out;
}

// The first pair whose name matches exactly wins ("ss=1" does not match s), and its value is
// decoded; an absent parameter gives an empty string.
std::string SearchServer::parameter(const std::string &target, const std::string &name)
{
    const std::size_t query = target.find('?');
    if (query == std::string::npos)
        return std::string();
    std::size_t from = query + 1;
    while (from <= target.size()) {
        std::size_t to = target.find('&', from);
        if (to == std::string::npos)
            to = target.size();
        const std::string pair = target.substr(from, to - from);
        if (pair.rfind(name + "=", 0) == 0)
            return decode(pair.substr(name.size() + 1));
        from = to + 1;
    }
    return std::string();
}

std::string SearchServer::resultPage(const std::vector<std::string> &hits, int64_t offset,
                                     int64_t count)
{
    std::string html = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Search</title>"
                       "</head><body><table><tr><td><p class=\"numresults\">搜索在 " +
                       withThousands(static_cast<int64_t>(hits.size())) +
                       " 结果</p></td></tr></table><table class=\"results\">\n";
    // With 25 hits, o=20 and c=10, end is clamped to 25 and rows 20 to 24 are listed; a negative
    // offset starts at 0.
    const int64_t end = std::min<int64_t>(static_cast<int64_t>(hits.size()), offset + count);
    for (int64_t i = std::max<int64_t>(offset, 0); i < end; ++i) {
        const std::string &file = hits[static_cast<std::size_t>(i)];
        const std::size_t slash = file.rfind('/');
        // "/a/b.mkv" gives folder "/a" and name "b.mkv"; a file at the root, "/b.mkv", gets folder
        // "/".
        const std::string folder = slash == 0 ? "/" : file.substr(0, slash);
        const std::string name = file.substr(slash + 1);
        // Row classes alternate trdata1 and trdata2 by index; size and modification date are the
        // same fixed text for every row.
        html += "<tr class=\"trdata" + std::to_string(i % 2 + 1) +
                "\"><td class=\"file\"><span class=\"nobr\"><nobr><img class=\"icon\" "
                "src=\"/file.gif\" alt=\"\">" +
                name +
                "</nobr></span></td><td class=\"pathdata\"><span class=\"nobr\"><nobr><a href=\"" +
                folder + "\"><span class=\"nobr\"><nobr>" + folder +
                "</nobr></span></a></td><td class=\"sizedata\"><span class=\"nobr\"><nobr>1 KB"
                "</nobr></span></td><td class=\"modifieddata\"><span class=\"nobr\"><nobr><span "
                "class=\"nobr\"><nobr>2024/5/1 10:00</nobr></span></nobr></span></td></tr>\n";
    }
    html += "</table></body></html>\n";
    return html;
}

} // namespace vesk::test
