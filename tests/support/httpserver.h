#pragma once
// A small real HTTP/1.1 server on 127.0.0.1 for tests and benchmarks: it
// listens on a free port, answers each request on its own thread through a
// handler and remembers what it was asked. One connection per request.

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vesk::test
{

struct HttpExchange {
    std::string method;
    std::string target;  // "/?s=..." as sent
    std::string headers; // the header lines as sent, "\r\n" separated
    std::string body;
};

struct HttpAnswer {
    int status = 200;
    std::string headers; // extra lines, each ending with "\r\n"
    std::string body;
    bool silent = false; // keep the connection open and never answer
    // No Content-Length: the body ends when the connection closes.
    bool withoutLength = false;
    // When > 0, the body goes out one byte at a time, this long apart (a
    // server that trickles); stops when the client has gone.
    int byteDelayMs = 0;
};

class HttpServer
{
public:
    using Handler = std::function<HttpAnswer(const HttpExchange &)>;
    explicit HttpServer(Handler handler);
    ~HttpServer();
    HttpServer(const HttpServer &) = delete;
    HttpServer &operator=(const HttpServer &) = delete;

    [[nodiscard]] int port() const { return m_port; }
    // "http://127.0.0.1:PORT"
    [[nodiscard]] std::string base() const;
    [[nodiscard]] std::vector<HttpExchange> exchanges() const;
    [[nodiscard]] std::vector<std::string> targets() const;

private:
    void serve();

    Handler m_handler;
    int m_listener = -1;
    int m_port = 0;
    std::vector<int> m_held;
    mutable std::mutex m_mutex;
    std::vector<HttpExchange> m_exchanges;
    std::thread m_thread;
};

// A port on 127.0.0.1 where nothing listens.
int unusedPort();

} // namespace vesk::test
