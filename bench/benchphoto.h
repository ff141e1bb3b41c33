#pragma once
// Pictures the benchmarks write into their libraries.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QRandomGenerator>

#include <string>

namespace vesk::bench
{

// A photo-like JPEG (gradient plus grain) so it decodes like a real one.
inline std::string photoJpeg(int w, int h, quint32 seed)
{
    QImage img(w, h, QImage::Format_RGB32);
    QRandomGenerator rng(seed);
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int g = static_cast<int>(rng.bounded(40));
            line[x] = qRgb((x * 255 / w + g) & 255, (y * 255 / h + g) & 255, (x + y + g) & 255);
        }
    }
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPG", 90);
    return bytes.toStdString();
}

} // namespace vesk::bench
