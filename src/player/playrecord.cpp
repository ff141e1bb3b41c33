#include "player/playrecord.h"

#include "browse/viewquery.h"
#include "storage/cataloguedb.h"
#include "storage/catalogueschema.h"

#include <cmath>

namespace vesk
{

bool recordPlayStart(CatalogueDb &db, const std::string &library, const std::string &key)
{
    return setWatched(db, library, key, true);
}

bool recordPlayEnd(CatalogueDb &db, const std::string &library, const std::string &key,
                   int64_t secondsOpen, double position)
{
    if (!isSafeIdentifier(library))
        return false;
    const std::string table = libraryTable(library);
    const auto whole = static_cast<int64_t>(std::trunc(std::max(0.0, position)));
    // Each statement stands alone: a failed one does not keep the other back.
    const bool a = db.run("update " + table + " set state_时长=? where only_code=?",
                          {std::to_string(std::max<int64_t>(0, secondsOpen)), key});
    const bool b = db.run("update " + table + " set state_进度=? where only_code=?",
                          {std::to_string(whole), key});
    return a && b;
}

} // namespace vesk
