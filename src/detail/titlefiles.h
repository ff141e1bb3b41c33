#pragma once
// The files of one title folder as the detail page sees them: the fanart and
// poster pictures, the preview pictures and the video parts, plus the two
// places outside the folder where pictures of a code may lie (the picture
// directories' poster/fanart buckets and their preview sets).

#include <optional>
#include <string>
#include <vector>

namespace vesk
{

class PictureDirectories;

struct TitleFiles {
    std::optional<std::string> fanart;
    std::optional<std::string> poster;
    std::vector<std::string> previews; // full paths, in listing order
    std::vector<std::string> parts;    // video files, in listing order
};

// Lists the title folder recursively with the detail page's extension list.
// Extensions are compared exactly: ".nfo" files are set aside; ".jpg" and
// ".png" files whose name (without extension) ends with "fanart" or "poster"
// become that picture, a later one replacing an earlier one; other pictures
// are previews; every other listed file (including "poster.JPG") is a part.
// Within one folder and extension, names come in natural order ("CD2" before
// "CD10"), so parts and previews are stable whatever order the file system
// lists them in.
TitleFiles listTitleFiles(const std::string &folder);

// Fills a missing fanart from the fanart directories and a missing poster
// from the poster directories: code + ".jpg" in the bucket of the code's
// first character, then in "other"; the first existing file wins.
void addDirectoryPictures(TitleFiles &files, const std::string &code,
                          const PictureDirectories &directories);

// The pictures ("jpg|png", recursively) of every preview set of the code:
// each preview directory D whose folder D/<first character>/<code>/ holds
// code + "[1].jpg" adds its files, in directory order.
std::vector<std::string> externalPreviews(const std::string &code,
                                          const PictureDirectories &directories);

} // namespace vesk
