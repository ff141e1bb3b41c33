#pragma once
// Video clips made with the real ffmpeg at test time.

#include <QProcess>
#include <QStringList>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <string>

namespace vesk::test
{

inline bool runFfmpeg(const QStringList &args)
{
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{"-v", "error", "-nostdin", "-y"} + args);
    return ffmpeg.waitForFinished(120000) && ffmpeg.exitStatus() == QProcess::NormalExit &&
           ffmpeg.exitCode() == 0;
}

inline QString qpath(const std::filesystem::path &path)
{
    return QString::fromStdString(path.string());
}

// An H.264 test picture with a sine tone in AAC, in an MP4 container.
inline bool makeClip(const std::filesystem::path &path, double seconds = 2, int width = 320,
                     int height = 240, int rate = 25)
{
    const QString size = QStringLiteral("%1x%2").arg(width).arg(height);
    return runFfmpeg({"-f", "lavfi", "-i", QStringLiteral("testsrc=size=%1:rate=%2").arg(size).arg(rate),
                      "-f", "lavfi", "-i", "sine=frequency=440", "-t", QString::number(seconds),
                      "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                      "-c:a", "aac", "-shortest", qpath(path)});
}

// A long clip made cheaply: a tiny grey picture at four frames a second.
inline bool makeLongClip(const std::filesystem::path &path, int seconds)
{
    return runFfmpeg({"-f", "lavfi", "-i", "color=c=gray:size=64x48:rate=4", "-t",
                      QString::number(seconds), "-c:v", "libx264", "-preset", "ultrafast",
                      "-g", "240", "-pix_fmt", "yuv420p", qpath(path)});
}

// A two-second clip and a 3725-second one, made once per test program in a
// folder of their own (VESK_HOME is left alone) and removed at exit.
struct SharedClips {
    std::filesystem::path folder, clip, longClip;
    ~SharedClips()
    {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

inline const SharedClips &sharedClips()
{
    static const SharedClips clips = [] {
        SharedClips made;
        std::string name = (std::filesystem::temp_directory_path() / "vesk-clips-XXXXXX").string();
        if (mkdtemp(name.data()))
            made.folder = name;
        made.clip = made.folder / "clip.mp4";
        made.longClip = made.folder / "long.mp4";
        makeClip(made.clip);
        makeLongClip(made.longClip, 3725);
        return made;
    }();
    return clips;
}

} // namespace vesk::test
