// The file-search option on real widgets against a real server on 127.0.0.1.
#include "support/searchserver.h"
#include "support/testhome.h"
#include "support/waitfor.h"
#include "tools/ui/everythingoption.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSignalBlocker>

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

using namespace vesk;
using vesk::ui::EverythingOption;

namespace
{

// Shell that keeps every popup as a (title, message) pair and ignores titles; the mutex serialises
// appends to popups.
struct RecordingShell : Shell {
    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> popups; // title, message
    void setTitle(const std::string &) override {}
    void popup(const std::string &message, const std::string &title) override
    {
        std::lock_guard lock(mutex);
        popups.emplace_back(title, message);
    }
};

struct Page {
    QWidget window;
    QCheckBox *box = new QCheckBox(&window);
    QLineEdit *edit = new QLineEdit(&window);
    RecordingShell shell;
    // option is declared after box, edit and shell, so all three are already built when it is
    // constructed, because members initialise in declaration order.
    EverythingOption option{box, edit, shell};
    int answers = 0;

    Page()
    {
        // Each tested signal bumps answers, and click compares it against a count taken beforehand
        // to know that this click's answer has arrived.
        QObject::connect(&option, &EverythingOption::tested, [this] { ++answers; });
    }

    // Clicks the box and, when that ticked it, waits for the test's answer.
    void click()
    {
        const int before = answers;
        box->click();
        // Unticking sends no test and so emits no answer, which is why the wait runs only when the
        // click left the box ticked.
        if (box->isChecked()) {
            ASSERT_TRUE(test::waitFor([&] { return answers > before; }));
        }
    }
};

} // namespace

TEST(EverythingOption, TickingTestsTheServerAndUnticksWhenItIsDown)
{
    test::TestHome home;
    test::SearchServer server({});
    Page page;
    page.edit->setText(QString::fromStdString(server.base() + "/"));
    page.click();
    EXPECT_TRUE(page.box->isChecked());
    EXPECT_TRUE(page.shell.popups.empty());
    // The one request recorded is the path of the entered address, here "/".
    EXPECT_EQ(server.targets(), std::vector<std::string>{"/"});

    // Unticking asks nothing.
    page.click();
    EXPECT_FALSE(page.box->isChecked());
    EXPECT_EQ(server.targets().size(), 1u);

    // Nothing listens on unusedPort, so the test request fails; the option unticks the box and
    // raises exactly one failure popup.
    page.edit->setText("http://127.0.0.1:" + QString::number(test::unusedPort()));
    page.click();
    EXPECT_FALSE(page.box->isChecked());
    ASSERT_EQ(page.shell.popups.size(), 1u);
    EXPECT_EQ(page.shell.popups[0],
              std::make_pair(std::string("失败"), std::string("请检查everthing的http是否开启")));
}

TEST(EverythingOption, TheRefreshLookupTakesTheAddressWhenTheRefreshStarts)
{
    test::TestHome home;
    const auto root = home.scratch("lib");
    std::filesystem::create_directories(root / "A");
    const std::string folder = root.string();
    // first serves one file and second serves two, so a title-folder count of 1 or 2 shows which
    // server answered.
    test::SearchServer first({folder + "/A/a.nfo"});
    test::SearchServer second({folder + "/A/a.nfo", folder + "/A/b.nfo"});
    Page page;
    // Set the way the start-up restores it, without change signals.
    {
        // With the edit's signals blocked, the option hears nothing of this address, yet
        // fileSearch must still pick it up from the edit.
        const QSignalBlocker quiet(page.edit);
        page.edit->setText(QString::fromStdString(first.base()));
    }
    // running is taken while first's address is in the edit; the later setText does not change it,
    // but a fresh fileSearch call sees second.
    const FileSearch running = page.option.fileSearch();
    page.edit->setText(QString::fromStdString(second.base()));
    EXPECT_EQ(running(folder, true).titleFolders.size(), 1u);
    EXPECT_EQ(page.option.fileSearch()(folder, true).titleFolders.size(), 2u);
}
