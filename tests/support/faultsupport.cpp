#include "support/faultsupport.h"

#include "storage/cataloguedb.h"
#include "support/testhome.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace vesk::test {

namespace fs = std::filesystem;

ChildResult runChild(const std::string &program, const std::vector<std::string> &args,
                     const EnvList &env)
{
    std::vector<std::string> envText;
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
    close(outPipe[1]);
    close(errPipe[1]);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    char buf[65536];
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
    if (spawned != 0)
        return r;
    int status = 0;
    waitpid(pid, &status, 0);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

EnvList diskFullEnv(long long bytes, const std::string &under, const std::string &program)
{
    EnvList env{{"LD_PRELOAD", VESK_ENOSPC_SHIM}, {"VESK_ENOSPC_AFTER", std::to_string(bytes)}};
    if (!under.empty())
        env.emplace_back("VESK_ENOSPC_UNDER", under);
    if (!program.empty())
        env.emplace_back("VESK_ENOSPC_PROGRAM", program);
    // A sanitizer build insists on coming first among the preloaded libraries.
    std::string asan = "verify_asan_link_order=0";
    if (const char *given = std::getenv("ASAN_OPTIONS"))
        asan = std::string(given) + ":" + asan;
    env.emplace_back("ASAN_OPTIONS", asan);
    return env;
}

TmpfsMount::TmpfsMount(const fs::path &dir, long long sizeBytes) : m_dir(dir)
{
    std::error_code ec;
    fs::create_directories(dir, ec);
    const std::string options = "size=" + std::to_string(sizeBytes);
    if (mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) == 0)
        m_mounted = true;
    else
        m_why = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
}

TmpfsMount::~TmpfsMount()
{
    if (m_mounted)
        umount2(m_dir.c_str(), MNT_DETACH);
}

void TmpfsMount::fill()
{
    const int fd = open((m_dir / "filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    const std::string block(4096, 'f');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    // The last pages: a block may not fit whole.
    while (write(fd, block.data(), 1) > 0) {
    }
    close(fd);
}

void TmpfsMount::unfill()
{
    std::error_code ec;
    fs::remove(m_dir / "filler", ec);
}

bool TmpfsMount::remountReadOnly()
{
    return mount("tmpfs", m_dir.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

std::vector<std::string> strayTemporaries(const fs::path &dir)
{
    std::vector<std::string> out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().rfind(".vesk-", 0) == 0)
            out.push_back(it->path().string());
    return out;
}

std::string integrityCheck(const fs::path &database)
{
    CatalogueDb db;
    if (!db.open(database.string()))
        return "cannot open: " + db.errorMessage();
    Statement st = db.prepare("PRAGMA integrity_check");
    return st.step() ? st.columnText(0) : "no answer: " + db.errorMessage();
}

} // namespace vesk::test
