// The whole window (the composition root's start and shutdown) over a data
// folder it cannot use as it should: the catalogue is not a database, the
// folder is read-only, the disk is full when the settings are saved. A
// message box says why; the files stay exactly as they were.
#include "app/ui/application.h"
#include "core/datafolder.h"
#include "platform/ui/singleinstance.h"
#include "support/faultsupport.h"
#include "support/testhome.h"

#include <QApplication>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace vesk;
using namespace vesk::test;
namespace fs = std::filesystem;

namespace {

// The error box the start-up or the shutdown left open, if any.
QMessageBox *errorBox()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(w))
            if (box->objectName() == QStringLiteral("消息框_错误") && box->isVisible())
                return box;
    return nullptr;
}

// Reads the box's text and closes it as the user would.
std::string takeErrorBox()
{
    QMessageBox *box = errorBox();
    if (!box)
        return "(no message box)";
    const std::string text = box->text().toStdString();
    box->done(QMessageBox::Ok);
    QApplication::processEvents();
    return text;
}

// The outside world a start touches, kept inside the test's home.
void isolate(const TestHome &home)
{
    setenv("XDG_CONFIG_HOME", home.scratch("config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", home.scratch("run").c_str(), 1);
}

} // namespace

TEST(WindowStart, CatalogueThatIsNotADatabaseIsShownAndLeftAsItIs)
{
    TestHome home;
    isolate(home);
    ASSERT_TRUE(prepareDataFolder());
    const fs::path db = home.dataDir() / "VESK.db";
    const std::string bytes = "这不是数据库\nSQLite format 2\n";
    writeFile(db, bytes);
    SingleInstance instance(SingleInstance::keyForDataFolder(dataFolder()));
    ASSERT_TRUE(instance.claim());
    {
        ui::Application app(instance);
        EXPECT_TRUE(app.start()); // the window runs, without a catalogue
        EXPECT_EQ(takeErrorBox(), "无法打开数据库: " + db.string() + " (file is not a database)");
        app.shutdown();
        EXPECT_EQ(errorBox(), nullptr); // the settings were saved
    }
    EXPECT_EQ(readFile(db), bytes);
    EXPECT_FALSE(fs::exists(home.dataDir() / "VESK.db-journal"));
}

TEST(WindowStart, ReadOnlyDataFolderIsRefusedWithAMessage)
{
    TestHome home;
    isolate(home);
    TmpfsMount disk(home.root(), 8 << 20);
    if (!disk.mounted())
        GTEST_SKIP() << disk.why();
    ASSERT_TRUE(prepareDataFolder());
    ASSERT_TRUE(disk.remountReadOnly());
    SingleInstance instance(SingleInstance::keyForDataFolder(dataFolder()));
    ASSERT_TRUE(instance.claim());
    ui::Application app(instance);
    EXPECT_FALSE(app.start());
    EXPECT_EQ(takeErrorBox(), "数据目录不可写: " + dataFolder() + " (只读文件系统)");
}

TEST(WindowShutdown, SettingsOnAFullDiskKeepTheOldFileAndSaySo)
{
    TestHome home;
    isolate(home);
    TmpfsMount disk(home.root(), 8 << 20);
    if (!disk.mounted())
        GTEST_SKIP() << disk.why();
    ASSERT_TRUE(prepareDataFolder());
    const fs::path ini = home.dataDir() / "VESK配置.ini";
    const std::string old = "[初始化]\n封面比例=30\n\n";
    writeFile(ini, old);
    SingleInstance instance(SingleInstance::keyForDataFolder(dataFolder()));
    ASSERT_TRUE(instance.claim());
    ui::Application app(instance);
    ASSERT_TRUE(app.start());
    EXPECT_EQ(errorBox(), nullptr);
    disk.fill();
    app.shutdown();
    EXPECT_EQ(takeErrorBox(), "磁盘空间不足,无法保存: " + ini.string());
    EXPECT_EQ(readFile(ini), old);
    EXPECT_EQ(strayTemporaries(home.dataDir()), std::vector<std::string>{});
}
