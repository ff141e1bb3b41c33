#pragma once
// The title the detail page shows: its catalogue row's texts, its files, and
// the tag lists of its categories and actors.

#include "detail/titlefiles.h"

#include <optional>
#include <string>
#include <vector>

namespace vesk
{

class CatalogueDb;
class PictureDirectories;

struct DetailRecord {
    std::string folder; // the key: the title folder, ending with "/"
    std::string title, code, date, actors, categories, plot, series, maker, publisher,
        director, rating, favourite, watched, runtime, fileSize, fileFormat, fileDefinition;
};

// The row of key in the library's table; nullopt when there is none (or the
// library name is unusable), so a caller keeps what it showed before.
std::optional<DetailRecord> readDetailRecord(CatalogueDb &db, const std::string &library,
                                             const std::string &key);

// A tag list: the text split at "/"; an empty piece between two "/" is kept,
// a trailing "/" adds none.
std::vector<std::string> splitTags(const std::string &text);

// Everything the page needs before it is shown: the row, the folder's files,
// and (only when scanTitleFolders, the box 选择框_从视频目录扫描) the
// picture-directory fallbacks for a missing fanart or poster.
struct DetailView {
    DetailRecord record;
    TitleFiles files;
};
std::optional<DetailView> loadDetailView(CatalogueDb &db, const std::string &library,
                                         const std::string &key,
                                         const PictureDirectories &directories,
                                         bool scanTitleFolders);

} // namespace vesk
