// The duplicates page over a real catalogue: its groups side by side, the
// keep with its confirmation, and "不是重复".

#include "core/datafolder.h"
#include "duplicates/ui/duplicatespage.h"
#include "storage/cataloguedb.h"
#include "storage/catalogueschema.h"
#include "support/testhome.h"
#include "support/waitfor.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::ui;

namespace
{

// Sets up a real catalogue with libraries m and n over one root and five rows. The codes
// ABC-123/abc_123 and XYZ-1/xyz1 are the pairs the checks count as groups, and OTHER-9 stands
// alone. Confirm records each question and always answers yes, so every keep goes ahead.
struct Page {
    test::TestHome home;
    CatalogueDb db;
    QWidget window;
    DuplicatesPage *page = nullptr;
    std::vector<QString> questions, popups;
    int loads = 0;

    Page()
    {
        prepareDataFolder();
        EXPECT_TRUE(db.open(cataloguePath()));
        LibraryCatalogue libs(db);
        libs.ensureDataList();
        const std::string root = (home.root() / "lib").string();
        // An empty string from createLibrary counts as success here.
        EXPECT_EQ(libs.createLibrary({"m", {root}, 0, 0, 0}), "");
        EXPECT_EQ(libs.createLibrary({"n", {root}, 0, 0, 0}), "");
        add("m", root + "/a/", "ABC-123", "真");
        add("n", root + "/b/", "abc_123", "假");
        add("m", root + "/c/", "XYZ-1", "假");
        add("n", root + "/d/", "xyz1", "假");
        add("m", root + "/e/", "OTHER-9", "假");
        // Only title a gets an .nfo, and only a is marked "真", so a single title carries both
        // "nfo: 有" and "收藏: 是".
        test::writeFile(home.root() / "lib" / "a" / "a.nfo", "<movie/>");
        DuplicatesPageHooks hooks;
        hooks.confirm = [this](const QString &q) {
            questions.push_back(q);
            return true;
        };
        hooks.popup = [this](const QString &m, const QString &) { popups.push_back(m); };
        window.resize(1200, 700);
        page = new DuplicatesPage(&window, cataloguePath(), db, hooks);
        page->resize(1200, 700);
        // Counts finished loads; reload and the tests wait on this counter because loading
        // finishes only after the call returns.
        QObject::connect(page, &DuplicatesPage::loaded, [this] { ++loads; });
        window.show();
    }
    void add(const std::string &library, const std::string &key, const std::string &code,
             const std::string &favourite)
    {
        db.run("insert into local_" + library +
                   " (only_code, movie_编码, state_收藏) values (?, ?, ?)",
               {key, code, favourite});
    }
    void reload()
    {
        // The count is taken before reload, so a load signalled earlier cannot satisfy the wait.
        const int before = loads;
        page->reload();
        ASSERT_TRUE(test::waitFor([&] { return loads > before; }));
    }
    QList<QPushButton *> buttons(const char *name)
    {
        return page->findChildren<QPushButton *>(QString::fromUtf8(name));
    }
    int rows(const std::string &library)
    {
        Statement st = db.prepare("select count(*) from local_" + library);
        // -1 marks a failed count query, apart from an empty table's 0.
        return st.step() ? int(st.columnInt(0)) : -1;
    }
};

TEST(DuplicatesPage, ShowsGroupsSideBySideAndKeepsOne)
{
    Page p;
    p.reload();
    // Two groups, the ABC and XYZ pairs; OTHER-9 has no partner and forms no group.
    EXPECT_EQ(p.page->groupCount(), 2);
    // Two titles in each group, each with its four buttons and its facts.
    EXPECT_EQ(p.buttons("按钮_保留此项").size(), 4);
    EXPECT_EQ(p.buttons("按钮_不是重复").size(), 4);
    bool sawFacts = false;
    for (QLabel *l : p.page->findChildren<QLabel *>())
        sawFacts = sawFacts || (l->text().contains("nfo: 有") && l->text().contains("收藏: 是"));
    EXPECT_TRUE(sawFacts);

    // Keep b (the second title of the first group, library n): a's row goes,
    // its favourite mark comes along, and no file is offered for the trash.
    const int before = p.loads;
    p.buttons("按钮_保留此项")[1]->click();
    ASSERT_TRUE(test::waitFor([&] { return p.loads > before; }));
    ASSERT_EQ(p.questions.size(), 1u);
    EXPECT_TRUE(p.questions[0].contains("文件保留")) << p.questions[0].toStdString();
    // Library m goes from its 3 rows (a, c, e) to 2, because only a's row is removed.
    EXPECT_EQ(p.rows("m"), 2);
    // The kept pair is gone, so only the XYZ group is left after the reload.
    EXPECT_EQ(p.page->groupCount(), 1);
    Statement st = p.db.prepare("select state_收藏 from local_n where only_code like '%/b/'");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.columnText(0), "真");
    EXPECT_TRUE(std::filesystem::exists(p.home.root() / "lib" / "a" / "a.nfo"));
}

TEST(DuplicatesPage, NotADuplicateStaysApart)
{
    Page p;
    p.reload();
    ASSERT_EQ(p.page->groupCount(), 2);
    const int before = p.loads;
    // Index 2 is the first title of the second group; marking it apart leaves that two-title group
    // with one title, so it is no longer shown.
    p.buttons("按钮_不是重复")[2]->click();
    ASSERT_TRUE(test::waitFor([&] { return p.loads > before; }));
    EXPECT_EQ(p.page->groupCount(), 1);
    // A new page over the same catalogue keeps them apart too.
    QWidget other;
    // Empty hooks: this page is only loaded, never asked to confirm.
    DuplicatesPage again(&other, cataloguePath(), p.db, {});
    bool done = false;
    QObject::connect(&again, &DuplicatesPage::loaded, [&] { done = true; });
    again.reload();
    ASSERT_TRUE(test::waitFor([&] { return done; }));
    EXPECT_EQ(again.groupCount(), 1);
    // Rows stay at 3 + 2 = 5 because "不是重复" only records the pair and removes no row.
    EXPECT_EQ(p.rows("m") + p.rows("n"), 5);
}

} // namespace
