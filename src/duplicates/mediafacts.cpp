#include "duplicates/mediafacts.h"

#include <MediaInfo/MediaInfo.h>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>

namespace vesk
{

namespace
{

double number(const std::wstring &text)
{
    bool ok = false;
    const double value = QString::fromStdWString(text).toDouble(&ok);
    return ok ? value : 0;
}

} // namespace

MediaFacts readMediaFacts(const std::string &path)
{
    MediaFacts facts;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return facts;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return facts;
    }
    const int64_t size = st.st_size;
    MediaInfoLib::MediaInfo info;
    info.Option(L"ParseSpeed", L"0");
    info.Open_Buffer_Init(static_cast<ZenLib::int64u>(size), 0);
    std::array<ZenLib::int8u, 64 * 1024> buffer;
    int64_t offset = 0;
    while (offset < size) {
        const ssize_t got = ::pread(fd, buffer.data(), buffer.size(), offset);
        if (got <= 0)
            break;
        offset += got;
        const std::size_t status = info.Open_Buffer_Continue(buffer.data(), std::size_t(got));
        if (status & 0x08)
            break;
        const ZenLib::int64u jump = info.Open_Buffer_Continue_GoTo_Get();
        if (jump != ZenLib::int64u(-1)) {
            offset = static_cast<int64_t>(jump);
            info.Open_Buffer_Init(static_cast<ZenLib::int64u>(size), jump);
        }
    }
    info.Open_Buffer_Finalize();
    ::close(fd);
    using MediaInfoLib::Stream_General;
    using MediaInfoLib::Stream_Video;
    facts.readable = true;
    facts.duration = number(info.Get(Stream_General, 0, L"Duration")) / 1000.0;
    if (facts.duration <= 0)
        facts.duration = number(info.Get(Stream_Video, 0, L"Duration")) / 1000.0;
    facts.width = int(number(info.Get(Stream_Video, 0, L"Width")));
    facts.height = int(number(info.Get(Stream_Video, 0, L"Height")));
    facts.bitrate = int64_t(number(info.Get(Stream_General, 0, L"OverallBitRate")));
    if (facts.bitrate <= 0 && facts.duration > 0)
        facts.bitrate = int64_t(double(size) * 8 / facts.duration);
    facts.codec = QString::fromStdWString(info.Get(Stream_Video, 0, L"Format")).toStdString();
    info.Close();
    return facts;
}

} // namespace vesk
