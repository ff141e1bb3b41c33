// A process killed (SIGKILL) at any moment of a settings write leaves the
// file as it was or complete in one of the two versions it alternates.
#include "support/childprocess.h"
#include "support/saveloops.h"
#include "support/testhome.h"

#include "core/filesave.h"
#include "storage/settingsfile.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using namespace vesk;

TEST(SettingsKill, KilledWritesLeaveOneCompleteVersion)
{
    test::TestHome home;
    const fs::path data = home.scratch("配置");
    const fs::path ini = data / "VESK配置.ini";
    const std::string original = "[初始化]\n数据库名=local_电影\n\n";
    test::writeFile(ini, original);

    // The two versions, made the way the looper makes them.
    const fs::path model = home.scratch("model") / "VESK配置.ini";
    test::writeFile(model, original);
    SettingsFile writer(model.string());
    ASSERT_TRUE(writer.writeMany(test::loopSettings(0)));
    const std::string a = test::readFile(model);
    ASSERT_TRUE(writer.writeMany(test::loopSettings(1)));
    const std::string b = test::readFile(model);
    ASSERT_TRUE(writer.writeMany(test::loopSettings(0)));
    ASSERT_EQ(test::readFile(model), a); // the versions alternate exactly

    test::VersionTally tally({original, a, b});
    const test::KillRounds rounds = test::killAtRandomMoments(
        {SAVE_LOOPER_PATH, "settings", ini.string()}, 120, 40, 4242, false, [&](int round) {
            const std::string now = test::readFile(ini);
            if (!tally.see(now))
                ADD_FAILURE() << "round " << round << ": " << now.size() << " bytes, neither version";
        });
    std::printf("settings: %d kills of %d rounds; original %d, A %d, B %d, %d left as they were\n",
                rounds.killed, rounds.rounds, tally.seen[0], tally.seen[1], tally.seen[2],
                tally.unchanged);
    EXPECT_EQ(rounds.rounds, 120);
    EXPECT_EQ(tally.other, 0);
    EXPECT_GT(tally.seen[1] + tally.seen[2], 0);

    // What a killed write may leave beside it is only its temporary, which
    // nothing reads: the file reads back whole, and the next save goes
    // through and clears the temporaries.
    int temporaries = 0;
    for (const auto &entry : fs::directory_iterator(data)) {
        const std::string name = entry.path().filename().string();
        const bool temporary = isSaveTemporary(name);
        temporaries += temporary;
        EXPECT_TRUE(name == "VESK配置.ini" || temporary) << name;
    }
    std::printf("settings: %d temporaries left by killed saves\n", temporaries);
    SettingsFile next(ini.string());
    const std::string value = next.read("编辑框", "控件1");
    EXPECT_TRUE(value.rfind("A预览图", 0) == 0 || value.rfind("B预览图", 0) == 0) << value;
    ASSERT_TRUE(next.write("初始化", "数据库名", "local_m"));
    EXPECT_EQ(next.read("初始化", "数据库名"), "local_m");
    for (const auto &entry : fs::directory_iterator(data))
        EXPECT_EQ(entry.path().filename().string(), "VESK配置.ini");
}
