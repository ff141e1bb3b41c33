// The search language: the text turned into SQL with bound values, prepared
// and run against a small real catalogue. Nothing of the text may reach the
// SQL itself.
#include "fuzzsupport.h"

#include "browse/viewquery.h"
#include "core/datafolder.h"
#include "storage/catalogueschema.h"

#include <sqlite3.h>

#include <algorithm>

using namespace vesk;

namespace
{

struct Catalogue {
    CatalogueDb db;
    Catalogue()
    {
        fuzz::home();
        FUZZ_CHECK(prepareDataFolder());
        FUZZ_CHECK(db.open(cataloguePath()));
        LibraryCatalogue libraries(db);
        FUZZ_CHECK(libraries.ensureDataList());
        if (!libraries.libraryTableExists("片库"))
            FUZZ_CHECK(libraries.createLibrary({"片库", {"/v"}, 0, 0, 0}).empty());
        db.run("delete from local_片库", {});
        const char *rows[][5] = {
            {"/v/a/1/", "雨天", "ABC-001", "安娜/贝丝/", "剧情/"},
            {"/v/a/2/", "It's 100%", "abc_002", "Beth/", "Crime/剧情/"},
            {"/v/b/\xb2\xe2/", "Plain", "Q-4", "", ""},
        };
        for (const auto &r : rows) {
            db.run("insert into local_片库 (only_code) values (?)", {r[0]});
            db.run("update local_片库 set movie_片名=?, movie_编码=?, movie_演员=?, movie_类别=?, "
                   "state_收藏='真' where only_code=?",
                   {r[1], r[2], r[3], r[4], r[0]});
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Catalogue catalogue;
    std::string_view input = fuzz::bytesOf(data, size);
    // An optional folder filter before the first TAB.
    std::string folder;
    if (const std::size_t tab = input.find('\t'); tab != std::string_view::npos) {
        folder = input.substr(0, tab);
        input.remove_prefix(tab + 1);
    }
    const std::string text(input);
    const SortState sort{"movie_编码", "ASC"};

    const SearchQuery q = buildSearchQuery(text, {}, "片库", folder, sort);
    if (q.sql.empty()) {
        FUZZ_CHECK(q.values.empty());
        return 0;
    }
    // Only our own words stand in the SQL: no literal, no second statement,
    // one placeholder per value.
    FUZZ_CHECK(q.sql.find('\'') == std::string::npos);
    FUZZ_CHECK(q.sql.find(';') == std::string::npos);
    FUZZ_CHECK(q.sql.find('\0') == std::string::npos);
    FUZZ_CHECK(std::count(q.sql.begin(), q.sql.end(), '?') ==
               static_cast<std::ptrdiff_t>(q.values.size()));
    bool ok = false;
    Statement st = catalogue.db.prepare(q.sql, &ok);
    FUZZ_CHECK(ok);
    FUZZ_CHECK(sqlite3_bind_parameter_count(st.handle()) == static_cast<int>(q.values.size()));

    const ViewResult found = runSearch(catalogue.db, text, "片库", folder, sort);
    FUZZ_CHECK(found.ok);
    FUZZ_CHECK(found.keys.size() <= 3);
    return 0;
}
