#pragma once
// What the duplicates page shows of each title so the person can choose the
// copy to keep: the media facts of its video, its size, its marks and which
// of the files around the video it has.

#include "duplicates/duplicatefinder.h"
#include "duplicates/mediafacts.h"

#include <cstdint>
#include <string>

namespace vesk
{

class CatalogueDb;

struct TitleFacts {
    MediaFacts media;      // the first part's
    double duration = 0;   // all parts together, seconds
    std::int64_t size = 0; // all parts together, bytes
    int parts = 0;
    bool favourite = false;
    bool watched = false;
    bool hasNfo = false;
    bool hasPoster = false;
    bool hasPreviews = false;
};

// Reads the files' headers and the folder: call it off the UI thread.
TitleFacts readTitleFacts(CatalogueDb &db, const DuplicateTitle &title);

// "1.40 GB", "700.2 MB"
std::string sizeText(std::int64_t bytes);
// "1:32:05", "4:07"
std::string durationText(double seconds);

} // namespace vesk
