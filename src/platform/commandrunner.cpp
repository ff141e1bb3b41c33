#include "platform/commandrunner.h"

#include <cerrno>
#include <cstdlib>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

extern char **environ;

namespace vesk {

namespace {

// The spawn both runners share: argv as raw bytes, stdin from /dev/null,
// extra file actions from the caller. Returns the child's pid, or -1.
pid_t spawnProgram(const std::string &program, const std::vector<std::string> &argv,
                   const std::string &workingDirectory, posix_spawn_file_actions_t &actions)
{
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (!workingDirectory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
    std::vector<char *> args;
    args.reserve(argv.size() + 1);
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// How often a watched program's stop flag and time limit are looked at.
constexpr int kWatchMs = 20;
constexpr useconds_t kReapPauseUs = 2000;

void closeIfOpen(int fd)
{
    if (fd >= 0)
        close(fd);
}

bool isExecutableFile(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

} // namespace

std::string findOnPath(const std::string &name)
{
    const char *path = std::getenv("PATH");
    if (!path || name.empty() || name.find('/') != std::string::npos)
        return std::string();
    const std::string folders = path;
    std::size_t start = 0;
    while (start <= folders.size()) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        // An empty PATH entry means the current folder; that is never what
        // an outside tool should be taken from.
        if (end > start) {
            const std::string candidate = folders.substr(start, end - start) + "/" + name;
            if (isExecutableFile(candidate))
                return candidate;
        }
        start = end + 1;
    }
    return std::string();
}

CommandResult runCommand(const std::vector<std::string> &argv, const std::string &workingDirectory,
                         CommandOutput output, const CommandLimits &limits)
{
    CommandResult result;
    if (argv.empty())
        return result;
    std::string program = argv[0];
    if (program.find('/') == std::string::npos)
        program = findOnPath(program);
    if (program.empty())
        return result;

    // Close-on-exec everywhere: a second worker starting its own command at
    // the same moment must not inherit this pipe, or our read would wait for
    // that other program to end.
    int pipeFds[2] = {-1, -1};
    if (output != CommandOutput::Discard && pipe2(pipeFds, O_CLOEXEC) != 0)
        return result;
    const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devNull < 0) {
        closeIfOpen(pipeFds[0]);
        closeIfOpen(pipeFds[1]);
        return result;
    }
    // Everything the child needs is made before the fork: after it, in a
    // process with other threads, only async-signal-safe calls are allowed.
    std::vector<char *> args;
    args.reserve(argv.size() + 1);
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    const char *folder = workingDirectory.empty() ? nullptr : workingDirectory.c_str();
    const int outFd = output == CommandOutput::Discard ? devNull : pipeFds[1];
    const int errFd = output == CommandOutput::Merged ? pipeFds[1] : devNull;
    const pid_t parent = getpid();

    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) // we died before the line above took effect
            _exit(127);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        struct sigaction byDefault {};
        byDefault.sa_handler = SIG_DFL;
        sigaction(SIGPIPE, &byDefault, nullptr);
        dup2(devNull, 0);
        dup2(outFd, 1);
        dup2(errFd, 2);
        if (folder && chdir(folder) != 0)
            _exit(127);
        execve(program.c_str(), args.data(), environ);
        _exit(127);
    }
    close(devNull);
    closeIfOpen(pipeFds[1]);
    if (pid < 0) {
        closeIfOpen(pipeFds[0]);
        return result;
    }
    // Also from this side, so the group exists before we might signal it.
    setpgid(pid, pid);
    result.started = true;

    const bool watched = limits.stop || limits.timeLimit.count() > 0;
    const auto deadline = limits.timeLimit.count() > 0
                              ? std::chrono::steady_clock::now() + limits.timeLimit
                              : std::chrono::steady_clock::time_point::max();
    bool killed = false;
    // Kills the whole group once the stop is set or the time is up.
    auto enforce = [&] {
        if (killed)
            return;
        if (limits.stop && limits.stop->load())
            result.stopped = true;
        else if (std::chrono::steady_clock::now() >= deadline)
            result.timedOut = true;
        else
            return;
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);
        killed = true;
    };

    if (pipeFds[0] >= 0) {
        char buffer[65536];
        for (;;) {
            if (watched) {
                pollfd ready{pipeFds[0], POLLIN, 0};
                const int rc = poll(&ready, 1, kWatchMs);
                if (rc < 0 && errno != EINTR)
                    break;
                enforce();
                if (rc <= 0)
                    continue;
            }
            const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
            if (n > 0)
                result.output.append(buffer, static_cast<std::size_t>(n));
            else if (n == 0 || errno != EINTR)
                break;
        }
        close(pipeFds[0]);
    }
    // A program that closed its output but goes on is still held to its limits.
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, watched ? WNOHANG : 0);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR)
            break;
        if (done == 0) {
            enforce();
            usleep(kReapPauseUs);
        }
    }
    // What it started in its group goes with it.
    if (killed)
        kill(-pid, SIGKILL);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

CommandResult runCommand(const std::vector<std::string> &argv, const std::string &workingDirectory,
                         bool captureOutput)
{
    return runCommand(argv, workingDirectory,
                      captureOutput ? CommandOutput::Merged : CommandOutput::Discard);
}

bool startDetached(const std::vector<std::string> &argv, const std::string &workingDirectory)
{
    return startDetached(argv, workingDirectory, {});
}

bool startDetached(const std::vector<std::string> &argv, const std::string &workingDirectory,
                   std::function<void(int exitCode, std::chrono::milliseconds ran)> ended)
{
    if (argv.empty())
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = spawnProgram(argv[0], argv, workingDirectory, actions);
    if (pid < 0)
        return false;
    std::thread([pid, started, ended = std::move(ended)] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (ended)
            ended(WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                  std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - started));
    }).detach();
    return true;
}

} // namespace vesk
