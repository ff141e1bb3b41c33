#pragma once
// A real child process run to its end: its exit status and both output streams.
#include <string>
#include <utility>
#include <vector>

namespace vesk::test {

using EnvList = std::vector<std::pair<std::string, std::string>>;

struct ChildResult {
    int code = -1; // exit status; -1 when it did not end normally
    std::string out, err;
};

// Runs program with args (raw bytes) and the environment of this process
// plus env (an entry replaces a variable of the same name). Reads both output
// streams to the end and waits for it.
ChildResult runChild(const std::string &program, const std::vector<std::string> &args,
                     const EnvList &env = {});

} // namespace vesk::test
