// Selecting tiles on the wall as in a file manager, the bar over it, the
// selection's menu, and a batch started from the window over real .nfo files:
// the wall follows in place with its selection and scroll kept.
#include "support/states.h"
#include "support/testhome.h"
#include "support/waitfor.h"

#include "browse/ui/coverwall.h"
#include "browse/ui/selectionbar.h"
#include "bulk/ui/bulkcontroller.h"
#include "core/datafolder.h"
#include "core/shell.h"
#include "library/picturedirectories.h"
#include "scan/refreshengine.h"
#include "storage/catalogueschema.h"
#include "widgets/popupmenu.h"
#include "widgets/wallview.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <set>

using namespace vesk;
using namespace vesk::ui;

namespace
{

// Drives the cover wall's file-manager selection, its selection bar, the selection's right-click
// menu and a bulk batch started from that menu, all through synthetic Qt mouse and key events.
// Fixture builds a catalogue of eight titles with real .nfo files, then a window with the two
// walls, the CoverWall controller and the BulkController. CoverWall's selection hooks forward to
// BulkController, and BulkController reads the selection back through wall->selectedKeys() and
// hands results to wall->followCatalogue. The menu host's dispatcher routes chosen entries back to
// the bulk controller. RecordingShell keeps each popup's title and message so a test can check how
// a batch ended.
struct RecordingShell : Shell {
    std::vector<std::pair<std::string, std::string>> popups; // title, message
    void setTitle(const std::string &) override {}
    void popup(const std::string &message, const std::string &title) override
    {
        popups.emplace_back(title, message);
    }
};

// Several passes of the event loop let queued work, such as selection changes and deferred layout,
// run before anything is checked.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

void mouse(QWidget *w, QEvent::Type type, const QPoint &pos, Qt::KeyboardModifiers mods = {},
           Qt::MouseButton button = Qt::LeftButton, Qt::MouseButtons held = Qt::NoButton)
{
    // For move events the button that changed must be NoButton; held carries the buttons still
    // down, which a rubber-band drag needs.
    QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)),
                  type == QEvent::MouseMove ? Qt::NoButton : button, held, mods);
    QApplication::sendEvent(w, &e);
}

// Press is sent with the button held and release with none held, as a real click would deliver
// them.
void click(QWidget *w, const QPoint &pos, Qt::KeyboardModifiers mods = {},
           Qt::MouseButton button = Qt::LeftButton)
{
    mouse(w, QEvent::MouseButtonPress, pos, mods, button, button);
    mouse(w, QEvent::MouseButtonRelease, pos, mods, button, Qt::NoButton);
}

// Only the press is sent; it is the event the wall's key handling acts on.
void key(QWidget *w, int k, Qt::KeyboardModifiers mods = {})
{
    QKeyEvent press(QEvent::KeyPress, k, mods);
    QApplication::sendEvent(w, &press);
}

// Unlike the other tests' files, ids start at T-100 and every file has the genre Drama that the
// batch below removes.
std::string nfo(int i)
{
    return "<movie>\n  <title>Title " + std::to_string(i) + "</title>\n  <id>T-" +
           std::to_string(100 + i) + "</id>\n  <genre>Drama</genre>\n</movie>\n";
}

// Eight titles with real .nfo files, a window with the walls, the wall
// controller and the bulk controller over them.
struct Fixture {
    test::TestHome home;
    CatalogueDb db;
    test::States state;
    RecordingShell shell;
    std::unique_ptr<PictureDirectories> pictures;
    PopupMenuHost menus;
    QWidget window;
    WallView *libraryWall = nullptr;
    WallView *searchWall = nullptr;
    std::unique_ptr<CoverWall> wall;
    std::unique_ptr<BulkController> bulk;
    std::vector<std::string> menuCalls;
    std::vector<QString> questions;
    QString answer;

    Fixture()
    {
        prepareDataFolder();
        const auto media = home.scratch("media");
        for (int i = 0; i < 8; ++i) {
            test::writeFile(media / ("T" + std::to_string(i)) / "v.mp4", "");
            test::writeFile(media / ("T" + std::to_string(i)) / "movie.nfo", nfo(i));
        }
        EXPECT_TRUE(db.open(cataloguePath()));
        LibraryCatalogue libs(db);
        libs.ensureDataList();
        EXPECT_EQ(libs.createLibrary({"m", {media.string()}, 0, 0, 0}), "");
        SilentRefreshHost quiet;
        RefreshOptions o;
        o.library = "m";
        RefreshEngine(db, cacheFolders()).run(RefreshMode::AddNew, o, quiet);
        pictures = std::make_unique<PictureDirectories>(cacheFolders());

        state.browse.library = "m";
        // Sorting by code ascending keeps rows in a fixed order, so row numbers name the same
        // titles in every test.
        state.browse.sortField = "movie_编码";
        state.browse.sortDirection = "ASC";
        window.resize(1000, 700);
        libraryWall = new WallView(&window, "图标列表框_媒体库");
        libraryWall->setGeometry(0, 60, 1000, 640);
        // Both walls occupy the same area; the search wall is hidden, so every event in these
        // tests reaches the library wall.
        searchWall = new WallView(&window, "图标列表框_搜索库");
        searchWall->setGeometry(0, 60, 1000, 640);
        searchWall->hide();

        CoverWallHooks hooks;
        // The item-menu and detail hooks only record their calls. A test can then show that a
        // click on the selection opened neither.
        hooks.itemMenu = [this](const std::string &k, int, const QPoint &) {
            menuCalls.push_back("item " + k);
        };
        hooks.openDetail = [this](const std::string &k, int) {
            menuCalls.push_back("detail " + k);
        };
        // bulk is still null when this lambda is made. It is only dereferenced when a selection
        // menu opens, after the constructor has created bulk below.
        hooks.selectionMenu = [this](const QPoint &at) { bulk->openMenu(at); };
        hooks.selectionAction = [this](const QString &a, const QPoint &at) {
            bulk->choose(a, at);
        };
        wall = std::make_unique<CoverWall>(
            CoverWallControls{libraryWall, searchWall, new QLabel(&window), nullptr, nullptr,
                              nullptr, nullptr, nullptr},
            state.browse, state.appearance, state.refresh, state.playback, db, *pictures, shell,
            hooks, &menus);
        BulkHooks bulkHooks;
        // The bulk controller learns which titles to edit only through this hook, so a batch acts
        // on the wall's current selection.
        bulkHooks.selectedKeys = [this] { return wall->selectedKeys(); };
        bulkHooks.follow = [this](const std::string &library, const std::vector<std::string> &r,
                                  const std::vector<std::string> &reread) {
            wall->followCatalogue(library, r, reread);
        };
        bulkHooks.progress = [this](const QString &t) { wall->showBatchProgress(t); };
        // An empty answer counts as cancelling the prompt, which lets a test check that nothing
        // happens without a name.
        bulkHooks.askText = [this](const QString &, QString &text) {
            text = answer;
            return !answer.isEmpty();
        };
        // Every question is recorded and answered yes, so removals go ahead and the test can read
        // the counts they quoted.
        bulkHooks.confirm = [this](const QString &q) {
            questions.push_back(q);
            return true;
        };
        bulkHooks.showSkipped = [](const QString &, const QStringList &) {};
        bulk = std::make_unique<BulkController>(window, state.browse, state.appearance,
                                                state.refresh, db, shell, menus, bulkHooks);
        // Menu choices made in the popup come back as a menu name and entry text, which the bulk
        // controller dispatches.
        menus.setDispatcher([this](const QString &m, const QString &e) {
            bulk->dispatchMenu(m, e);
        });
        window.show();
        wall->showLibrary();
        settle();
    }

    CoverModel &model() { return wall->libraryModel(); }
    QWidget *viewport() { return libraryWall->viewport(); }
    // The tile's centre in viewport coordinates, where the mouse events are sent.
    QPoint centre(int row) { return libraryWall->visualRect(model().index(row)).center(); }
    std::set<int> selected()
    {
        std::set<int> rows;
        for (const QModelIndex &i : libraryWall->selectionModel()->selectedIndexes())
            rows.insert(i.row());
        return rows;
    }
    SelectionBar &bar() { return *wall->selectionBar(libraryWall); }
    // The key is a folder path ending with a separator, so the file name is appended directly.
    std::string nfoOf(int row) { return test::readFile(model().key(row) + "movie.nfo"); }
};

} // namespace

TEST(WallSelection, CtrlShiftRubberBandSelectAllAndEscape)
{
    Fixture f;
    ASSERT_EQ(f.model().rowCount(), 8);
    struct Step {
        const char *what;
        std::function<void()> act;
        std::set<int> expected;
    };
    // After a ctrl-click on 1 that toggles it off, the anchor stays at 1, so shift+click on 6
    // gives 1 to 6. Ctrl+shift+click on 0 then adds 0 to 1 to the existing selection. A plain
    // click while tiles are selected changes nothing.
    const Step steps[] = {
        {"ctrl+click", [&] { click(f.viewport(), f.centre(1), Qt::ControlModifier); }, {1}},
        {"ctrl+click another", [&] { click(f.viewport(), f.centre(3), Qt::ControlModifier); },
         {1, 3}},
        {"ctrl+click toggles off", [&] { click(f.viewport(), f.centre(1), Qt::ControlModifier); },
         {3}},
        {"shift+click: range from the tile clicked last",
         [&] { click(f.viewport(), f.centre(6), Qt::ShiftModifier); }, {1, 2, 3, 4, 5, 6}},
        {"ctrl+shift+click adds a range",
         [&] { click(f.viewport(), f.centre(0), Qt::ControlModifier | Qt::ShiftModifier); },
         {0, 1, 2, 3, 4, 5, 6}},
        {"esc clears", [&] { key(f.libraryWall, Qt::Key_Escape); }, {}},
        {"ctrl+a takes all", [&] { key(f.libraryWall, Qt::Key_A, Qt::ControlModifier); },
         {0, 1, 2, 3, 4, 5, 6, 7}},
        {"plain click keeps the selection and opens nothing",
         [&] { click(f.viewport(), f.centre(2)); }, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"esc again", [&] { key(f.libraryWall, Qt::Key_Escape); }, {}},
    };
    for (const Step &s : steps) {
        s.act();
        settle();
        EXPECT_EQ(f.selected(), s.expected) << s.what;
    }
    // None of the clicks opened a detail view or item menu, including the plain click on a
    // selected tile.
    EXPECT_TRUE(f.menuCalls.empty());

    // A rubber band from the empty space below the tiles up into the first
    // two tiles of the first row.
    const QRect first = f.libraryWall->visualRect(f.model().index(0));
    const QRect second = f.libraryWall->visualRect(f.model().index(1));
    QPoint from;
    // Scans from the bottom-right corner in 10-pixel steps for a point not on any tile and right
    // of the second tile's centre. A band drawn from there to the first tile's centre crosses both
    // tiles.
    for (int y = f.viewport()->height() - 5; y > 0 && from.isNull(); y -= 10)
        for (int x = f.viewport()->width() - 5; x > second.center().x() && from.isNull(); x -= 10)
            if (!f.libraryWall->indexAt(QPoint(x, y)).isValid())
                from = QPoint(x, y);
    ASSERT_FALSE(from.isNull());
    // The press starts on empty space, which begins a rubber band rather than a selection of the
    // tile under it.
    mouse(f.viewport(), QEvent::MouseButtonPress, from, {}, Qt::LeftButton, Qt::LeftButton);
    // The drag moves up in 40-pixel steps with the left button held before the final move onto the
    // first tile.
    for (int y = from.y(); y > first.center().y(); y -= 40) {
        QMouseEvent move(QEvent::MouseMove, QPointF(from.x(), y),
                         QPointF(f.viewport()->mapToGlobal(QPoint(from.x(), y))),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(f.viewport(), &move);
    }
    QMouseEvent move(QEvent::MouseMove, QPointF(first.center()),
                     QPointF(f.viewport()->mapToGlobal(first.center())), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.viewport(), &move);
    mouse(f.viewport(), QEvent::MouseButtonRelease, first.center(), {}, Qt::LeftButton);
    settle();
    const std::set<int> banded = f.selected();
    // Every tile the band touched, and only those.
    const QRect band = QRect(from, first.center()).normalized();
    std::set<int> touched;
    for (int row = 0; row < f.model().rowCount(); ++row)
        if (f.libraryWall->visualRect(f.model().index(row)).intersects(band))
            touched.insert(row);
    EXPECT_TRUE(banded.count(0) && banded.count(1));
    EXPECT_EQ(banded, touched);
}

TEST(WallSelection, TheBarCountsAndTheRightClickMenuIsForTheSelection)
{
    Fixture f;
    // With nothing selected the bar is hidden; it appears once two tiles are ctrl-clicked.
    EXPECT_FALSE(f.bar().isVisible());
    click(f.viewport(), f.centre(2), Qt::ControlModifier);
    click(f.viewport(), f.centre(5), Qt::ControlModifier);
    settle();
    EXPECT_TRUE(f.bar().isVisible());
    EXPECT_EQ(f.bar().findChild<QLabel *>(QStringLiteral("标签_已选数量"))->text(),
              QStringLiteral("已选择2部影片"));
    // The bar's bottom edge must lie in the upper half of the wall.
    EXPECT_LT(f.bar().geometry().bottom(), f.libraryWall->height() / 2);

    // Right click on a selected tile: the selection's menu; on another: the
    // tile's own item menu.
    click(f.viewport(), f.centre(5), {}, Qt::RightButton);
    // Row 5 is selected, so a right click there opens the bulk controller's menu with its full
    // entry list.
    ASSERT_NE(f.menus.current(), nullptr);
    EXPECT_EQ(f.menus.current()->name(), QString::fromUtf8(BulkController::kMenuName));
    EXPECT_EQ(f.menus.current()->entries().size(), BulkController::menuEntries().size());
    f.menus.close();
    // Row 0 is not selected, so a right click there goes to the item-menu hook for that one title.
    click(f.viewport(), f.centre(0), {}, Qt::RightButton);
    EXPECT_EQ(f.menuCalls, std::vector<std::string>{"item " + f.model().key(0)});

    // The bar's "取消选择" lets go of all; the bar goes with it.
    f.bar().findChild<QPushButton *>(QStringLiteral("按钮_取消选择"))->click();
    settle();
    EXPECT_TRUE(f.selected().empty());
    EXPECT_FALSE(f.bar().isVisible());
}

TEST(WallSelection, ABatchFromTheMenuEditsOnlyTheSelectionAndTheWallFollowsInPlace)
{
    Fixture f;
    // Shrinking the wall makes the eight tiles overflow, so the scroll position can be checked
    // after the batch.
    f.libraryWall->resize(400, 300); // so there is something to scroll
    settle();
    for (int row : {1, 6})
        click(f.viewport(), f.centre(row), Qt::ControlModifier);
    f.libraryWall->verticalScrollBar()->setValue(f.libraryWall->verticalScrollBar()->maximum());
    const int scrolled = f.libraryWall->verticalScrollBar()->value();
    int resets = 0;
    // A model reset would rebuild the wall and lose selection and scroll, so any reset is counted
    // and must stay zero.
    QObject::connect(&f.model(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    const std::string untouched = f.nfoOf(0);

    f.answer = "Crime";
    // The dispatcher is set again, capturing f, in place of the one set up in the fixture's
    // constructor.
    f.menus.setDispatcher([&](const QString &m, const QString &e) { f.bulk->dispatchMenu(m, e); });
    f.bulk->openMenu(QPoint(10, 10));
    ASSERT_NE(f.menus.current(), nullptr);
    const auto &entries = BulkController::menuEntries();
    // The entry's index is looked up by its text, so the test does not depend on the menu's order.
    const int addGenre = int(std::find_if(entries.begin(), entries.end(),
                                          [](const char *e) { return std::string(e) == "添加类别"; }) -
                             entries.begin());
    f.menus.current()->choose(addGenre);
    // While the batch runs, the shared refresh flag is set, so the catalogue is held for the batch
    // alone.
    EXPECT_TRUE(f.state.refresh.refreshRunning.load()) << "the catalogue is held while it runs";
    f.bulk->wait();
    settle();
    EXPECT_FALSE(f.state.refresh.refreshRunning.load());
    for (int row : {1, 6})
        EXPECT_NE(f.nfoOf(row).find("<genre>Drama</genre>\n  <genre>Crime</genre>\n"),
                  std::string::npos)
            << row;
    EXPECT_EQ(f.nfoOf(0), untouched);
    // The wall re-reads the edited rows in place: no reset, the same two tiles selected and the
    // scroll unchanged.
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(f.selected(), (std::set<int>{1, 6}));
    EXPECT_EQ(f.libraryWall->verticalScrollBar()->value(), scrolled);
    ASSERT_FALSE(f.shell.popups.empty());
    EXPECT_EQ(f.shell.popups.back().first, "完成");

    // A removal says first how many titles and files it changes; a name
    // not given changes nothing.
    f.answer.clear();
    // With no answer the prompt counts as cancelled, so no confirmation is asked and no batch
    // starts.
    f.bulk->choose(QStringLiteral("移除类别"));
    f.answer = "Drama";
    f.bulk->choose(QStringLiteral("移除类别"));
    f.bulk->wait();
    // Only the second removal asked. Its question quotes the preview's counts: two titles and two
    // files, the two selected rows.
    ASSERT_EQ(f.questions.size(), 1u);
    EXPECT_NE(f.questions[0].indexOf(QStringLiteral("将修改2部影片的2个nfo文件")), -1)
        << f.questions[0].toStdString();
    EXPECT_EQ(f.nfoOf(1).find("Drama"), std::string::npos);

    // The bar's undo takes the last batch back.
    f.bar().findChild<QPushButton *>(QStringLiteral("按钮_撤销批量修改"))->click();
    // The undo also runs as a batch, so it is waited for before the files are read.
    f.bulk->wait();
    EXPECT_NE(f.nfoOf(1).find("<genre>Drama</genre>"), std::string::npos);
    // Only the last batch, the removal, is undone. Drama returns while the Crime added by the
    // first batch stays.
    EXPECT_NE(f.nfoOf(1).find("<genre>Crime</genre>"), std::string::npos);
}
