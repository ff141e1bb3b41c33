#pragma once
// Starts outside programs with an argument vector (never through a shell).

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace vesk {

struct CommandResult {
    bool started = false;
    int exitCode = -1;  // -1 when it did not end normally
    std::string output; // what was captured (see CommandOutput)
    bool timedOut = false; // ended by us: its time limit ran out
    bool stopped = false;  // ended by us: the stop flag was set
};

enum class CommandOutput {
    Discard,    // both streams go to /dev/null
    Merged,     // standard output and standard error, interleaved
    StdoutOnly, // standard output; standard error to /dev/null
};

struct CommandLimits {
    // 0: no limit. Past it the program is killed and timedOut set.
    std::chrono::milliseconds timeLimit{0};
    // Set from another thread (or a signal handler) to kill the program.
    const std::atomic<bool> *stop = nullptr;
};

// Runs argv[0] (looked up on PATH when it holds no "/") with the arguments
// as given, in workingDirectory, with standard input from /dev/null, and
// waits for it. The program leads a process group of its own, so a time
// limit or a stop ends it and everything it started (SIGKILL to the group),
// and it is killed with the thread that started it should this process die
// first: nothing it starts outlives the work it was started for. Safe to
// call from several threads at once.
CommandResult runCommand(const std::vector<std::string> &argv, const std::string &workingDirectory,
                         CommandOutput output, const CommandLimits &limits = {});
// The same without limits; captureOutput: CommandOutput::Merged, else Discard.
CommandResult runCommand(const std::vector<std::string> &argv, const std::string &workingDirectory,
                         bool captureOutput);

// Starts argv[0] (an absolute path) with the arguments as given, in
// workingDirectory, with standard input from /dev/null, and returns without
// waiting; a small thread collects its exit so it leaves no zombie. False
// when it could not be started.
bool startDetached(const std::vector<std::string> &argv, const std::string &workingDirectory);
// The same; ended is called on that small thread with the program's exit
// status (-1 when it did not end normally) and how long it ran.
bool startDetached(const std::vector<std::string> &argv, const std::string &workingDirectory,
                   std::function<void(int exitCode, std::chrono::milliseconds ran)> ended);

// The first executable regular file named `name` in the folders of PATH;
// empty when there is none.
std::string findOnPath(const std::string &name);

} // namespace vesk
