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
#include <optional>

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

// A data folder for one start of the window, on a small tmpfs when asked,
// with the outside world a start touches kept inside the test's home.
struct StartHome {
    TestHome home;
    std::optional<TmpfsMount> disk;
    std::optional<SingleInstance> instance;

    explicit StartHome(bool onTmpfs)
    {
        setenv("XDG_CONFIG_HOME", home.scratch("config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", home.scratch("run").c_str(), 1);
        if (onTmpfs)
            disk.emplace(home.root(), 8 << 20);
        if (onTmpfs && !disk->mounted())
            return;
        EXPECT_TRUE(prepareDataFolder());
        instance.emplace(SingleInstance::keyForDataFolder(dataFolder()));
        EXPECT_TRUE(instance->claim());
    }
    // False where no tmpfs could be mounted.
    bool ready() const { return instance.has_value(); }
};

} // namespace

TEST(WindowStart, CatalogueThatIsNotADatabaseIsShownAndLeftAsItIs)
{
    StartHome start(false);
    const fs::path db = start.home.dataDir() / "VESK.db";
    const std::string bytes = "这不是数据库\nSQLite format 2\n";
    writeFile(db, bytes);
    {
        ui::Application app(*start.instance);
        EXPECT_TRUE(app.start()); // the window runs, without a catalogue
        EXPECT_EQ(takeErrorBox(), "无法打开数据库: " + db.string() + " (file is not a database)");
        app.shutdown();
        EXPECT_EQ(errorBox(), nullptr); // the settings were saved
    }
    EXPECT_EQ(readFile(db), bytes);
    EXPECT_FALSE(fs::exists(start.home.dataDir() / "VESK.db-journal"));
}

TEST(WindowStart, ReadOnlyDataFolderIsRefusedWithAMessage)
{
    StartHome start(true);
    if (!start.ready())
        GTEST_SKIP() << start.disk->why();
    ASSERT_TRUE(start.disk->remountReadOnly());
    ui::Application app(*start.instance);
    EXPECT_FALSE(app.start());
    EXPECT_EQ(takeErrorBox(), "数据目录不可写: " + dataFolder() + " (只读文件系统)");
}

TEST(WindowShutdown, SettingsOnAFullDiskKeepTheOldFileAndSaySo)
{
    StartHome start(true);
    if (!start.ready())
        GTEST_SKIP() << start.disk->why();
    const fs::path ini = start.home.dataDir() / "VESK配置.ini";
    const std::string old = "[初始化]\n封面比例=30\n\n";
    writeFile(ini, old);
    ui::Application app(*start.instance);
    ASSERT_TRUE(app.start());
    EXPECT_EQ(errorBox(), nullptr);
    start.disk->fill();
    app.shutdown();
    EXPECT_EQ(takeErrorBox(), "磁盘空间不足,无法保存: " + ini.string());
    EXPECT_EQ(readFile(ini), old);
    EXPECT_EQ(strayTemporaries(start.home.dataDir()), std::vector<std::string>{});
}
