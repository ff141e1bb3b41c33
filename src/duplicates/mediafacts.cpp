/*
 * Reads a video's length, frame size, bitrate and video format from its headers alone, through
 * MediaInfo with the slowest parsing turned off. When parseMediaHeaders fails, every field stays
 * at its zero default, so the caller sees an unknown file rather than an error.
 */
#include "duplicates/mediafacts.h"

#include "player/mediaheaders.h"
#include <MediaInfo/MediaInfo.h>
#include <QString>

namespace vesk
{

namespace
{

// Empty or unparsable text reads as 0, which MediaFacts treats as unknown.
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
    MediaInfoLib::MediaInfo info;
    info.Option(L"ParseSpeed", L"0");
    int64_t size = 0;
    if (!parseMediaHeaders(info, path, &size))
        return facts;
    using MediaInfoLib::Stream_General;
    using MediaInfoLib::Stream_Video;
    // MediaInfo gives milliseconds; when the general stream has no duration, the video stream's
    // duration is tried next.
    facts.duration = number(info.Get(Stream_General, 0, L"Duration")) / 1000.0;
    if (facts.duration <= 0)
        facts.duration = number(info.Get(Stream_Video, 0, L"Duration")) / 1000.0;
    facts.width = int(number(info.Get(Stream_Video, 0, L"Width")));
    facts.height = int(number(info.Get(Stream_Video, 0, L"Height")));
    facts.bitrate = int64_t(number(info.Get(Stream_General, 0, L"OverallBitRate")));
    // Without an overall bitrate, it is worked out from file size and length: 734003200 bytes over
    // 3600 s give 1631118 bits per second.
    if (facts.bitrate <= 0 && facts.duration > 0)
        facts.bitrate = int64_t(double(size) * 8 / facts.duration);
    facts.codec = QString::fromStdWString(info.Get(Stream_Video, 0, L"Format")).toStdString();
    info.Close();
    return facts;
}

} // namespace vesk
