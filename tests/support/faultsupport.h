#pragma once
// What the file-system fault tests share: a child process run with extra
// environment (the disk-full shim through LD_PRELOAD), a small tmpfs mounted
// for one test and always unmounted, and the checks that nothing was lost.
#include "support/childprocess.h"
#include "support/diskchecks.h"

#include <filesystem>
#include <string>
#include <vector>

namespace vesk::test {

// The environment that preloads the disk-full shim: bytes may still be
// written to regular files under `under` (empty: anywhere), then ENOSPC.
// program limits it to processes of that name (empty: every process,
// children such as ffmpeg included).
EnvList diskFullEnv(long long bytes, const std::string &under, const std::string &program = {});

// A tmpfs of sizeBytes mounted on dir for the life of the object; unmounted
// (lazily, so an open file cannot keep it) on destruction. mounted() is
// false, with why() saying so, where mounting is not allowed.
class TmpfsMount {
public:
    TmpfsMount(const std::filesystem::path &dir, long long sizeBytes);
    ~TmpfsMount();
    TmpfsMount(const TmpfsMount &) = delete;
    TmpfsMount &operator=(const TmpfsMount &) = delete;

    [[nodiscard]] bool mounted() const { return m_mounted; }
    [[nodiscard]] const std::string &why() const { return m_why; }
    // Writes a filler file until the file system is full.
    void fill();
    // Removes the filler again.
    void unfill();
    bool remountReadOnly();

private:
    std::filesystem::path m_dir;
    bool m_mounted = false;
    std::string m_why;
};

} // namespace vesk::test
