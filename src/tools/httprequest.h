#pragma once
// One synchronous HTTP request on libcurl, with browser-like default headers,
// header-name normalisation and cookie bookkeeping. Only http and https are
// spoken and certificates are verified.

#include <cstddef>
#include <cstdint>
#include <string>

namespace vesk
{

// What a request may cost besides its stall time-out: a server that trickles
// its reply must not hold the caller, nor a huge one fill the memory. The
// tests make them small.
struct HttpLimits {
    // The whole request, connecting to the last byte: 0 or less means none.
    int64_t overallMs = 30000;
    // Bytes of reply (headers and body) read at most; a longer reply is
    // dropped as a failure.
    std::size_t maxReplyBytes = std::size_t(64) << 20;
};

enum class HttpMethod { Get = 0, Post, Head, Put, Options, Delete, Trace, Connect };

struct HttpRequest {
    std::string address;
    HttpMethod method = HttpMethod::Get;
    std::string textBody;     // sent when byteBody is empty
    std::string byteBody;     // sent as it is when not empty
    std::string cookies;      // "a=1; b=2", a leading "Cookie:" is dropped
    std::string extraHeaders; // "Name: value" lines separated by "\r\n"
    bool noRedirects = false;
    std::string proxy; // "host:port"
    std::string proxyUser;
    std::string proxyPassword;
    // 1: the credentials are the proxy's (sent as basic authorisation);
    // 0: they are the server's.
    int credentialsTarget = 1;
    // Seconds for connecting and for each stalled send or receive: 0 means
    // 15, -1 leaves libcurl's own limits.
    int timeout = 0;
    HttpLimits limits;
    bool mergeCookies = true;
    bool defaultHeaders = true;
    bool normaliseNames = true;
};

struct HttpReply {
    std::string body;    // empty when no response arrived
    std::string headers; // the final response's header lines, "\r\n" separated
    std::string cookies; // cookies set by the response (merged, see mergeCookies)
    int status = 0;      // 0 when no response arrived
    std::string statusText;
};

// Runs the request on the calling thread. Failures (refused, unreachable,
// timed out, over the limits, a scheme other than http/https) give an empty
// body and status 0; nothing is thrown. Safe to call from several threads at once.
HttpReply httpRequest(const HttpRequest &request);

} // namespace vesk
