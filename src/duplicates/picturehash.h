#pragma once
// A 64-bit picture hash of a whole video: what two encodes of one film share
// and two films that merely open alike do not.
//
// kPictureFrames frames are taken at fixed fractions of the length, spread
// over all of it (frame i at (i + 0.5) / kPictureFrames), each scaled to a
// tiny grey square. Every frame gives four bits, each comparing one measure
// of the frame with the median of that measure over the video's frames:
// brightness, left-against-right, top-against-bottom and contrast. Measures
// of whole halves survive another size, bitrate or container; comparing
// with the video's own median makes every bit column half ones, so frames
// that differ flip about half their bits, and a shared opening (a few frames
// of the sixteen) leaves most of the hash to the rest of the film.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vesk
{

inline constexpr int kPictureFrames = 16;
inline constexpr int kPictureFrameSide = 16; // pixels, grey, one byte each
// Videos shorter than this are not compared by picture.
inline constexpr double kShortestPictureVideo = 30.0;

// Where frame i lies, in seconds.
double pictureFrameTime(double duration, int frame);

// The ffmpeg arguments (after the program) that take all frames in one run:
// one fast-seeking input per frame, each cut to its first picture, scaled
// and joined into kPictureFrames raw grey frames on standard output.
std::vector<std::string> pictureFrameArguments(const std::string &video, double duration);

// The hash of kPictureFrames frames of kPictureFrameSide² grey bytes each;
// none when the bytes are fewer.
std::optional<std::uint64_t> pictureHashOfFrames(const std::string &frames);

// Runs ffmpeg over the video (duration known) and hashes its frames; none
// when ffmpeg gives fewer frames, fails, runs out of time or is stopped.
std::optional<std::uint64_t> computePictureHash(const std::string &ffmpeg, const std::string &video,
                                                double duration,
                                                const std::atomic<bool> *stop = nullptr);

// The ffmpeg time limit of one video.
inline constexpr std::chrono::seconds kPictureHashTimeLimit{120};

inline int hashDistance(std::uint64_t a, std::uint64_t b)
{
    return __builtin_popcountll(a ^ b);
}

} // namespace vesk
