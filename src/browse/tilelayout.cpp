/*
 * Derives tile sizes from a cover scale, the layer rectangles inside a tile, the crop that fits a
 * cover picture to the wall, and the strings shown on tiles and tree nodes. layer reads the sizes
 * that tileGeometry fills in, so a geometry must come from tileGeometry before its layers are
 * asked for.
 */
#include "browse/tilelayout.h"

#include "scan/folderwalker.h"

#include <QString>

namespace vesk {

QRect TileGeometry::layer(int index) const
{
    const int W = pictureWidth, H = pictureHeight;
    const int P = play, Q = small;
    switch (index) {
    // Layers 0 and 1 are the 20-pixel text lines under the picture, 2 to 4 shrink inward from the
    // full picture, 5 centres the play glyph, and 6 to 9 sit near the corners at steps of Q.
    case 0: return {1, H + 5, W, 20};
    case 1: return {1, H + 25, W, 20};
    case 2: return {7, 7, W - 14, H - 14};
    case 3: return {3, 3, W - 7, H - 7};
    case 4: return {0, 0, W, H};
    case 5: return {(W - P) / 2, (H - P) / 2, P, P};
    case 6: return {W - Q - 10, H - Q - 10, Q, Q};
    case 7: return {static_cast<int>(W - 2.5 * Q - 10), H - Q - 10, Q, Q};
    case 8: return {W - 4 * Q - 10, H - Q - 10, Q, Q};
    case 9: {
        const int b = static_cast<int>(1.5 * Q);
        return {static_cast<int>(W - 1.5 * Q - 10), 10, b, b};
    }
    default: return {};
    }
}

TileGeometry tileGeometry(const std::string &viewCode, int s)
{
    TileGeometry g;
    if (viewCode == "1") {
        g.pictureWidth = static_cast<int>(s * 12.8);
        g.pictureHeight = static_cast<int>(s * 8.64);
        g.iconUnit = g.pictureHeight;
    } else {
        g.pictureWidth = static_cast<int>(s * 7.5);
        g.pictureHeight = static_cast<int>(s * 10.8);
        g.iconUnit = g.pictureWidth;
    }
    // Example: landscape at s = 20 gives W = 256, H = 172, d = 172, P = 51, Q = 17, so layer 5
    // starts at (102, 60).
    g.play = static_cast<int>(0.3 * g.iconUnit);
    g.small = static_cast<int>(0.1 * g.iconUnit);
    return g;
}

QRect cropRect(const std::string &viewCode, int w, int h)
{
    if (w <= 0 || h <= 0)
        return {};
    constexpr double eps = 1e-7;
    const double r = static_cast<double>(w) / h;
    const bool portrait = viewCode == "0";
    const double wide = portrait ? 0.73 : 1.9;
    const double narrow = portrait ? 0.68 : 1.45;
    const double keep = portrait ? 0.71 : 1.48;
    // Example: a portrait 1000 x 1000 picture has r = 1 > 0.73, so cw = 710 and the crop is {145,
    // 0, 710, 1000}, a centred strip.
    if (r > wide + eps) {
        const int cw = static_cast<int>(std::min(keep * h, static_cast<double>(w)));
        return {(w - cw) / 2, 0, cw, h};
    }
    if (r < narrow - eps) {
        const int ch = static_cast<int>(std::min(w / keep, static_cast<double>(h)));
        return {0, (h - ch) / 2, w, ch};
    }
    return {0, 0, w, h};
}

std::string titleLine(const std::string &choice, const TileRow &row)
{
    if (choice == "0")
        return row.title;
    if (choice == "1")
        return row.code;
    return {};
}

std::string subtitleLine(const std::string &choice, const TileRow &row)
{
    // Choice 0 keeps the first four characters of the date, counted as QString units after UTF-8
    // decoding, not bytes.
    if (choice == "0")
        return QString::fromStdString(row.date).left(4).toStdString();
    if (choice == "1")
        return row.date;
    if (choice == "2") {
        // With a single actor and no '/', this line is empty.
        const std::size_t slash = row.actors.find('/');
        return slash == std::string::npos ? std::string() : row.actors.substr(0, slash);
    }
    if (choice == "3")
        return row.genres;
    return {};
}

std::string countLabel(std::size_t count) { return std::to_string(count) + "个项目"; }

std::string libraryCountText(long long count)
{
    std::string digits = std::to_string(count);
    if (digits.size() >= 4)
        digits.insert(digits.size() - 3, ",");
    return "  " + digits;
}

std::string folderNodeText(const std::string &folder)
{
    return displayNameOf(folder) + std::string(32, ' ') + "|" + folder;
}

std::string folderOfNodeText(const std::string &text)
{
    // The last '|' is taken, so a display name containing '|' still yields the path, provided the
    // path has none.
    const std::size_t bar = text.rfind('|');
    return bar == std::string::npos ? std::string() : text.substr(bar + 1);
}

} // namespace vesk
