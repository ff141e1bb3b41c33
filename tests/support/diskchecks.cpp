#include "support/diskchecks.h"

#include "core/filesave.h"
#include "storage/cataloguedb.h"

namespace vesk::test {

namespace fs = std::filesystem;

std::vector<std::string> strayTemporaries(const fs::path &dir)
{
    std::vector<std::string> out;
    std::error_code ec;
    // An error stops the walk quietly, and what was found up to then is returned.
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (isSaveTemporary(it->path().filename().string()))
            out.push_back(it->path().string());
    return out;
}

std::string integrityCheck(const fs::path &database)
{
    CatalogueDb db;
    if (!db.open(database.string()))
        return "cannot open: " + db.errorMessage();
    Statement st = db.prepare("PRAGMA integrity_check");
    return st.step() ? st.columnText(0) : "no answer: " + db.errorMessage();
}

} // namespace vesk::test
