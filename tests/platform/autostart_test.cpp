/*
 * Tests the autostart desktop entry: where its path comes from, writing and removing it with
 * apply(), the entry under its older name, the two failure cases, the popup table and the quoting
 * of the Exec value. The fixture points XDG_CONFIG_HOME and HOME into a scratch folder, so no test
 * touches the real user's autostart folder. Autostart reads these variables on each call, which is
 * why a test can change them midway and see entryPath() follow. AutostartOutcome and AutostartExec
 * call static helpers directly and need no fixture.
 */
#include "platform/autostart.h"

#include "support/testhome.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

using vesk::Autostart;
using vesk::AutostartChange;
namespace fs = std::filesystem;

namespace
{

// Points XDG_CONFIG_HOME (and HOME) into the test's own folder and puts both
// back afterwards.
class AutostartTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Only variables that were set get saved, so one that was unset before the test is left
        // unset afterwards.
        for (const char *name : {"XDG_CONFIG_HOME", "HOME"})
            if (const char *value = std::getenv(name))
                m_saved.emplace_back(name, value);
        m_config = m_home.scratch("config");
        setenv("XDG_CONFIG_HOME", m_config.c_str(), 1);
        setenv("HOME", m_home.scratch("home").c_str(), 1);
    }
    void TearDown() override
    {
        // Both are unset first so that a variable with no saved value does not keep the test's
        // folder once the saved ones are put back.
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("HOME");
        for (const auto &[name, value] : m_saved)
            setenv(name.c_str(), value.c_str(), 1);
    }

    fs::path entry() const { return m_config / "autostart" / "io.github.vesk.VESK.desktop"; }
    // The older file name: apply() with either value removes it (see
    // EntryUnderTheOldNameCountsAndIsReplacedOrRemoved).
    fs::path legacyEntry() const { return m_config / "autostart" / "vesk.desktop"; }

    vesk::test::TestHome m_home;
    fs::path m_config;
    std::vector<std::pair<std::string, std::string>> m_saved;
};

} // namespace

TEST_F(AutostartTest, EntryPathFollowsXdgConfigHomeElseHome)
{
    EXPECT_EQ(Autostart::entryPath().toStdString(), entry().string());

    // With no XDG_CONFIG_HOME the path falls back to HOME/.config, and HOME is the scratch "home"
    // folder under the test root.
    unsetenv("XDG_CONFIG_HOME");
    const std::string expected =
        (m_home.root() / "home/.config/autostart/io.github.vesk.VESK.desktop").string();
    EXPECT_EQ(Autostart::entryPath().toStdString(), expected);

    // A relative value is not a valid base directory and is ignored.
    setenv("XDG_CONFIG_HOME", "relative/config", 1);
    EXPECT_EQ(Autostart::entryPath().toStdString(), expected);
}

TEST_F(AutostartTest, CheckWritesEntryUncheckRemovesItWithTheirPopups)
{
    // The space in the path forces Exec to be quoted, checked below.
    const Autostart autostart(QStringLiteral("/opt/my apps/vesk"));
    ASSERT_FALSE(Autostart::exists());

    const AutostartChange on = autostart.apply(true);
    EXPECT_TRUE(on.checked);
    EXPECT_EQ(on.title, QStringLiteral("完成"));
    EXPECT_EQ(on.message, QStringLiteral("开机启动设置成功"));
    ASSERT_TRUE(fs::is_regular_file(entry()));
    EXPECT_TRUE(Autostart::exists());
    const std::string text = vesk::test::readFile(entry());
    // rfind with start 0 only matches at the front, so this checks that the file begins with the
    // group header.
    EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u);
    EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);
    EXPECT_NE(text.find("\nExec=\"/opt/my apps/vesk\"\n"), std::string::npos);
    EXPECT_NE(text.find("\nIcon=io.github.vesk.VESK\n"), std::string::npos);

    // Writing again (box checked twice) replaces the entry in place.
    EXPECT_TRUE(autostart.apply(true).checked);

    const AutostartChange off = autostart.apply(false);
    EXPECT_FALSE(off.checked);
    EXPECT_EQ(off.title, QStringLiteral("完成"));
    EXPECT_EQ(off.message, QStringLiteral("开机启动取消完成"));
    EXPECT_FALSE(fs::exists(entry()));
    EXPECT_FALSE(Autostart::exists());

    // Unchecking with no entry is still a completed cancel.
    EXPECT_EQ(autostart.apply(false).message, QStringLiteral("开机启动取消完成"));
}

TEST_F(AutostartTest, EntryUnderTheOldNameCountsAndIsReplacedOrRemoved)
{
    const Autostart autostart(QStringLiteral("/usr/bin/vesk"));
    // Each pass writes the old-name file again, because the previous pass removed it.
    for (const bool checked : {true, false}) {
        vesk::test::writeFile(legacyEntry(), "[Desktop Entry]\nType=Application\nExec=vesk\n");
        EXPECT_TRUE(Autostart::exists());
        EXPECT_EQ(autostart.apply(checked).checked, checked);
        // The old name is gone in both cases, and the new name exists only when the box was
        // checked.
        EXPECT_FALSE(fs::exists(legacyEntry())) << checked;
        EXPECT_EQ(fs::exists(entry()), checked);
    }
}

TEST_F(AutostartTest, UnwritableConfigFolderGivesSetFailureAndUncheckedBox)
{
    // A file where the config folder should be: no folder can be made under it.
    const fs::path blocker = m_home.root() / "blocker";
    // A regular file where the config folder should be makes creating the autostart folder under
    // it fail.
    vesk::test::writeFile(blocker, "x");
    setenv("XDG_CONFIG_HOME", blocker.c_str(), 1);

    const AutostartChange on = Autostart(QStringLiteral("/usr/bin/vesk")).apply(true);
    EXPECT_FALSE(on.checked);
    EXPECT_EQ(on.title, QStringLiteral("失败"));
    EXPECT_EQ(on.message, QStringLiteral("开机启动设置失败"));
}

TEST_F(AutostartTest, UndeletableEntryGivesCancelFailureAndCheckedBox)
{
    // Root can unlink files regardless of the folder's permission bits, so the removal would
    // succeed and the case could not be produced.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root ignores folder permissions";
    const Autostart autostart(QStringLiteral("/usr/bin/vesk"));
    ASSERT_TRUE(autostart.write());
    // Without write permission on the autostart folder the entry inside it cannot be unlinked,
    // while exists() can still see it.
    fs::permissions(entry().parent_path(), fs::perms::owner_read | fs::perms::owner_exec);

    const AutostartChange off = autostart.apply(false);
    // Permissions are put back right after the call, before any expectation, so the folder is left
    // writable even when a check fails.
    fs::permissions(entry().parent_path(), fs::perms::owner_all);
    EXPECT_TRUE(off.checked);
    EXPECT_EQ(off.title, QStringLiteral("失败"));
    EXPECT_EQ(off.message, QStringLiteral("开机启动取消失败"));
}

TEST(AutostartOutcome, FourPopups)
{
    struct Case {
        bool requested, existsAfter, checked;
        const char *title, *message;
    };
    // checked always equals existsAfter, and the title is the success one exactly when existsAfter
    // matches requested.
    const Case cases[] = {
        {true, true, true, "完成", "开机启动设置成功"},
        {true, false, false, "失败", "开机启动设置失败"},
        {false, true, true, "失败", "开机启动取消失败"},
        {false, false, false, "完成", "开机启动取消完成"},
    };
    for (const Case &c : cases) {
        const AutostartChange got = Autostart::outcome(c.requested, c.existsAfter);
        EXPECT_EQ(got.checked, c.checked) << c.message;
        EXPECT_EQ(got.title, QString::fromUtf8(c.title));
        EXPECT_EQ(got.message, QString::fromUtf8(c.message));
    }
}

TEST(AutostartExec, PathIsQuotedAndEscapedForDesktopEntries)
{
    struct Case {
        const char *path, *exec;
    };
    // The expected values are raw strings, so the \n in the last case is a backslash and an n: a
    // real newline in the path becomes that two-character escape.
    const Case cases[] = {
        {"/usr/bin/vesk", R"("/usr/bin/vesk")"},
        {"/home/a b/视频 工具/vesk", R"("/home/a b/视频 工具/vesk")"},
        // quote level: \" \` \$ \\ ; then the string level doubles every
        // backslash, so a literal backslash becomes four.
        {R"(/x/"q"/vesk)", R"("/x/\\"q\\"/vesk")"},
        {"/x/`$HOME`/vesk", R"("/x/\\`\\$HOME\\`/vesk")"},
        {R"(/x/back\slash/vesk)", R"("/x/back\\\\slash/vesk")"},
        {"/x/100%/vesk", R"("/x/100%%/vesk")"},
        {"/x/new\nline/vesk", R"("/x/new\nline/vesk")"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Autostart::execValue(QString::fromUtf8(c.path)).toStdString(), c.exec) << c.path;
}
