#include "browse/continuewatching.h"

#include "scan/folderwalker.h"
#include "scan/videoparts.h"
#include "storage/cataloguedb.h"
#include "storage/catalogueschema.h"
#include "storage/titlepositions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>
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

std::vector<InProgressTitle> inProgressTitles(CatalogueDb &db, const std::string &library,
                                              const std::string &folderFilter)
{
    std::vector<InProgressTitle> out;
    if (!isSafeIdentifier(library) || !db.tableExists("play_positions"))
        return out;
    // Only titles the library still holds; the rows of a removed title wait
    // for it to come back with a refresh.
    std::string sql = "select p.title, p.file, p.position, p.duration from play_positions p "
                      "join " + libraryTable(library) + " t on t.only_code = p.title "
                      "where p.library = ? and p.duration > 0 and p.position <= ? * p.duration";
    if (!folderFilter.empty())
        sql += " and p.title like ?";
    sql += " order by p.stamp desc";
    Statement st = db.prepare(sql);
    st.bind(1, library).bindDouble(2, kResumeMaximumShare);
    if (!folderFilter.empty())
        st.bind(3, "%" + folderFilter + "%");
    std::unordered_set<std::string> seen;
    // A part after the first that has only begun (the player went on to it
    // when the one before ended) still shows where the title stands.
    std::unordered_map<std::string, std::vector<std::string>> partsOf;
    auto laterPart = [&partsOf](const std::string &title, const std::string &file) {
        auto found = partsOf.find(title);
        if (found == partsOf.end()) {
            found = partsOf.emplace(title, videoParts(title)).first;
        }
        const std::vector<std::string> &parts = found->second;
        return parts.size() > 1 && parts.front() != file &&
               std::find(parts.begin(), parts.end(), file) != parts.end();
    };
    while (st.step()) {
        std::string key = st.columnBytes(0);
        if (seen.count(key))
            continue; // an earlier part of a title already shown
        std::string file = st.columnBytes(1);
        const double position = st.columnDouble(2);
        if (position < kResumeMinimumSeconds && !laterPart(key, file))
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
