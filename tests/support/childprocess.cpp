/*
 * Starts real child processes with posix_spawn and collects their stdout and stderr through
 * O_CLOEXEC pipes. runChild spawns, drains both pipes until they close, then waits. ChildProcess
 * keeps the pid and the two read ends: pump polls them and appends to m_out and m_err, the wait
 * methods loop on pump, and reap stores the status once, so kill, wait and the destructor may
 * follow one another in any order. killAtRandomMoments starts a new ChildProcess for each round.
 */
#include "support/childprocess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// runChild copies this environment, and ChildProcess passes it on unchanged.
extern char **environ;

namespace vesk::test {


ChildResult runChild(const std::string &program, const std::vector<std::string> &args,
                     const EnvList &env)
{
    std::vector<std::string> envText;
    // Entries whose name has an override are dropped, with the name followed by "=" as the prefix:
    // for the override HOME, "HOME=/x" goes but "HOMEX=1" stays.
    for (char **e = environ; *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const auto &[name, value] : env)
            replaced = replaced || entry.rfind(name + "=", 0) == 0;
        if (!replaced)
            envText.push_back(entry);
    }
    for (const auto &[name, value] : env)
        envText.push_back(name + "=" + value);
    // envp and argv point into envText and argText, so those vectors must live until posix_spawn
    // returns.
    std::vector<char *> envp;
    for (std::string &e : envText)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argText{program};
    argText.insert(argText.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &a : argText)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    ChildResult r;
    int outPipe[2], errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0)
        return r;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    pid_t pid = -1;
    const int spawned =
        posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write ends so that the reads reach end-of-file once the child exits;
    // otherwise the poll loop would never end.
    close(outPipe[1]);
    close(errPipe[1]);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    char buf[65536];
    // Both pipes are read together, so a child that fills one of them never blocks while the other
    // is being read.
    while (open > 0 && poll(fds, 2, -1) > 0) {
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            } else {
                (i ? r.err : r.out).append(buf, static_cast<std::size_t>(n));
            }
        }
    }
    // When the spawn failed there is no pid to wait for, and code stays -1.
    if (spawned != 0)
        return r;
    int status = 0;
    waitpid(pid, &status, 0);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}



ChildProcess::ChildProcess(const std::vector<std::string> &argv, bool ownGroup)
    : m_ownGroup(ownGroup)
{
    int outPipe[2], errPipe[2];
    // On any early return m_pid stays -1, so started() reports false.
    if (argv.empty() || pipe2(outPipe, O_CLOEXEC) != 0)
        return;
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    if (ownGroup) {
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        // A process group of 0 makes the child's own pid the group id, which kill() later signals
        // as -pid.
        posix_spawnattr_setpgroup(&attr, 0);
    }
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], &actions, &attr, args.data(), environ) == 0)
        m_pid = pid;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    close(outPipe[1]);
    close(errPipe[1]);
    // The read ends are kept even when the spawn failed; they then report end-of-file, and pump
    // returns false.
    m_outFd = outPipe[0];
    m_errFd = errPipe[0];
}

ChildProcess::~ChildProcess()
{
    // Only a child that was never reaped is killed here.
    if (m_pid > 0 && !m_reaped)
        kill();
    if (m_outFd >= 0)
        close(m_outFd);
    if (m_errFd >= 0)
        close(m_errFd);
}

bool ChildProcess::pump(int timeoutMs)
{
    pollfd fds[2] = {{m_outFd, POLLIN, 0}, {m_errFd, POLLIN, 0}};
    if (m_outFd < 0 && m_errFd < 0)
        return false;
    const int ready = poll(fds, 2, timeoutMs);
    // A timeout or a failed poll reads nothing but still returns true, because the pipes are open.
    if (ready <= 0)
        return true;
    char buf[65536];
    int *fd[2] = {&m_outFd, &m_errFd};
    std::string *sink[2] = {&m_out, &m_err};
    for (int i = 0; i < 2; ++i) {
        // POLLHUP and POLLERR are included so that a closed pipe gets read, returns 0 and is
        // closed here.
        if (*fd[i] < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        const ssize_t n = read(*fd[i], buf, sizeof buf);
        if (n > 0) {
            sink[i]->append(buf, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            close(*fd[i]);
            *fd[i] = -1;
        }
    }
    return m_outFd >= 0 || m_errFd >= 0;
}

bool ChildProcess::waitForOutput(std::string_view text)
{
    // The whole buffer is searched each time, so text that arrives split across two reads is still
    // found.
    while (m_out.find(text) == std::string::npos)
        if (!pump(-1))
            return m_out.find(text) != std::string::npos;
    return true;
}

bool ChildProcess::waitForError(std::string_view text)
{
    while (m_err.find(text) == std::string::npos)
        if (!pump(-1))
            return m_err.find(text) != std::string::npos;
    return true;
}

void ChildProcess::reap(int *status)
{
    // The status is cached because a second waitpid on a pid that has already been reaped would
    // fail.
    if (m_reaped) {
        *status = m_status;
        return;
    }
    // Only an EINTR retries; any other failure leaves *status as the caller set it.
    while (waitpid(m_pid, status, 0) < 0 && errno == EINTR) {
    }
    m_status = *status;
    m_reaped = true;
}

bool ChildProcess::kill()
{
    if (m_pid <= 0)
        return false;
    if (!m_reaped)
        ::kill(m_ownGroup ? -m_pid : m_pid, SIGKILL);
    int status = 0;
    reap(&status);
    // False when the child had exited before the signal could end it.
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

int ChildProcess::wait()
{
    if (m_pid <= 0)
        return -1;
    // The pipes are drained before the reap, so a child blocked writing to a full pipe can still
    // finish.
    while (pump(-1)) {
    }
    int status = 0;
    reap(&status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

KillRounds killAtRandomMoments(const std::vector<std::string> &argv, int rounds, int maxDelayMs,
                               unsigned seed, bool ownGroup,
                               const std::function<void(int round)> &check,
                               const std::vector<std::string> &marks)
{
    KillRounds result;
    std::mt19937 random(seed);
    // The draw is in microseconds: a maxDelayMs of 40 gives 1000 to 40000, that is 1 to 40 ms.
    std::uniform_int_distribution<int> delayUs(1000, maxDelayMs * 1000);
    for (int round = 0; round < rounds; ++round) {
        std::vector<std::string> args = argv;
        // Round 3 appends "1" and round 4 appends "0".
        args.push_back(std::to_string(round % 2));
        ChildProcess child(args, ownGroup);
        // A round counts even when its helper failed to start and the loop stops.
        ++result.rounds;
        if (!child.started() || !child.waitForOutput("looping")) {
            ADD_FAILURE() << "round " << round << ": the helper did not start looping: "
                          << child.err();
            break;
        }
        if (!marks.empty()) {
            // The mark is drawn from the same generator, so with a fixed seed the marks and the
            // delays are all fixed.
            const std::string &mark = marks[random() % marks.size()];
            if (!child.waitForOutput(mark)) {
                ADD_FAILURE() << "round " << round << ": no \"" << mark << "\": " << child.err();
                break;
            }
        }
        usleep(static_cast<useconds_t>(delayUs(random)));
        if (child.kill())
            ++result.killed;
        // check runs after the kill has reaped the child, whether or not the signal was what ended
        // it.
        check(round);
    }
    return result;
}

} // namespace vesk::test
