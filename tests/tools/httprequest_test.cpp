// The HTTP helper against a real server on 127.0.0.1.
#include "support/httpserver.h"
#include "tools/httprequest.h"
#include "tools/textops.h"

#include <gtest/gtest.h>

#include <strings.h>

using namespace vesk;
using test::HttpAnswer;
using test::HttpExchange;
using test::HttpServer;

namespace
{

// The values of every header line with this name (any letter case).
std::vector<std::string> headerValues(const std::string &headers, const std::string &name)
{
    // Splits the header block on CRLF and matches a line when the name, compared without regard to
    // letter case, is followed directly by a colon. The value is read from two characters past the
    // name, so one space after the colon is assumed: "set-cookie: theme=dark" gives "theme=dark".
    std::vector<std::string> out;
    std::size_t from = 0;
    while (from < headers.size()) {
        std::size_t to = headers.find("\r\n", from);
        if (to == std::string::npos)
            to = headers.size();
        const std::string line = headers.substr(from, to - from);
        if (line.size() > name.size() && line[name.size()] == ':' &&
            strncasecmp(line.c_str(), name.c_str(), name.size()) == 0)
            out.push_back(line.substr(name.size() + 2));
        // Steps over the CRLF; for a last line without CRLF, to equals the size, and this moves
        // past the end, which ends the loop.
        from = to + 2;
    }
    return out;
}

} // namespace

// With false, urlEncode turns every byte into %XX except a space, which becomes '+'. With true,
// letters, digits and -_.*'() stay as they are, while ~ and / are encoded. The NUL byte adds
// nothing to the output, yet the é after it is still encoded. textBetween takes an optional start
// offset and a flag that ignores letter case, and gives "" when the end marker is missing or the
// offset lies past the text.
TEST(TextOps, EncodeBeforeBetween)
{
    EXPECT_EQ(urlEncode("a b", false), "%61+%62");
    EXPECT_EQ(urlEncode("a b", true), "a+b");
    EXPECT_EQ(urlEncode(std::string("A-z_0.*'()~/\0é", 15), true), "A-z_0.*'()%7E%2F%C3%A9");
    EXPECT_EQ(urlEncode("/电 .nfo", false), "%2F%E7%94%B5+%2E%6E%66%6F");

    EXPECT_EQ(textBefore("key=value=x", "="), "key");
    EXPECT_EQ(textBefore("no separator", "="), "");

    EXPECT_EQ(textBetween("<a>1</a><a>2</a>", "<a>", "</a>"), "1");
    // Starting at offset 3 skips the first "<a>", so the next one found is at 8, which gives "2".
    EXPECT_EQ(textBetween("<a>1</a><a>2</a>", "<a>", "</a>", 3), "2");
    EXPECT_EQ(textBetween("<A>1</a>", "<a>", "</A>", 0, true), "1");
    EXPECT_EQ(textBetween("<A>1</a>", "<a>", "</a>"), "");
    // As this case shows, the token #引号 in a marker matches the double quote in the text.
    EXPECT_EQ(textBetween(R"(href="x.html" )", "href=#引号", "#引号"), "x.html");
    EXPECT_EQ(textBetween("<a>open", "<a>", "</a>"), "");
    EXPECT_EQ(textBetween("x", "<a>", "</a>", 99), "");
}

// The reply headers leave out the status line, and the body keeps its NUL byte (10 bytes). The
// cookies come from every Set-Cookie line, in any letter case, joined with "; " and without
// attributes such as Path.
TEST(HttpRequest, GetSendsDefaultHeadersAndReadsTheReply)
{
    HttpServer server([](const HttpExchange &) {
        HttpAnswer a;
        a.headers =
            "X-Reply: yes\r\nSet-Cookie: sid=42; Path=/; HttpOnly\r\nset-cookie: theme=dark\r\n";
        a.body = std::string("body\0bytes", 10);
        return a;
    });

    HttpRequest plain;
    plain.address = server.base() + "/page?q=1";
    const HttpReply reply = httpRequest(plain);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.statusText, "OK");
    EXPECT_EQ(reply.body, std::string("body\0bytes", 10));
    EXPECT_NE(reply.headers.find("X-Reply: yes"), std::string::npos);
    EXPECT_EQ(reply.headers.find("HTTP/1.1"), std::string::npos);
    EXPECT_EQ(reply.cookies, "sid=42; theme=dark");

    // Extra headers keep their own user agent (any letter case), get their
    // names capitalised, and a keep-alive line is not sent.
    HttpRequest custom = plain;
    // Accept-Language has no CRLF after it and is still sent, and it replaces the default zh-cn.
    custom.extraHeaders = "user-agent: probe/1\r\nx-custom-name: v\r\nConnection: keep-alive\r\n"
                          "Accept-Language: en";
    httpRequest(custom);

    const auto sent = server.exchanges();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].method, "GET");
    EXPECT_EQ(sent[0].target, "/page?q=1");
    EXPECT_EQ(headerValues(sent[0].headers, "Accept"), std::vector<std::string>{"*/*"});
    EXPECT_EQ(headerValues(sent[0].headers, "Referer"), std::vector<std::string>{plain.address});
    EXPECT_EQ(headerValues(sent[0].headers, "Accept-Language"), std::vector<std::string>{"zh-cn"});
    EXPECT_EQ(headerValues(sent[0].headers, "User-Agent"),
              std::vector<std::string>{"Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)"});
    EXPECT_TRUE(headerValues(sent[0].headers, "Content-Type").empty());

    EXPECT_EQ(headerValues(sent[1].headers, "User-Agent"), std::vector<std::string>{"probe/1"});
    EXPECT_NE(sent[1].headers.find("X-Custom-Name: v"), std::string::npos);
    EXPECT_EQ(headerValues(sent[1].headers, "Accept-Language"), std::vector<std::string>{"en"});
    EXPECT_EQ(headerValues(sent[1].headers, "Accept"), std::vector<std::string>{"*/*"});
    EXPECT_EQ(sent[1].headers.find("keep-alive"), std::string::npos);
}

// The request's cookies text is sent without its "Cookie: " prefix. With merging on, b is updated
// in place, "a=deleted" removes a, d is kept and the new c is appended. So "a=1; b=2; d=5" becomes
// "b=3; d=5; c=4".
TEST(HttpRequest, CookiesAreSentAndMerged)
{
    HttpServer server([](const HttpExchange &) {
        HttpAnswer a;
        a.headers = "Set-Cookie: b=3; Path=/\r\nSet-Cookie: a=deleted\r\nSet-Cookie: c=4\r\n";
        a.body = "ok";
        return a;
    });
    HttpRequest r;
    r.address = server.base() + "/";
    r.cookies = "Cookie: a=1; b=2; d=5";
    EXPECT_EQ(httpRequest(r).cookies, "b=3; d=5; c=4");
    EXPECT_EQ(headerValues(server.exchanges()[0].headers, "Cookie"),
              std::vector<std::string>{"a=1; b=2; d=5"});

    // Without merging, only the reply's own cookies come back, in the order they were set, and
    // "a=deleted" is kept as text.
    r.mergeCookies = false;
    EXPECT_EQ(httpRequest(r).cookies, "b=3; a=deleted; c=4");
}

TEST(HttpRequest, MethodsBodiesAndRedirects)
{
    HttpServer server([](const HttpExchange &e) {
        HttpAnswer a;
        if (e.target == "/old") {
            a.status = 302;
            a.headers = "Location: /new\r\n";
        } else {
            a.body = e.method + ":" + e.body;
        }
        return a;
    });
    // A text body is sent with the form content type, and the echo shows the method and body the
    // server received.
    HttpRequest post;
    post.address = server.base() + "/form";
    post.method = HttpMethod::Post;
    post.textBody = "x=1";
    EXPECT_EQ(httpRequest(post).body, "POST:x=1");
    EXPECT_EQ(headerValues(server.exchanges().back().headers, "Content-Type"),
              std::vector<std::string>{"application/x-www-form-urlencoded"});

    HttpRequest put = post;
    put.method = HttpMethod::Put;
    // The copy still holds textBody "x=1", but byteBody is what gets sent, including its NUL byte.
    put.byteBody = std::string("\x01\x00\x02", 3);
    EXPECT_EQ(httpRequest(put).body, std::string("PUT:\x01\x00\x02", 7));

    HttpRequest redirected;
    redirected.address = server.base() + "/old";
    // The 302 is followed with a GET to /new, and the reply of /new is returned.
    const HttpReply followed = httpRequest(redirected);
    EXPECT_EQ(followed.status, 200);
    EXPECT_EQ(followed.body, "GET:");
    EXPECT_EQ(server.exchanges().back().target, "/new");

    // With noRedirects, the 302 itself is returned along with its Location header.
    redirected.noRedirects = true;
    const HttpReply stopped = httpRequest(redirected);
    EXPECT_EQ(stopped.status, 302);
    EXPECT_NE(stopped.headers.find("Location: /new"), std::string::npos);
}

// Every kind of failure, whether before connecting, while waiting or from an unusable address,
// ends as status 0 with an empty body rather than as an error.
TEST(HttpRequest, FailuresGiveAnEmptyBodyAndStatusZero)
{
    // accepts the request and never answers
    HttpServer silent([](const HttpExchange &) {
        HttpAnswer a;
        a.silent = true;
        return a;
    });
    struct Case {
        const char *what;
        std::string address;
        int timeout;
    };
    const Case cases[] = {
        {"nothing listens", "http://127.0.0.1:" + std::to_string(test::unusedPort()) + "/", 0},
        {"no answer within the time-out", silent.base() + "/", 1},
        {"not http", "file:///etc/hostname", 0},
        {"no address", "", 0},
    };
    for (const Case &c : cases) {
        HttpRequest r;
        r.address = c.address;
        r.timeout = c.timeout;
        const HttpReply reply = httpRequest(r);
        EXPECT_EQ(reply.body, "") << c.what;
        EXPECT_EQ(reply.status, 0) << c.what;
    }
}

TEST(HttpRequest, AReplyPastTheLimitsIsDroppedAsAFailure)
{
    const std::string big(100 * 1024, 'x');
    HttpServer server([&](const HttpExchange &exchange) {
        HttpAnswer a;
        if (exchange.target == "/silent") {
            a.silent = true;
        } else if (exchange.target == "/trickle") {
            a.body = std::string(200, 't'); // 20 s at 100 ms a byte, never stalled
            a.byteDelayMs = 100;
        } else {
            a.body = exchange.target == "/small" ? std::string(1000, 's') : big;
            a.withoutLength = exchange.target == "/unannounced";
        }
        return a;
    });
    struct Case {
        const char *target;
        bool arrives;
    };
    const Case cases[] = {
        {"/small", true},
        {"/announced", false},   // its length says too much before the body comes
        {"/unannounced", false}, // read up to the cap, then dropped
        {"/trickle", false},     // a byte now and then keeps the stall limit away
        {"/silent", false},      // the overall limit ends it long before the stall limit
    };
    // Each request may take 500 ms overall and at most 64 KiB of reply. Only /small, at 1000
    // bytes, stays within both limits. The 100 KiB reply and the 200-byte trickle, which needs 20
    // s in total, break one limit each.
    for (const Case &c : cases) {
        HttpRequest r;
        r.address = server.base() + c.target;
        r.limits.overallMs = 500;
        r.limits.maxReplyBytes = 64 * 1024;
        const HttpReply reply = httpRequest(r);
        EXPECT_EQ(reply.status != 0, c.arrives) << c.target;
        EXPECT_EQ(reply.body.size(), c.arrives ? 1000u : 0u) << c.target;
    }
    // Without the cap the same reply arrives whole.
    HttpRequest whole;
    whole.address = server.base() + "/unannounced";
    // Under the default limits the full 102400 bytes arrive, even with no length announced.
    EXPECT_EQ(httpRequest(whole).body, big);
}
