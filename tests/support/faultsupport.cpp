/*
 * Builds the environment that switches on the disk-full preload shim, and drives a size-limited
 * tmpfs: mounted in the constructor, filled and emptied on demand, remountable read-only, and
 * lazily detached on destruction. Mounting needs the right to call mount; when refused, m_mounted
 * stays false and m_why holds strerror's text.
 */
#include "support/faultsupport.h"

#include "support/testhome.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace vesk::test {

namespace fs = std::filesystem;

EnvList diskFullEnv(long long bytes, const std::string &under, const std::string &program)
{
    // VESK_ENOSPC_SHIM is the shim's path, supplied by the build; the byte budget goes out as
    // decimal text.
    EnvList env{{"LD_PRELOAD", VESK_ENOSPC_SHIM}, {"VESK_ENOSPC_AFTER", std::to_string(bytes)}};
    if (!under.empty())
        env.emplace_back("VESK_ENOSPC_UNDER", under);
    if (!program.empty())
        env.emplace_back("VESK_ENOSPC_PROGRAM", program);
    // A sanitizer build insists on coming first among the preloaded libraries.
    std::string asan = "verify_asan_link_order=0";
    // Options already set are kept, with the link-order check appended after them.
    if (const char *given = std::getenv("ASAN_OPTIONS"))
        asan = std::string(given) + ":" + asan;
    env.emplace_back("ASAN_OPTIONS", asan);
    return env;
}

TmpfsMount::TmpfsMount(const fs::path &dir, long long sizeBytes) : m_dir(dir)
{
    std::error_code ec;
    // Errors are ignored here; a directory that cannot be made shows up as a failed mount.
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
    // O_APPEND makes a second fill continue the same filler file.
    const int fd = open((m_dir / "filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    const std::string block(4096, 'f');
    // Whole pages first; once one fails or writes nothing, single bytes take up whatever is left.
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

} // namespace vesk::test
