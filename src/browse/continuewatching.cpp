#include "browse/continuewatching.h"

#include "scan/folderwalker.h"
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
std::string inProgressRows(const std::string &library)
{
    return "from play_positions p join " + libraryTable(library) +
           " t on t.only_code = p.title where p.library = ? and p.duration > 0 and "
           "p.position >= ? and p.position <= ? * p.duration";
}

} // namespace

int64_t inProgressCount(CatalogueDb &db, const std::string &library)
{
    if (!isSafeIdentifier(library) || !db.tableExists("play_positions"))
        return 0;
    Statement st = db.prepare("select count(distinct p.title) " + inProgressRows(library));
    st.bind(1, library).bindDouble(2, kResumeMinimumSeconds).bindDouble(3, kResumeMaximumShare);
    return st.step() ? st.columnInt(0) : 0;
}

std::vector<InProgressTitle> inProgressTitles(CatalogueDb &db, const std::string &library,
                                              const std::string &folderFilter)
{
    std::vector<InProgressTitle> out;
    if (!isSafeIdentifier(library) || !db.tableExists("play_positions"))
        return out;
    std::string sql = "select p.title, p.file, p.position, p.duration " + inProgressRows(library);
    if (!folderFilter.empty())
        sql += " and p.title like ?";
    sql += " order by p.stamp desc";
    Statement st = db.prepare(sql);
    st.bind(1, library).bindDouble(2, kResumeMinimumSeconds).bindDouble(3, kResumeMaximumShare);
    if (!folderFilter.empty())
        st.bind(4, "%" + folderFilter + "%");
    std::unordered_set<std::string> seen;
    while (st.step()) {
        std::string key = st.columnBytes(0);
        if (!seen.insert(key).second)
            continue; // an earlier part of a title already shown
        out.push_back({std::move(key), st.columnBytes(1), st.columnDouble(2), st.columnDouble(3)});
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
