/*
 * Tests the SQLite catalogue layer: opening the database file, building CREATE TABLE text, and the
 * 49-column library table. They also cover byte-exact keys, statement and savepoint behaviour, the
 * library list in data_list, and writes on one thread while another reads. OpenCatalogue prepares
 * the data folder, opens its catalogue file and ensures data_list, in that order, before each test
 * body. Library tables are named local_ plus the library name. Rows are inserted directly with run
 * to set up counts.
 */
#include "core/datafolder.h"
#include "storage/cataloguedb.h"
#include "storage/catalogueschema.h"
#include "support/testhome.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <thread>

using namespace vesk;

namespace {

struct OpenCatalogue {
    test::TestHome home;
    CatalogueDb db;
    OpenCatalogue()
    {
        prepareDataFolder();
        EXPECT_TRUE(db.open(cataloguePath()));
        EXPECT_TRUE(LibraryCatalogue(db).ensureDataList());
    }
};

} // namespace

TEST(CatalogueDb, ZeroByteFileOpensAsEmptyDatabaseWithDataList)
{
    test::TestHome home;
    ASSERT_TRUE(prepareDataFolder());
    // prepareDataFolder leaves a zero-byte catalogue file, which open must accept as a new
    // database.
    EXPECT_EQ(std::filesystem::file_size(cataloguePath()), 0u);
    CatalogueDb db;
    ASSERT_TRUE(db.open(cataloguePath()));
    LibraryCatalogue libs(db);
    ASSERT_TRUE(libs.ensureDataList());
    EXPECT_TRUE(db.tableExists("data_list"));
    EXPECT_TRUE(libs.libraryNames().empty());

    EXPECT_EQ(buildCreateTableSql("data_list", columnsFromSpec(kDataListSpec)),
              "create table data_list (only_code VarChar(4096) Primary Key Not Null,movie_目录 "
              "VarChar(4096),movie_视图 VarChar(4096),movie_片名 VarChar(4096),movie_副片名 "
              "VarChar(4096))");
}

TEST(CatalogueDb, OpenNeverCreatesAMissingFile)
{
    test::TestHome home;
    CatalogueDb db;
    // open fails on a missing path instead of creating the file.
    EXPECT_FALSE(db.open((home.root() / "missing.db").string()));
    EXPECT_FALSE(std::filesystem::exists(home.root() / "missing.db"));
}

TEST(CatalogueDb, CreateTableTextCoversEveryPart)
{
    std::vector<ColumnDef> cols(2);
    // All four flag bits together give Primary Key AutoIncrement Not Null Unique; the second
    // column shows its length, default and check in that order.
    cols[0] = {"id", 3, 0, 1 | 2 | 4 | 8, "", ""};
    cols[1] = {"n", 9, 10, 0, "'x'", "n <> ''"};
    // The third and fourth arguments append table-level Unique and primary key clauses after the
    // columns.
    EXPECT_EQ(buildCreateTableSql("t", cols, "n", "id"),
              "create table t (id Integer Primary Key AutoIncrement Not Null Unique,n (10) "
              "Default 'x' Check(n <> ''),Unique(n),primary key(id))");
    // With no columns, the parenthesised list is left out entirely.
    EXPECT_EQ(buildCreateTableSql("t", {}), "create table t");
}

TEST(CatalogueDb, LibraryTableHasThe49ColumnsInOrder)
{
    OpenCatalogue c;
    LibraryCatalogue libs(c.db);
    ASSERT_EQ(libs.createLibraryTable("电影"), LibraryCatalogue::CreateResult::Created);
    // A second create reports Exists instead of failing.
    EXPECT_EQ(libs.createLibraryTable("电影"), LibraryCatalogue::CreateResult::Exists);
    Statement st = c.db.prepare("select * from local_电影");
    ASSERT_EQ(st.columnCount(), 49);
    EXPECT_EQ(st.columnName(0), "only_code");
    EXPECT_EQ(st.columnName(2), "movie_编码");
    EXPECT_EQ(st.columnName(35), "state_创建");
    EXPECT_EQ(st.columnName(48), "file_高清");
    EXPECT_EQ(libraryColumns().size(), 49u);
    EXPECT_EQ(libraryColumnIndex("state_收藏"), col::Favourite);
}

TEST(CatalogueDb, KeysAreStoredAndMatchedByTheirExactBytes)
{
    OpenCatalogue c;
    LibraryCatalogue(c.db).createLibraryTable("a");
    // A 16-byte key that is not valid UTF-8 and holds a quote, % and _ and a newline; the explicit
    // length keeps every byte.
    const std::string latin1 = std::string("/m/caf\xe9 o'k%_\n/", 16);
    const std::string utf8 = "/m/Film/";
    for (const auto &key : {latin1, utf8, std::string("/m/film/")})
        ASSERT_TRUE(c.db.run("insert into local_a (only_code) values (?)", {key}));
    ASSERT_TRUE(c.db.run("update local_a set movie_片名=? where only_code=?", {"t'x", latin1}));

    Statement st = c.db.prepare("select only_code, movie_片名 from local_a where only_code=?");
    st.bind(1, latin1);
    ASSERT_TRUE(st.step());
    // columnBytes returns the stored bytes unchanged, so the non-UTF-8 key compares equal.
    EXPECT_EQ(st.columnBytes(0), latin1);
    EXPECT_EQ(st.columnText(1), "t'x");
    EXPECT_FALSE(st.step());
    // letter case makes two keys
    EXPECT_EQ(LibraryCatalogue(c.db).titleCount("a"), 3);
}

TEST(CatalogueDb, StatementEdgeCases)
{
    OpenCatalogue c;
    Statement empty;
    // A default Statement is empty: no rows, no step, and finalize can be called twice.
    EXPECT_EQ(empty.rowCount(), 0);
    EXPECT_FALSE(empty.step());
    EXPECT_EQ(empty.finalize(), 0);
    EXPECT_EQ(empty.finalize(), 0);

    bool ok = true;
    Statement bad = c.db.prepare("select * from nowhere", &ok);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(bad.isValid());

    LibraryCatalogue(c.db).createLibraryTable("a");
    for (const char *k : {"/1/", "/2/", "/3/"})
        c.db.run("insert into local_a (only_code) values (?)", {k});
    Statement st = c.db.prepare("select * from local_a where only_code <> ?");
    st.bind(1, "/2/");
    // rowCount counts the rows matched with the bound value: three keys minus /2/ is 2.
    EXPECT_EQ(st.rowCount(), 2);
}

TEST(CatalogueDb, SavepointRollsBackUnlessReleased)
{
    OpenCatalogue c;
    LibraryCatalogue(c.db).createLibraryTable("a");
    {
        // Leaving the scope without release rolls the insert back.
        Savepoint sp(c.db, "事务");
        ASSERT_TRUE(sp.isOpen());
        c.db.run("insert into local_a (only_code) values (?)", {"/x/"});
    }
    EXPECT_EQ(LibraryCatalogue(c.db).titleCount("a"), 0);
    {
        Savepoint sp(c.db, "事务");
        c.db.run("insert into local_a (only_code) values (?)", {"/x/"});
        EXPECT_EQ(sp.release(), SQLITE_OK);
    }
    EXPECT_EQ(LibraryCatalogue(c.db).titleCount("a"), 1);
}

TEST(LibraryCatalogue, CreateSaveRemoveReset)
{
    OpenCatalogue c;
    LibraryCatalogue libs(c.db);
    // The repeated /a is dropped on save, as readLibrary shows below.
    LibraryRecord r{"电影", {"/a", "/b", "/a", "/c"}, 1, 2, 3};
    EXPECT_EQ(libs.createLibrary(r), "");
    EXPECT_EQ(libs.createLibrary(r), "已存在相同媒体库名,请更名重试");
    EXPECT_EQ(libs.createLibrary({"", {}, 0, 0, 0}), "请填写媒体库名");
    // Names with spaces, quotes, dashes or SQL text are all refused with the duplicate-name
    // message, and data_list survives the last of them.
    for (const char *bad : {"my lib", "it's", "a-b", "x;drop table data_list", "a\"b"}) {
        EXPECT_EQ(libs.createLibrary({bad, {}, 0, 0, 0}), "已存在相同媒体库名,请更名重试") << bad;
    }
    EXPECT_TRUE(c.db.tableExists("data_list"));

    auto read = libs.readLibrary("电影");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->folders, (std::vector<std::string>{"/a", "/b", "/c"}));
    EXPECT_EQ(read->viewIndex, 1);
    EXPECT_EQ(read->subtitleIndex, 3);

    c.db.run("insert into local_电影 (only_code) values (?)", {"/a/x/"});
    ASSERT_EQ(libs.createLibrary({"Other", {}, 0, 0, 0}), "");
    // renaming onto an existing library changes nothing
    EXPECT_EQ(libs.saveLibrary("电影", {"Other", {"/z"}, 0, 0, 0}),
              "已存在相同媒体库名,请更名重试");
    EXPECT_EQ(libs.libraryNames(), (std::vector<std::string>{"电影", "Other"}));
    EXPECT_EQ(libs.titleCount("电影"), 1);
    // a rename keeps the rows; the same name updates in place
    EXPECT_EQ(libs.saveLibrary("电影", {"Films", {"/z"}, 0, 1, 0}), "");
    EXPECT_EQ(libs.titleCount("Films"), 1);
    // Saving under the same name updates in place and drops the repeated folder.
    EXPECT_EQ(libs.saveLibrary("Films", {"Films", {"/y", "/y"}, 0, 1, 0}), "");
    EXPECT_EQ(libs.readLibrary("Films")->folders, std::vector<std::string>{"/y"});
    // A renamed library moves after the others in the name list.
    EXPECT_EQ(libs.libraryNames(), (std::vector<std::string>{"Other", "Films"}));

    // Reset empties the rows but keeps the library; remove then drops its table and its name.
    EXPECT_TRUE(libs.resetLibrary("Films"));
    EXPECT_EQ(libs.titleCount("Films"), 0);
    EXPECT_TRUE(libs.removeLibrary("Films"));
    EXPECT_FALSE(libs.libraryTableExists("Films"));
    EXPECT_EQ(libs.libraryNames(), std::vector<std::string>{"Other"});
}

TEST(LibraryCatalogue, SplitKeepsInnerEmptyPiecesButNoTrailingOne)
{
    // Folders are joined by "||": an empty string splits to nothing, four bars leave one empty
    // piece, and a trailing "||" adds none.
    EXPECT_EQ(splitFolders(""), std::vector<std::string>{});
    EXPECT_EQ(splitFolders("/a||/b"), (std::vector<std::string>{"/a", "/b"}));
    EXPECT_EQ(splitFolders("/a||||/b||"), (std::vector<std::string>{"/a", "", "/b"}));
}

TEST(CatalogueDb, WorkerWritesWhileAnotherThreadReads)
{
    OpenCatalogue c;
    LibraryCatalogue(c.db).createLibraryTable("a");
    // The writer holds one savepoint across all 2000 inserts while the main thread counts 200
    // times.
    std::thread writer([&] {
        Savepoint sp(c.db, "事务");
        for (int i = 0; i < 2000; ++i)
            c.db.run("insert into local_a (only_code) values (?)", {"/t" + std::to_string(i)});
        sp.release();
    });
    int64_t seen = 0;
    for (int i = 0; i < 200; ++i)
        seen = std::max(seen, LibraryCatalogue(c.db).titleCount("a"));
    writer.join();
    EXPECT_EQ(LibraryCatalogue(c.db).titleCount("a"), 2000);
    // Reads never see more rows than were written; intermediate counts are not checked.
    EXPECT_LE(seen, 2000);
}
