#include "player/mediaheaders.h"

#include <MediaInfo/MediaInfo.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>

namespace vesk
{

bool parseMediaHeaders(MediaInfoLib::MediaInfo &info, const std::string &path, int64_t *size)
{
    // O_NONBLOCK: opening a FIFO named like a video would wait for a writer
    // forever; it is refused below as any file that is not a regular one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    const int64_t total = st.st_size;
    if (size)
        *size = total;
    info.Open_Buffer_Init(static_cast<ZenLib::int64u>(total), 0);
    std::array<ZenLib::int8u, 64 * 1024> buffer;
    int64_t offset = 0;
    while (offset < total) {
        const ssize_t got = ::pread(fd, buffer.data(), buffer.size(), offset);
        if (got <= 0)
            break;
        offset += got;
        const std::size_t status = info.Open_Buffer_Continue(buffer.data(), std::size_t(got));
        if (status & 0x08) // finalised: the parser needs nothing more
            break;
        const ZenLib::int64u jump = info.Open_Buffer_Continue_GoTo_Get();
        if (jump != ZenLib::int64u(-1)) {
            offset = static_cast<int64_t>(jump);
            info.Open_Buffer_Init(static_cast<ZenLib::int64u>(total), jump);
        }
    }
    info.Open_Buffer_Finalize();
    ::close(fd);
    return true;
}

} // namespace vesk
