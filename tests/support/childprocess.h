#pragma once
// Real child processes for tests. runChild runs one to its end and returns
// its exit status and both output streams. ChildProcess keeps one running:
// its stdout and stderr read through pipes while the test goes on, ended by
// SIGKILL when the test says so; with ownGroup the child leads a process
// group of its own, and kill() reaches everything it started (ffmpeg too).
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>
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



class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string> &argv, bool ownGroup = false);
    ~ChildProcess(); // a child still running is killed and reaped
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    [[nodiscard]] bool started() const { return m_pid > 0; }
    [[nodiscard]] pid_t pid() const { return m_pid; }
    const std::string &out() const { return m_out; }
    const std::string &err() const { return m_err; }

    // Reads whatever the pipes hold, waiting at most timeoutMs for something
    // to arrive (0: only what is there now). False once both pipes are closed.
    bool pump(int timeoutMs = 0);
    // Reads until stdout holds text; false when the child closed its output first.
    bool waitForOutput(std::string_view text);
    // The same for stderr.
    bool waitForError(std::string_view text);
    // SIGKILL (to the whole group with ownGroup), then reaps. True when the
    // signal is what ended it (false when it had already exited).
    bool kill();
    // Reads to the end and reaps; the exit code, or -1 when a signal ended it.
    int wait();

private:
    void reap(int *status);

    pid_t m_pid = -1;
    bool m_ownGroup = false;
    bool m_reaped = false;
    int m_status = 0;
    int m_outFd = -1;
    int m_errFd = -1;
    std::string m_out, m_err;
};

struct KillRounds {
    int rounds = 0; // helpers started
    int killed = 0; // of them, ended by the kill (not by exiting first)
};

// Starts argv `rounds` times, with the round's parity ("0" or "1") appended
// as the version to write first; each time waits for "looping" on its stdout,
// sleeps a moment drawn from 1..maxDelayMs milliseconds (a fixed seed, so a
// failing round can be replayed), kills it with SIGKILL and calls check with
// the round number. Stops early when the helper does not get to "looping".
// With marks, each round first waits for one of them (drawn at random) on
// stdout after "looping", so that the kills spread over the helper's work
// however fast the machine is.
KillRounds killAtRandomMoments(const std::vector<std::string> &argv, int rounds, int maxDelayMs,
                               unsigned seed, bool ownGroup,
                               const std::function<void(int round)> &check,
                               const std::vector<std::string> &marks = {});

} // namespace vesk::test
