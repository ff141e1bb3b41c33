#pragma once
// Starts outside programs with an argument vector (never through a shell).

#include <string>
#include <vector>

namespace vesk {

struct CommandResult {
    bool started = false;
    int exitCode = -1;  // -1 when it did not end normally
    std::string output; // standard output and standard error, interleaved
};

// Runs argv[0] (looked up on PATH when it holds no "/") with the arguments
// as given, in workingDirectory, with standard input from /dev/null. With
// captureOutput both output streams go into result.output; without it they
// are discarded. Safe to call from several threads at once.
CommandResult runCommand(const std::vector<std::string> &argv, const std::string &workingDirectory,
                         bool captureOutput);

// Starts argv[0] (an absolute path) with the arguments as given, in
// workingDirectory, with standard input from /dev/null, and returns without
// waiting; a small thread collects its exit so it leaves no zombie. False
// when it could not be started.
bool startDetached(const std::vector<std::string> &argv, const std::string &workingDirectory);

// The first executable regular file named `name` in the folders of PATH;
// empty when there is none.
std::string findOnPath(const std::string &name);

} // namespace vesk
