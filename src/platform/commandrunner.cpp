#include "platform/commandrunner.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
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
                         bool captureOutput)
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
    if (captureOutput && pipe2(pipeFds, O_CLOEXEC) != 0)
        return result;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (captureOutput) {
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    const pid_t pid = spawnProgram(program, argv, workingDirectory, actions);
    if (captureOutput)
        close(pipeFds[1]);
    if (pid < 0) {
        if (captureOutput)
            close(pipeFds[0]);
        return result;
    }
    result.started = true;

    if (captureOutput) {
        char buffer[16384];
        for (;;) {
            const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
            if (n > 0)
                result.output.append(buffer, static_cast<std::size_t>(n));
            else if (n == 0 || errno != EINTR)
                break;
        }
        close(pipeFds[0]);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

bool startDetached(const std::vector<std::string> &argv, const std::string &workingDirectory)
{
    if (argv.empty())
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const pid_t pid = spawnProgram(argv[0], argv, workingDirectory, actions);
    if (pid < 0)
        return false;
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
    return true;
}

} // namespace vesk
