/*
 * Runs a loopback HTTP server for tests. The constructor binds a kernel-chosen port, listens and
 * starts one serving thread; serve accepts one connection at a time, reads a single request,
 * records it under the mutex, asks the handler for an answer, writes it and closes. The destructor
 * shuts the listener down to end accept, joins the thread, then closes connections held open for
 * silent answers. exchanges() and targets() hand out copies, so any thread may read them while
 * serving continues.
 */
#include "support/httpserver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace vesk::test
{

namespace
{

// Port 0 lets the kernel pick a free port, which getsockname reads back into port; failures throw
// std::runtime_error.
int listenOnLoopback(int &port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("socket");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
        ::close(fd);
        throw std::runtime_error("bind");
    }
    port = ntohs(addr.sin_port);
    return fd;
}

// MSG_NOSIGNAL keeps a client that has gone away from raising SIGPIPE; an error or a zero-byte
// send returns false.
bool sendAll(int fd, const std::string &bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads one request: the head up to the blank line, then Content-Length bytes.
bool readRequest(int fd, HttpExchange &out)
{
    std::string data;
    char buffer[8192];
    std::size_t headEnd = std::string::npos;
    // Reads until the blank line; bytes already received past it are kept as the start of the
    // body.
    while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    const std::string head = data.substr(0, headEnd);
    const std::size_t lineEnd = head.find("\r\n");
    const std::string requestLine = head.substr(0, lineEnd);
    // For "GET /?s=a HTTP/1.1", sp1 is 3 and sp2 is 9, so the target is the 5 bytes "/?s=a".
    const std::size_t sp1 = requestLine.find(' ');
    const std::size_t sp2 = requestLine.rfind(' ');
    // A request line with fewer than two spaces is rejected.
    if (sp1 == std::string::npos || sp2 <= sp1)
        return false;
    out.method = requestLine.substr(0, sp1);
    out.target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
    out.headers = lineEnd == std::string::npos ? std::string() : head.substr(lineEnd + 2);

    std::size_t length = 0;
    std::size_t from = 0;
    while (from < out.headers.size()) {
        std::size_t to = out.headers.find("\r\n", from);
        if (to == std::string::npos)
            to = out.headers.size();
        const std::string line = out.headers.substr(from, to - from);
        // Matched case-insensitively; the last Content-Length wins, and none means 0, so the body
        // is whatever arrived with the head.
        if (strncasecmp(line.c_str(), "content-length:", 15) == 0)
            length = std::strtoul(line.c_str() + 15, nullptr, 10);
        from = to + 2;
    }
    out.body = data.substr(headEnd + 4);
    // Reads until at least length bytes; extra bytes stay in the body.
    while (out.body.size() < length) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        out.body.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

} // namespace

HttpServer::HttpServer(Handler handler) : m_handler(std::move(handler))
{
    // Connections queue in the backlog while serve handles the current one.
    m_listener = listenOnLoopback(m_port);
    if (::listen(m_listener, 64) != 0) {
        ::close(m_listener);
        throw std::runtime_error("listen");
    }
    // Started last, once m_listener and m_port are set.
    m_thread = std::thread([this] { serve(); });
}

HttpServer::~HttpServer()
{
    // Shutting the listener down wakes the blocked accept.
    ::shutdown(m_listener, SHUT_RDWR);
    // Joined before closing anything, so serve no longer touches m_listener or m_held; only that
    // thread appends to m_held.
    m_thread.join();
    ::close(m_listener);
    for (const int fd : m_held)
        ::close(fd);
}

std::string HttpServer::base() const
{
    return "http://127.0.0.1:" + std::to_string(m_port);
}

std::vector<HttpExchange> HttpServer::exchanges() const
{
    std::lock_guard lock(m_mutex);
    return m_exchanges;
}

std::vector<std::string> HttpServer::targets() const
{
    std::vector<std::string> out;
    for (const HttpExchange &e : exchanges())
        out.push_back(e.target);
    return out;
}

void HttpServer::serve()
{
    while (true) {
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        HttpExchange exchange;
        // Requests that cannot be read are dropped without being recorded.
        if (!readRequest(fd, exchange)) {
            ::close(fd);
            continue;
        }
        {
            // Recorded before the handler runs, so exchanges() sees a request even when its answer
            // is silent or slow.
            std::lock_guard lock(m_mutex);
            m_exchanges.push_back(exchange);
        }
        const HttpAnswer answer = m_handler(exchange);
        // The socket stays open until destruction and the client never gets a reply; serving goes
        // on with the next connection.
        if (answer.silent) {
            m_held.push_back(fd);
            continue;
        }
        // The reason phrase is "OK" for 200 and "Other" for any other status.
        std::string reply = "HTTP/1.1 " + std::to_string(answer.status) +
                            (answer.status == 200 ? " OK" : " Other") + "\r\n";
        if (!answer.withoutLength)
            reply += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
        reply += "Connection: close\r\n" + answer.headers + "\r\n";
        // HEAD gets the same headers, Content-Length included, but no body.
        const std::string body = exchange.method == "HEAD" ? std::string() : answer.body;
        // The delay blocks the only serving thread, so later connections wait until the trickle
        // ends or the client leaves.
        if (answer.byteDelayMs <= 0) {
            sendAll(fd, reply + body);
        } else if (sendAll(fd, reply)) {
            for (const char c : body) {
                std::this_thread::sleep_for(std::chrono::milliseconds(answer.byteDelayMs));
                if (!sendAll(fd, std::string(1, c)))
                    break;
            }
        }
        ::close(fd);
    }
}

// Binds a free port, reads it and closes the socket, so nothing listens there afterwards.
int unusedPort()
{
    int port = 0;
    ::close(listenOnLoopback(port));
    return port;
}

} // namespace vesk::test
