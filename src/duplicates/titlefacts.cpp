/*
 * Gathers what the duplicates page shows of one title and formats sizes and lengths.
 * readTitleFacts adds up length and size over every video part, keeps the first part's media
 * facts, reads the two marks from the title's library table row keyed by only_code, and scans the
 * title's folder (its key) for side files by lower-cased name.
 */
#include "duplicates/titlefacts.h"

#include "scan/videoparts.h"
#include "storage/cataloguedb.h"
#include "storage/catalogueschema.h"

#include <dirent.h>

#include <algorithm>
#include <cstdio>

namespace vesk
{

namespace
{

std::string lower(std::string text)
{
    // The cast to unsigned char keeps bytes of non-ASCII names out of tolower's negative range.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

bool endsWith(const std::string &text, const std::string &tail)
{
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

TitleFacts readTitleFacts(CatalogueDb &db, const DuplicateTitle &title)
{
    TitleFacts facts;
    // Titles that arrive without files have them listed from the folder named by the key.
    const std::vector<VideoFile> files = title.files.empty() ? listVideoFiles(title.key) : title.files;
    facts.parts = int(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        const MediaFacts m = readMediaFacts(files[i].path);
        if (i == 0)
            facts.media = m;
        facts.duration += m.duration;
        facts.size += files[i].size;
    }
    // The library name is spliced into the SQL, so it is only used when isSafeIdentifier accepts
    // it; otherwise both marks stay false.
    if (isSafeIdentifier(title.library)) {
        Statement st = db.prepare("select state_收藏, state_已看 from " +
                                  libraryTable(title.library) + " where only_code = ?");
        st.bind(1, title.key);
        // Without a matching row, both marks stay false.
        if (st.step()) {
            facts.favourite = st.columnText(0) == "真";
            facts.watched = st.columnText(1) == "真";
        }
    }
    // An unreadable folder leaves all three side-file flags false.
    if (DIR *dir = ::opendir(title.key.c_str())) {
        while (const dirent *entry = ::readdir(dir)) {
            const std::string name = lower(entry->d_name);
            if (endsWith(name, ".nfo"))
                facts.hasNfo = true;
            else if (name.find("poster") != std::string::npos &&
                     (endsWith(name, ".jpg") || endsWith(name, ".png") || endsWith(name, ".webp")))
                facts.hasPoster = true;
            else if (name == "extrafanart")
                facts.hasPreviews = true;
        }
        ::closedir(dir);
    }
    return facts;
}

std::string sizeText(std::int64_t bytes)
{
    char text[32];
    // 1503238553 bytes reach the 1 << 30 threshold and give "1.40 GB"; 734212915 bytes stay below
    // it and give "700.2 MB".
    if (bytes >= (std::int64_t(1) << 30))
        std::snprintf(text, sizeof text, "%.2f GB", double(bytes) / double(1 << 30));
    else
        std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / double(1 << 20));
    return text;
}

std::string durationText(double seconds)
{
    // Rounds to the nearest second: 5524.6 becomes 5525, which gives "1:32:05"; 247 gives "4:07".
    const long total = long(seconds + 0.5);
    char text[32];
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60,
                      total % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    return text;
}

} // namespace vesk
