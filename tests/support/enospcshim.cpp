// A preload shim that makes the disk look full: loaded with LD_PRELOAD into a
// child process (veskctl, ffmpeg, a helper), it lets the write family write
// VESK_ENOSPC_AFTER bytes to regular files and then fails them with ENOSPC,
// as a full file system does: the write that crosses the limit comes back
// short, the next one fails. Needs no privileges, unlike a small tmpfs.
//
//   VESK_ENOSPC_AFTER    bytes the process may still write (unset: no limit)
//   VESK_ENOSPC_UNDER    only files whose path starts with this count
//   VESK_ENOSPC_PROGRAM  only the process of this program name is limited
//
// Pipes, terminals and sockets are never limited, so messages still arrive.

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace {

struct Limit {
    bool active = false;
    long long budget = 0;
    std::string under;
};

const Limit &limit()
{
    static const Limit l = [] {
        Limit out;
        const char *after = std::getenv("VESK_ENOSPC_AFTER");
        if (!after)
            return out;
        const char *program = std::getenv("VESK_ENOSPC_PROGRAM");
        if (program && std::strcmp(program, program_invocation_short_name) != 0)
            return out;
        out.active = true;
        out.budget = std::atoll(after);
        if (const char *under = std::getenv("VESK_ENOSPC_UNDER"))
            out.under = under;
        return out;
    }();
    return l;
}

std::atomic<long long> g_written{0};

bool limited(int fd)
{
    const Limit &l = limit();
    if (!l.active)
        return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    if (l.under.empty())
        return true;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t n = readlink(link, target, sizeof target);
    return n > 0 && static_cast<std::size_t>(n) >= l.under.size() &&
           std::memcmp(target, l.under.data(), l.under.size()) == 0;
}

// How many of `wanted` bytes the disk still takes; -1 (errno ENOSPC) when none.
ssize_t grant(int fd, std::size_t wanted)
{
    if (wanted == 0 || !limited(fd))
        return static_cast<ssize_t>(wanted);
    long long used = g_written.load();
    for (;;) {
        const long long left = limit().budget - used;
        if (left <= 0) {
            errno = ENOSPC;
            return -1;
        }
        const long long take = std::min<long long>(left, static_cast<long long>(wanted));
        if (g_written.compare_exchange_weak(used, used + take))
            return static_cast<ssize_t>(take);
    }
}

template <class F> F real(const char *name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// The first `bytes` bytes of an iovec list.
std::vector<iovec> cut(const iovec *iov, int count, std::size_t bytes)
{
    std::vector<iovec> out;
    for (int i = 0; i < count && bytes > 0; ++i) {
        iovec piece = iov[i];
        piece.iov_len = std::min(piece.iov_len, bytes);
        bytes -= piece.iov_len;
        out.push_back(piece);
    }
    return out;
}

std::size_t total(const iovec *iov, int count)
{
    std::size_t sum = 0;
    for (int i = 0; i < count; ++i)
        sum += iov[i].iov_len;
    return sum;
}

} // namespace

extern "C" {

ssize_t write(int fd, const void *buf, size_t count)
{
    static auto next = real<ssize_t (*)(int, const void *, size_t)>("write");
    const ssize_t n = grant(fd, count);
    return n < 0 ? -1 : next(fd, buf, static_cast<size_t>(n));
}

ssize_t pwrite(int fd, const void *buf, size_t count, off_t offset)
{
    static auto next = real<ssize_t (*)(int, const void *, size_t, off_t)>("pwrite");
    const ssize_t n = grant(fd, count);
    return n < 0 ? -1 : next(fd, buf, static_cast<size_t>(n), offset);
}

ssize_t pwrite64(int fd, const void *buf, size_t count, off64_t offset)
{
    static auto next = real<ssize_t (*)(int, const void *, size_t, off64_t)>("pwrite64");
    const ssize_t n = grant(fd, count);
    return n < 0 ? -1 : next(fd, buf, static_cast<size_t>(n), offset);
}

ssize_t writev(int fd, const struct iovec *iov, int count)
{
    static auto next = real<ssize_t (*)(int, const iovec *, int)>("writev");
    const ssize_t n = grant(fd, total(iov, count));
    if (n < 0)
        return -1;
    const std::vector<iovec> part = cut(iov, count, static_cast<std::size_t>(n));
    return next(fd, part.data(), static_cast<int>(part.size()));
}

ssize_t pwritev(int fd, const struct iovec *iov, int count, off_t offset)
{
    static auto next = real<ssize_t (*)(int, const iovec *, int, off_t)>("pwritev");
    const ssize_t n = grant(fd, total(iov, count));
    if (n < 0)
        return -1;
    const std::vector<iovec> part = cut(iov, count, static_cast<std::size_t>(n));
    return next(fd, part.data(), static_cast<int>(part.size()), offset);
}

ssize_t pwritev64(int fd, const struct iovec *iov, int count, off64_t offset)
{
    static auto next = real<ssize_t (*)(int, const iovec *, int, off64_t)>("pwritev64");
    const ssize_t n = grant(fd, total(iov, count));
    if (n < 0)
        return -1;
    const std::vector<iovec> part = cut(iov, count, static_cast<std::size_t>(n));
    return next(fd, part.data(), static_cast<int>(part.size()), offset);
}

} // extern "C"
