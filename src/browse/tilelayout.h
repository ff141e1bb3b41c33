#pragma once
// Tile geometry, the crop table and the tile texts of the cover walls.

#include <QRect>
#include <QSize>

#include <string>

namespace vesk {

struct TileGeometry {
    int pictureWidth = 0;  // W
    int pictureHeight = 0; // H
    int iconUnit = 0;      // d
    int play = 0;          // P = 0.3 d
    int small = 0;         // Q = 0.1 d
    [[nodiscard]] QSize tileSize() const { return {pictureWidth, pictureHeight + 45}; }
    // Layer rectangles relative to the tile, by layer number 0..9.
    [[nodiscard]] QRect layer(int index) const;
};

// View code "1" is the landscape wall; anything else portrait.
TileGeometry tileGeometry(const std::string &viewCode, int coverScale);

// The part of a w x h picture that a tile keeps (crop table, tolerance 1e-7,
// truncation). An empty rectangle when w or h is not positive.
QRect cropRect(const std::string &viewCode, int width, int height);

struct TileRow {
    std::string title, code, date, genres, actors, watched;
};
std::string titleLine(const std::string &titleChoice, const TileRow &row);
std::string subtitleLine(const std::string &subtitleChoice, const TileRow &row);

// "N个项目"
std::string countLabel(std::size_t count);

// Tree count text: two blanks and the number, with one "," before the last
// three digits when it has four or more ("  1,234", "  1234,567").
std::string libraryCountText(long long count);
// Folder node text: display name, 32 blanks, "|", full path.
std::string folderNodeText(const std::string &folder);
// The path of a folder node: the text after its last "|".
std::string folderOfNodeText(const std::string &text);

} // namespace vesk
