/*
 * Records plays in a library's title row. The start delegates to setWatched. The end writes the
 * open time and the truncated position in one update whose values are bound.
 */
#include "player/playrecord.h"

#include "storage/cataloguedb.h"
#include "storage/catalogueschema.h"
#include "library/titlerow.h"

#include <cmath>

namespace vesk
{

MarkResult recordPlayStart(CatalogueDb &db, const std::string &library, const std::string &key)
{
    return setWatched(db, library, key, true);
}

MarkResult recordPlayEnd(CatalogueDb &db, const std::string &library, const std::string &key,
                         int64_t secondsOpen, double position)
{
    // The library name ends up in the SQL text through libraryTable, so it is checked first; a
    // refused name reports a missing row.
    if (!isSafeIdentifier(library))
        return titleRowMissing();
    // Negative positions clamp to 0 before truncation, so 83.9 gives 83 and -2.5 gives 0.
    const auto whole = static_cast<int64_t>(std::trunc(std::max(0.0, position)));
    return writeTitleRow(db,
                         "update " + libraryTable(library) +
                             " set state_时长=?, state_进度=? where only_code=?",
                         {std::to_string(std::max<int64_t>(0, secondsOpen)),
                          std::to_string(whole), key});
}

} // namespace vesk
