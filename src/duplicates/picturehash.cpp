/*
 * Turns a video into its 64-bit picture hash in three steps: computePictureHash builds one ffmpeg
 * command from pictureFrameArguments, runs it with a time limit and a stop flag, and passes the
 * raw grey output to pictureHashOfFrames. pictureHashOfFrames cuts the bytes into kPictureFrames
 * frames, measures each with measure, and sets one bit per frame and measure by comparing it with
 * that measure's median.
 */
#include "duplicates/picturehash.h"

#include "platform/commandrunner.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace vesk
{

namespace
{

// Three decimals keep ffmpeg's seek times to the millisecond.
std::string secondsText(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

struct FrameMeasures {
    double brightness = 0;
    double leftRight = 0;
    double topBottom = 0;
    double contrast = 0;
};

// The right half is sum minus left, so leftRight is (left − right) / n and is positive when the
// left half is brighter; topBottom works the same way for the top half. Contrast is the variance
// of the pixels: a frame of all 100s gives brightness 100 and 0 for the other three.
FrameMeasures measure(const unsigned char *pixels)
{
    constexpr int side = kPictureFrameSide;
    constexpr int half = side / 2;
    double sum = 0, left = 0, top = 0, squares = 0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const double v = pixels[y * side + x];
            sum += v;
            squares += v * v;
            if (x < half)
                left += v;
            if (y < half)
                top += v;
        }
    const double n = side * side;
    FrameMeasures m;
    m.brightness = sum / n;
    m.leftRight = (2 * left - sum) / n;
    m.topBottom = (2 * top - sum) / n;
    m.contrast = squares / n - m.brightness * m.brightness;
    return m;
}

// Takes a copy, so sorting leaves the caller's column in frame order. kPictureFrames is even, so
// the median is the mean of the two middle values (indices 7 and 8 of 16).
double median(std::array<double, kPictureFrames> values)
{
    std::sort(values.begin(), values.end());
    return (values[kPictureFrames / 2 - 1] + values[kPictureFrames / 2]) / 2;
}

} // namespace

double pictureFrameTime(double duration, int frame)
{
    // For a 3200 s video, frame 0 lies at 100 s and frame 15 at 3100 s, so neither the very start
    // nor the very end is used.
    return duration * (frame + 0.5) / kPictureFrames;
}

std::vector<std::string> pictureFrameArguments(const std::string &video, double duration)
{
    std::vector<std::string> args{"-nostdin", "-hide_banner", "-loglevel", "error"};
    std::string graph;
    const std::string side = std::to_string(kPictureFrameSide);
    for (int i = 0; i < kPictureFrames; ++i) {
        // -ss before -i: the demuxer jumps to the key frame before the time
        // and only the pictures from there to the time are decoded.
        args.insert(args.end(), {"-ss", secondsText(pictureFrameTime(duration, i)), "-i", video});
        // Each input's first video stream that is not an attached picture ("V") is cut to one
        // frame, its time reset, area-scaled to a kPictureFrameSide square and turned grey, then
        // labelled f0, f1 and so on.
        graph += "[" + std::to_string(i) +
                 ":V:0]trim=end_frame=1,setpts=PTS-STARTPTS,scale=" + side + ":" + side +
                 ":flags=area,format=gray[f" + std::to_string(i) + "];";
    }
    for (int i = 0; i < kPictureFrames; ++i)
        graph += "[f" + std::to_string(i) + "]";
    graph += "concat=n=" + std::to_string(kPictureFrames) + ":v=1:a=0[out]";
    // Passthrough: the joined frames share their times and would be dropped
    // as repeats otherwise.
    args.insert(args.end(), {"-filter_complex", graph, "-map", "[out]", "-vsync", "passthrough",
                             "-f", "rawvideo", "-pix_fmt", "gray", "-"});
    return args;
}

std::optional<std::uint64_t> pictureHashOfFrames(const std::string &frames)
{
    constexpr std::size_t frameBytes = kPictureFrameSide * kPictureFrameSide;
    // 16 frames of 256 bytes need 4096 bytes; any bytes past that are ignored.
    if (frames.size() < frameBytes * kPictureFrames)
        return std::nullopt;
    std::array<std::array<double, kPictureFrames>, 4> columns{};
    for (int i = 0; i < kPictureFrames; ++i) {
        const FrameMeasures m =
            measure(reinterpret_cast<const unsigned char *>(frames.data()) + i * frameBytes);
        columns[0][i] = m.brightness;
        columns[1][i] = m.leftRight;
        columns[2][i] = m.topBottom;
        columns[3][i] = m.contrast;
    }
    std::uint64_t hash = 0;
    // Bit c*16+i holds frame i's measure c, so bits 0–15 are brightness, 16–31 left-against-right,
    // 32–47 top-against-bottom and 48–63 contrast. Only values strictly above the median set a
    // bit, so ties with it give zeros.
    for (int c = 0; c < 4; ++c) {
        const double middle = median(columns[c]);
        for (int i = 0; i < kPictureFrames; ++i)
            if (columns[c][i] > middle)
                hash |= std::uint64_t(1) << (c * kPictureFrames + i);
    }
    return hash;
}

std::optional<std::uint64_t> computePictureHash(const std::string &ffmpeg, const std::string &video,
                                                double duration, const std::atomic<bool> *stop)
{
    // With no known length every frame time would be 0, so no hash is made.
    if (duration <= 0)
        return std::nullopt;
    std::vector<std::string> argv{ffmpeg};
    const std::vector<std::string> args = pictureFrameArguments(video, duration);
    argv.insert(argv.end(), args.begin(), args.end());
    const CommandResult run =
        runCommand(argv, "/", CommandOutput::StdoutOnly, {kPictureHashTimeLimit, stop});
    // Any non-zero exit gives no hash, even when some frames came out.
    if (run.exitCode != 0)
        return std::nullopt;
    return pictureHashOfFrames(run.output);
}

} // namespace vesk
