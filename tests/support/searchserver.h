#pragma once
// A stand-in for the desktop search program's HTTP server, real on
// 127.0.0.1: it knows a list of file paths, finds those whose path holds
// every blank-separated term of "s" (letter case ignored) and answers with
// result pages in the server's HTML shapes, "o" and "c" honoured.

#include "support/httpserver.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vesk::test
{

class SearchServer
{
public:
    explicit SearchServer(std::vector<std::string> files);

    [[nodiscard]] std::string base() const { return m_server->base(); }
    // The request targets in arrival order.
    [[nodiscard]] std::vector<std::string> targets() const { return m_server->targets(); }
    // The "o" parameter of every request whose "s" is the given text.
    [[nodiscard]] std::vector<int64_t> offsetsFor(const std::string &search) const;

    // One result page over the given hits (full file paths): rows
    // [offset, offset + count) and the total.
    static std::string resultPage(const std::vector<std::string> &hits, int64_t offset,
                                  int64_t count);
    // The decoded value of one query parameter of a target ("" when absent).
    static std::string parameter(const std::string &target, const std::string &name);

private:
    std::vector<std::string> m_files;
    std::unique_ptr<HttpServer> m_server;
};

} // namespace vesk::test
