#pragma once
// What the fuzz targets share: a scratch folder under VESK_HOME (bench/fuzz.sh
// points it at a temporary folder; a target run by hand gets one of its own)
// and a check that stops the run with a message, so a broken property is kept
// by the fuzzer like a crash.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk::fuzz
{

[[noreturn]] inline void fail(const char *what, const char *file, int line)
{
    std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", what, file, line);
    std::abort();
}

#define FUZZ_CHECK(cond)                                                                          \
    do {                                                                                          \
        if (!(cond))                                                                              \
            ::vesk::fuzz::fail(#cond, __FILE__, __LINE__);                                        \
    } while (0)

// VESK_HOME, set once; a temporary one when the caller gave none.
inline const std::string &home()
{
    static const std::string path = [] {
        if (const char *set = std::getenv("VESK_HOME"); set && *set)
            return std::string(set);
        char pattern[] = "/tmp/vesk-fuzz-XXXXXX";
        const char *made = mkdtemp(pattern);
        if (!made)
            fail("mkdtemp", __FILE__, __LINE__);
        setenv("VESK_HOME", made, 1);
        return std::string(made);
    }();
    return path;
}

// A folder of this process's own under the home, ending with "/".
inline const std::string &scratch()
{
    static const std::string path = [] {
        const std::string dir = home() + "/fuzz-" + std::to_string(getpid()) + "/";
        for (std::size_t at = 1; at <= dir.size(); ++at)
            if (at == dir.size() || dir[at] == '/')
                mkdir(dir.substr(0, at).c_str(), 0700);
        return dir;
    }();
    return path;
}

inline std::string_view bytesOf(const uint8_t *data, size_t size)
{
    return std::string_view(reinterpret_cast<const char *>(data), size);
}

} // namespace vesk::fuzz
