/*
 * Sends one HTTP request through a libcurl easy handle and gathers the answer into an HttpReply.
 * httpRequest first builds the header list with requestHeaders: the extra lines, then any defaults
 * not already given, then the cookie line. It then points libcurl's body and header callbacks at
 * one Received, which counts every byte against the reply cap, and runs the transfer on the
 * calling thread. The header callback keeps only the last response's lines and status text;
 * receivedCookies takes the Set-Cookie pairs from them, and mergeCookies folds those into the
 * cookies that were sent. Any libcurl failure returns a default reply with status 0 and an empty
 * body.
 */
#include "tools/httprequest.h"

#include "tools/textops.h"

#include <curl/curl.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace vesk
{

namespace
{

// Used for both the connect and the stall time-out when the request's timeout is 0.
constexpr int kDefaultTimeoutSeconds = 15;
constexpr long kMaxRedirects = 10;

using Header = std::pair<std::string, std::string>;

// Strips only space, tab, CR and LF from both ends; an all-blank text gives an empty string.
std::string trimmed(std::string_view text)
{
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::size_t b = 0;
    std::size_t e = text.size();
    while (b < e && isBlank(text[b]))
        ++b;
    while (e > b && isBlank(text[e - 1]))
        --e;
    return std::string(text.substr(b, e - b));
}

// ASCII-only case-insensitive equality, used for header and cookie-prefix names; bytes outside A–Z
// must match exactly.
bool sameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) {
                   return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
               };
               return lower(x) == lower(y);
           });
}

// Pieces between separators; an empty text gives none.
std::vector<std::string> splitAt(std::string_view text, std::string_view separator)
{
    std::vector<std::string> out;
    if (text.empty())
        return out;
    std::size_t from = 0;
    while (true) {
        const std::size_t at = text.find(separator, from);
        if (at == std::string_view::npos) {
            out.emplace_back(text.substr(from));
            return out;
        }
        out.emplace_back(text.substr(from, at - from));
        from = at + separator.size();
        // A trailing separator adds no empty last piece: "a; b; " split at "; " gives "a" and "b",
        // while "a; ; b" keeps the empty middle piece.
        if (from == text.size())
            return out;
    }
}

// content-type -> Content-Type: the first letter of each "-" part upper-cased.
std::string capitalisedName(std::string name)
{
    bool first = true;
    for (char &c : name) {
        if (first && c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        // The flag is recomputed after each character, so a letter is raised only at the start or
        // just after "-": "x-forwarded-for" becomes "X-Forwarded-For".
        first = c == '-';
    }
    return name;
}

// The verb handed to CURLOPT_CUSTOMREQUEST; a value outside the enum falls back to GET.
const char *methodName(HttpMethod method)
{
    switch (method) {
    case HttpMethod::Get:
        return "GET";
    case HttpMethod::Post:
        return "POST";
    case HttpMethod::Head:
        return "HEAD";
    case HttpMethod::Put:
        return "PUT";
    case HttpMethod::Options:
        return "OPTIONS";
    case HttpMethod::Delete:
        return "DELETE";
    case HttpMethod::Trace:
        return "TRACE";
    case HttpMethod::Connect:
        return "CONNECT";
    }
    return "GET";
}

std::string cookiesToSend(const HttpRequest &r)
{
    // The prefix is matched in any case and only at the start, and the rest is trimmed again: "
    // cookie: a=1 " gives "a=1".
    std::string cookies = trimmed(r.cookies);
    if (cookies.size() >= 7 && sameName(std::string_view(cookies).substr(0, 7), "Cookie:"))
        cookies = trimmed(std::string_view(cookies).substr(7));
    return cookies;
}

// The headers to send, in order: the extra lines, the missing defaults, the
// cookie line. Setting a name twice keeps the last value at the first place,
// as a header set by name replaces the earlier one.
std::vector<Header> requestHeaders(const HttpRequest &r)
{
    std::vector<Header> headers;
    // A name already present, in any case, keeps its place and first spelling; only its value is
    // replaced.
    auto set = [&](std::string name, std::string value) {
        for (Header &h : headers)
            if (sameName(h.first, name)) {
                h.second = std::move(value);
                return;
            }
        headers.emplace_back(std::move(name), std::move(value));
    };

    std::vector<std::string> lines;
    // Lines without a colon are dropped here, so the loop below can take line.find(':') as found.
    for (const std::string &line : splitAt(r.extraHeaders, "\r\n"))
        if (line.find(':') != std::string::npos)
            lines.push_back(line);
    if (r.defaultHeaders) {
        // Compared by line name, not as a substring of the whole text, so an
        // extra "Accept-Language" does not suppress the default "Accept".
        auto missing = [&](std::string_view name) {
            return std::none_of(lines.begin(), lines.end(), [&](const std::string &line) {
                return sameName(trimmed(textBefore(line, ":")), name);
            });
        };
        std::vector<Header> defaults = {
            {"Accept", "*/*"},
            {"Referer", r.address},
            {"Accept-Language", "zh-cn"},
            {"User-Agent", "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)"}};
        // Only POST gets the form content type by default; other methods with a body go without
        // one unless an extra line gives it.
        if (r.method == HttpMethod::Post)
            defaults.emplace_back("Content-Type", "application/x-www-form-urlencoded");
        for (const Header &d : defaults)
            if (missing(d.first))
                lines.push_back(d.first + ": " + d.second);
    }
    for (const std::string &line : lines) {
        // The split is at the first colon, so a value may hold colons: "Host: a:8080" keeps
        // "a:8080".
        const std::size_t colon = line.find(':');
        std::string name = trimmed(std::string_view(line).substr(0, colon));
        std::string value = trimmed(std::string_view(line).substr(colon + 1));
        if (name.empty())
            continue;
        // A "Connection: keep-alive" line, in any case, is never sent; other Connection values
        // are.
        if (sameName(name, "Connection") && sameName(value, "keep-alive"))
            continue;
        if (r.normaliseNames)
            name = capitalisedName(std::move(name));
        set(std::move(name), std::move(value));
    }
    // Going through set, the cookie line replaces an extra "Cookie:" header at that header's place
    // instead of adding a second one.
    if (std::string cookies = cookiesToSend(r); !cookies.empty())
        set("Cookie", std::move(cookies));
    return headers;
}

// One instance receives both callbacks' output for a single transfer; bytes counts headers and
// body together, so maxBytes caps their sum.
struct Received {
    std::string body;
    std::vector<std::string> headerLines;
    std::string statusText;
    std::size_t bytes = 0; // headers and body so far
    std::size_t maxBytes = 0;

    // False once the reply grows past the cap: libcurl then ends the
    // transfer with a write error, and the request fails.
    bool take(std::size_t n)
    {
        // Compared as n > maxBytes - bytes so no sum can overflow; bytes never exceeds maxBytes,
        // so the subtraction cannot wrap. With maxBytes 100 and bytes 90, a chunk of 11 is
        // refused.
        if (n > maxBytes - bytes)
            return false;
        bytes += n;
        return true;
    }
};

size_t onBody(char *data, size_t size, size_t count, void *user)
{
    auto *received = static_cast<Received *>(user);
    // Returning anything other than size * count makes libcurl abort the transfer; nothing of the
    // refused chunk is kept.
    if (!received->take(size * count))
        return 0;
    received->body.append(data, size * count);
    return size * count;
}

size_t onHeader(char *data, size_t size, size_t count, void *user)
{
    auto *received = static_cast<Received *>(user);
    if (!received->take(size * count))
        return 0;
    // Each call carries one header line with its CRLF; trimming removes that, and the blank line
    // closing a header block is skipped below.
    std::string line = trimmed(std::string_view(data, size * count));
    if (line.rfind("HTTP/", 0) == 0) {
        // A new response (after a redirect or a 100 Continue): only the
        // final one's headers are reported.
        received->headerLines.clear();
        const std::size_t code = line.find(' ');
        // From "HTTP/1.1 404 Not Found" the text after the second space, "Not Found", is kept;
        // "HTTP/2 200" has no second space and gives an empty text.
        const std::size_t text = code == std::string::npos ? code : line.find(' ', code + 1);
        received->statusText = text == std::string::npos ? std::string() : line.substr(text + 1);
    } else if (!line.empty()) {
        received->headerLines.push_back(std::move(line));
    }
    return size * count;
}

// Keeps only the name=value before the first ";" of each Set-Cookie line: "Set-Cookie: id=7;
// Path=/" adds "id=7"; pairs are joined with "; ".
std::string receivedCookies(const std::vector<std::string> &headerLines)
{
    std::string out;
    for (const std::string &line : headerLines) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos || !sameName(trimmed(line.substr(0, colon)), "Set-Cookie"))
            continue;
        const std::string rest = line.substr(colon + 1);
        const std::string cookie = trimmed(rest.substr(0, rest.find(';')));
        if (cookie.empty())
            continue;
        if (!out.empty())
            out += "; ";
        out += cookie;
    }
    return out;
}

// A cookie without "=" is its whole trimmed text as name.
std::string cookieName(const std::string &cookie)
{
    return trimmed(cookie.substr(0, cookie.find('=')));
}

// A sent cookie whose name arrives again is replaced in place, new ones
// follow, "name=deleted" ones and exact duplicates go.
std::string mergeCookies(const std::string &sent, const std::string &received)
{
    // Example: sent "a=1; b=2" and received "b=3; c=4" give "a=1; b=3; c=4"; receiving "a=deleted"
    // instead removes a.
    std::vector<std::string> incoming = splitAt(received, "; ");
    std::vector<bool> used(incoming.size(), false);
    std::vector<std::string> merged;
    for (const std::string &cookie : splitAt(sent, "; ")) {
        std::string kept = cookie;
        // When a name arrives twice, the later one takes the slot and both are marked used, so
        // neither is appended again.
        for (std::size_t i = 0; i < incoming.size(); ++i)
            if (cookieName(incoming[i]) == cookieName(cookie)) {
                kept = incoming[i];
                used[i] = true;
            }
        merged.push_back(std::move(kept));
    }
    for (std::size_t i = 0; i < incoming.size(); ++i)
        if (!used[i])
            merged.push_back(incoming[i]);

    std::string out;
    std::vector<std::string> seen;
    for (const std::string &cookie : merged) {
        const bool deleted =
            cookie.size() >= 8 && cookie.compare(cookie.size() - 8, 8, "=deleted") == 0;
        if (deleted || std::find(seen.begin(), seen.end(), cookie) != seen.end())
            continue;
        seen.push_back(cookie);
        if (!out.empty())
            out += "; ";
        out += cookie;
    }
    return out;
}

// These let unique_ptr free the easy handle and the header list on every return path.
struct CurlDeleter {
    void operator()(CURL *curl) const { curl_easy_cleanup(curl); }
};
struct SlistDeleter {
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};

} // namespace

HttpReply httpRequest(const HttpRequest &r)
{
    // curl_global_init is not itself thread-safe, so call_once runs it a single time even when the
    // first requests start on several threads.
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    HttpReply reply;
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    // An empty address returns the empty reply without contacting anything.
    if (!curl || r.address.empty())
        return reply;
    CURL *c = curl.get();

    Received received;
    received.maxBytes = r.limits.maxReplyBytes;
    curl_easy_setopt(c, CURLOPT_URL, r.address.c_str());
    // The address is typed by the user: no file://, no other schemes, also
    // not through a redirect.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for its time-outs, which matters when requests run on
    // several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &received);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &received);
    // When followed, redirects stop after kMaxRedirects hops, which fails the request.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, r.noRedirects ? 0L : 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, kMaxRedirects);

    if (r.timeout >= 0) {
        // Any negative timeout skips this block. With 0, connecting gets 15 s, and a transfer
        // below 1 byte/s for 15 s ends.
        const long seconds = r.timeout == 0 ? kDefaultTimeoutSeconds : r.timeout;
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, seconds);
        // A send or receive that stalls this long ends the request, while a
        // large body that keeps flowing is not cut off.
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, seconds);
    }
    // A reply that trickles in never stalls long enough for the limit above.
    if (r.limits.overallMs > 0)
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(r.limits.overallMs));
    // A length announced over the cap ends the request before the body comes.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(std::min<std::size_t>(
                         r.limits.maxReplyBytes, std::numeric_limits<curl_off_t>::max())));

    if (!r.proxy.empty()) {
        curl_easy_setopt(c, CURLOPT_PROXY, r.proxy.c_str());
        // Keeps a proxy's CONNECT response headers out of onHeader, so they are neither reported
        // nor counted against the cap.
        curl_easy_setopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        if (!r.proxyUser.empty()) {
            // Any value other than 1 sends the credentials as the server's login.
            if (r.credentialsTarget == 1) {
                curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, r.proxyUser.c_str());
                curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, r.proxyPassword.c_str());
                curl_easy_setopt(c, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
            } else {
                curl_easy_setopt(c, CURLOPT_USERNAME, r.proxyUser.c_str());
                curl_easy_setopt(c, CURLOPT_PASSWORD, r.proxyPassword.c_str());
            }
        }
    }

    // byteBody wins whenever it is non-empty; textBody is sent otherwise.
    const std::string &body = r.byteBody.empty() ? r.textBody : r.byteBody;
    if (r.method == HttpMethod::Head) {
        curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    } else if (r.method == HttpMethod::Post || !body.empty()) {
        // A non-POST method with a body still goes through POSTFIELDS, with CUSTOMREQUEST changing
        // only the verb. body refers into r, which outlives curl_easy_perform, so the pointer
        // stays valid for the transfer.
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
        if (r.method != HttpMethod::Post)
            curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, methodName(r.method));
    } else if (r.method != HttpMethod::Get) {
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, methodName(r.method));
    }

    std::unique_ptr<curl_slist, SlistDeleter> headerList;
    for (const Header &h : requestHeaders(r)) {
        // "Name;" is libcurl's way to send a header with an empty value.
        const std::string line = h.second.empty() ? h.first + ";" : h.first + ": " + h.second;
        curl_slist *grown = curl_slist_append(headerList.get(), line.c_str());
        if (!grown)
            return reply;
        // curl_slist_append returns the head of the same, now longer, list, so ownership is
        // released before reset to keep the list from being freed. On a failed append the old list
        // is still owned and freed on return.
        headerList.release();
        headerList.reset(grown);
    }
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headerList.get());

    // Any transfer error, the byte cap included, returns the empty reply; an HTTP error status
    // such as 404 still counts as a reply here.
    if (curl_easy_perform(c) != CURLE_OK)
        return reply;

    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    reply.status = static_cast<int>(status);
    reply.statusText = std::move(received.statusText);
    reply.body = std::move(received.body);
    for (const std::string &line : received.headerLines) {
        if (!reply.headers.empty())
            reply.headers += "\r\n";
        reply.headers += line;
    }
    // Without merging, or with no cookies sent, reply.cookies holds only what this response set.
    reply.cookies = receivedCookies(received.headerLines);
    const std::string sent = cookiesToSend(r);
    if (r.mergeCookies && !sent.empty())
        reply.cookies = mergeCookies(sent, reply.cookies);
    return reply;
}

} // namespace vesk
