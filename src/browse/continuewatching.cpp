#include "browse/continuewatching.h"

#include "scan/folderwalker.h"
#include "scan/videoparts.h"
#include "storage/cataloguedb.h"
#include "storage/catalogueschema.h"
#include "storage/titlepositions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_set>

namespace vesk
{

namespace
{

// hh:mm:ss with the hours not wrapped at a day, for the tile's caption.
std::string clockText(double seconds)
{
    const auto whole = static_cast<int64_t>(std::max(0.0, seconds));
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", static_cast<long long>(whole / 3600),
                  static_cast<long long>(whole / 60 % 60), static_cast<long long>(whole % 60));
    return buf;
}

} // namespace

namespace
{

// The titles the library still holds with a resumable position; the rows of
// a removed title wait for it to come back with a refresh.
// Binds: 1 the library, 2 the largest share of the duration; with the
// minimum, 3 the smallest position.
std::string inProgressRows(const std::string &library, bool withMinimum)
{
    std::string rows = "from play_positions p join " + libraryTable(library) +
                       " t on t.only_code = p.title where p.library = ? and p.duration > 0 and "
                       "p.position <= ? * p.duration";
    if (withMinimum)
        rows += " and p.position >= ?";
    return rows;
}

// A part after the first that has only begun (the player went on to it when
// the one before ended) still shows where the title stands.
bool isLaterPart(const std::string &title, const std::string &file)
{
    const std::vector<std::string> parts = videoParts(title);
    return parts.size() > 1 && parts.front() != file &&
           std::find(parts.begin(), parts.end(), file) != parts.end();
}

} // namespace

int64_t inProgressCount(CatalogueDb &db, const std::string &library)
{
    if (!isSafeIdentifier(library) || !db.tableExists("play_positions"))
        return 0;
    Statement st = db.prepare("select count(distinct p.title) " + inProgressRows(library, true));
    st.bind(1, library).bindDouble(2, kResumeMaximumShare).bindDouble(3, kResumeMinimumSeconds);
    int64_t count = st.step() ? st.columnInt(0) : 0;
    // Titles held only by a just-begun position: few, and only these need
    // their folder listed.
    Statement begun = db.prepare(
        "select p.title, p.file " + inProgressRows(library, false) +
        " and p.position < ? and p.title not in (select p.title " + inProgressRows(library, true) +
        ") order by p.title");
    begun.bind(1, library).bindDouble(2, kResumeMaximumShare).bindDouble(3, kResumeMinimumSeconds)
        .bind(4, library).bindDouble(5, kResumeMaximumShare).bindDouble(6, kResumeMinimumSeconds);
    std::string last;
    while (begun.step()) {
        std::string title = begun.columnBytes(0);
        if (title == last)
            continue;
        if (isLaterPart(title, begun.columnBytes(1))) {
            ++count;
            last = std::move(title);
        }
    }
    return count;
}

std::vector<InProgressTitle> inProgressTitles(CatalogueDb &db, const std::string &library,
                                              const std::string &folderFilter)
{
    std::vector<InProgressTitle> out;
    if (!isSafeIdentifier(library) || !db.tableExists("play_positions"))
        return out;
    // The minimum is checked below: a later part that has only begun counts.
    std::string sql = "select p.title, p.file, p.position, p.duration " + inProgressRows(library, false);
    if (!folderFilter.empty())
        sql += " and p.title like ?";
    sql += " order by p.stamp desc";
    Statement st = db.prepare(sql);
    st.bind(1, library).bindDouble(2, kResumeMaximumShare);
    if (!folderFilter.empty())
        st.bind(3, "%" + folderFilter + "%");
    std::unordered_set<std::string> seen;
    while (st.step()) {
        std::string key = st.columnBytes(0);
        if (seen.count(key))
            continue; // an earlier part of a title already shown
        std::string file = st.columnBytes(1);
        const double position = st.columnDouble(2);
        if (position < kResumeMinimumSeconds && !isLaterPart(key, file))
            continue;
        seen.insert(key);
        out.push_back({std::move(key), std::move(file), position, st.columnDouble(3)});
    }
    return out;
}

ViewResult loadInProgressView(CatalogueDb &db, const std::string &library,
                              const std::string &folderFilter)
{
    ViewResult result;
    if (!isSafeIdentifier(library) || !db.tableExists(libraryTable(library)))
        return result;
    for (InProgressTitle &t : inProgressTitles(db, library, folderFilter))
        result.keys.push_back(std::move(t.key));
    result.ok = true;
    return result;
}

std::string progressCaption(const InProgressTitle &title, bool severalParts)
{
    // a tile's line holds the part's name or the duration beside the position, not both
    if (severalParts)
        return fileNameOf(title.file, false) + " · " + clockText(title.position);
    return clockText(title.position) + " / " + clockText(title.duration);
}

} // namespace vesk
