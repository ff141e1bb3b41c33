// veskctl over a data folder it cannot use: a read-only one, and a catalogue
// file that is not a database. It says why on stderr, fails with status 1
// (never a crash) and leaves the file exactly as it was.
#include "support/faultsupport.h"
#include "support/testhome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

using namespace vesk::test;
namespace fs = std::filesystem;

namespace {

ChildResult ctl(const fs::path &home, std::vector<std::string> args)
{
    args.insert(args.begin(), {"--home", home.string()});
    return runChild(VESKCTL_PATH, args, {{"VESK_HOME", home.string()}});
}

} // namespace

TEST(CatalogueNotADatabase, MessageOfTheDatabaseLayerAndTheFileUntouched)
{
    // A real catalogue to cut short: big enough that half of it ends
    // inside its tables.
    TestHome source;
    const fs::path media = source.scratch("media");
    for (int i = 0; i < 40; ++i)
        writeFile(media / ("T" + std::to_string(i)) / "v.mp4", "");
    ASSERT_EQ(ctl(source.root(), {"init"}).code, 0);
    ASSERT_EQ(ctl(source.root(), {"library", "add", "L", media.string()}).code, 0);
    ASSERT_EQ(ctl(source.root(), {"refresh", "L"}).code, 0);
    const std::string database = readFile(source.dataDir() / "VESK.db");
    ASSERT_GT(database.size(), 8192u);

    std::string noise(4096, '\0');
    std::mt19937 random(13);
    for (char &c : noise)
        c = static_cast<char>(random());
    struct Case {
        const char *name;
        std::string bytes;
        const char *message;
    };
    const Case cases[] = {
        {"random bytes", noise, "file is not a database"},
        {"a text file", "这不是数据库\nnot a database either\n", "file is not a database"},
        {"a truncated database", database.substr(0, database.size() / 2),
         "database disk image is malformed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestHome home;
        ASSERT_EQ(ctl(home.root(), {"init"}).code, 0);
        const fs::path db = home.dataDir() / "VESK.db";
        writeFile(db, c.bytes);
        for (const std::vector<std::string> &command :
             {std::vector<std::string>{"library", "list"}, {"library", "add", "M"},
              {"refresh", "L"}}) {
            const ChildResult r = ctl(home.root(), command);
            EXPECT_EQ(r.code, 1) << command[0];
            EXPECT_EQ(r.err, "无法打开数据库: " + db.string() + " (" + c.message + ")\n");
        }
        EXPECT_EQ(readFile(db), c.bytes);
        EXPECT_FALSE(fs::exists(home.dataDir() / "VESK.db-journal"));
    }
}

TEST(ReadOnlyDataFolder, RefusedWithAClearMessage)
{
    TestHome home;
    TmpfsMount disk(home.root(), 8 << 20);
    if (!disk.mounted())
        GTEST_SKIP() << disk.why();
    ASSERT_EQ(ctl(home.root(), {"init"}).code, 0);
    ASSERT_EQ(ctl(home.root(), {"library", "add", "L"}).code, 0);
    ASSERT_TRUE(disk.remountReadOnly());
    const std::string text = "数据目录不可写: " + home.dataDir().string() + " (只读文件系统)\n";
    for (const std::vector<std::string> &command :
         {std::vector<std::string>{"library", "list"}, {"refresh", "L"}, {"init"}}) {
        const ChildResult r = ctl(home.root(), command);
        EXPECT_EQ(r.code, 1) << command[0];
        EXPECT_EQ(r.err, text);
    }

    // A read-only folder without a data folder yet: it cannot be made.
    TestHome empty;
    TmpfsMount bare(empty.root(), 1 << 20);
    ASSERT_TRUE(bare.remountReadOnly());
    const ChildResult r = ctl(empty.root(), {"library", "list"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "无法创建数据目录: " + empty.dataDir().string() + "\n");
}
