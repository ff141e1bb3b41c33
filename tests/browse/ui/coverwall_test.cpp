#include "support/states.h"
#include "core/datafolder.h"
#include "core/shell.h"
#include "widgets/wallview.h"
#include "browse/ui/coverdelegate.h"
#include "browse/ui/coverpipeline.h"
#include "browse/ui/coverwall.h"
#include "widgets/popupmenu.h"
#include "library/picturedirectories.h"
#include "storage/catalogueschema.h"
#include "support/testhome.h"
#include "support/waitfor.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QToolTip>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::ui;
using vesk::test::waitFor;

namespace
{

struct RecordingShell : Shell {
    std::vector<std::pair<std::string, std::string>> popups; // title, message
    void setTitle(const std::string &) override {}
    void popup(const std::string &message, const std::string &title) override
    {
        popups.emplace_back(title, message);
    }
};

void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

void mouse(QWidget *w, QEvent::Type type, const QPoint &pos,
           Qt::MouseButton button = Qt::LeftButton)
{
    const Qt::MouseButton b = type == QEvent::MouseMove ? Qt::NoButton : button;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease || type == QEvent::MouseMove
                                      ? Qt::NoButton
                                      : Qt::MouseButtons(button);
    QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), b, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void click(QWidget *w, const QPoint &pos, Qt::MouseButton button = Qt::LeftButton)
{
    mouse(w, QEvent::MouseButtonPress, pos, button);
    mouse(w, QEvent::MouseButtonRelease, pos, button);
}

void key(QWidget *w, int k, const QString &text = {})
{
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, text);
    QApplication::sendEvent(w, &release);
}

void type(QWidget *w, const QString &text)
{
    for (const QChar c : text)
        key(w, QChar(c).toUpper().unicode(), QString(c));
}

// A picture of w x h, blue with a green band over its leftmost `band` columns.
void writeBandedPicture(const std::filesystem::path &path, int w, int h, int band)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(30, 60, 220));
    QPainter(&img).fillRect(0, 0, band, h, QColor(20, 200, 40));
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPEG", 95);
    test::writeFile(path, bytes.toStdString());
}

// A real catalogue with three titles in real folders, a window with the
// wall's controls, and the wall controller over them.
struct Fixture {
    test::TestHome home;
    CatalogueDb db;
    test::States state;
    RecordingShell shell;
    std::unique_ptr<PictureDirectories> pictures;
    QWidget window;
    WallView *libraryWall = nullptr;
    WallView *searchWall = nullptr;
    QLabel *count = nullptr;
    QToolButton *sort = nullptr;
    QLineEdit *box = nullptr;
    QLabel *find = nullptr;
    QLabel *clear = nullptr;
    std::unique_ptr<CoverWall> wall;
    std::vector<std::string> keys;
    bool scanTitleFolders = false;
    struct Call {
        std::string what, key;
        int index;
        bool external;
    };
    std::vector<Call> calls;

    explicit Fixture(int subtitleChoice = 2)
    {
        prepareDataFolder();
        EXPECT_TRUE(db.open(cataloguePath()));
        LibraryCatalogue libs(db);
        libs.ensureDataList();
        EXPECT_EQ(libs.createLibrary({"m", {home.root().string()}, 0, 0, subtitleChoice}), "");
        const std::string v = home.scratch("v").string();
        add(v + "/a/1/", "Rain", "ABC-001", "2001-05-01", "Anna/Beth/", "2020-01-01", "", "");
        add(v + "/a/2/", "Sun", "BCD-002", "2003-01-01", "Beth/", "2021-01-01", "真", "真");
        add(v + "/b/3/", "Rainbow", "CDE-003", "2002-01-01", "Carl", "2019-01-01", "假", "假");
        pictures = std::make_unique<PictureDirectories>(cacheFolders());

        state.browse.library = "m";
        window.resize(1000, 700);
        libraryWall = new WallView(&window, "图标列表框_媒体库");
        libraryWall->setGeometry(0, 60, 1000, 640);
        searchWall = new WallView(&window, "图标列表框_搜索库");
        searchWall->setGeometry(0, 60, 1000, 640);
        searchWall->hide();
        count = new QLabel(&window);
        sort = new QToolButton(&window);
        sort->setGeometry(400, 8, 32, 32);
        box = new QLineEdit(&window);
        box->setGeometry(600, 8, 200, 32);
        find = new QLabel(&window);
        clear = new QLabel(&window);
        clear->hide();

        CoverWallHooks hooks;
        hooks.play = [this](const std::string &k, int i) {
            calls.push_back({"play", k, i, state.playback.externalOnce});
        };
        hooks.itemMenu = [this](const std::string &k, int i, const QPoint &) {
            calls.push_back({"menu", k, i, false});
        };
        hooks.openDetail = [this](const std::string &k, int i) {
            calls.push_back({"detail", k, i, false});
        };
        hooks.scanTitleFolders = [this] { return scanTitleFolders; };
        wall = std::make_unique<CoverWall>(
            CoverWallControls{libraryWall, searchWall, count, sort, box, find, clear, nullptr},
            state.browse, state.appearance, state.refresh, state.playback, db, *pictures, shell, hooks);
        window.show();
        settle();
    }

    void add(const std::string &key, const char *title, const char *code, const char *date,
             const char *actors, const char *created, const char *fav, const char *watched)
    {
        std::filesystem::create_directories(key);
        keys.push_back(key);
        db.run("insert into local_m (only_code) values (?)", {key});
        db.run("update local_m set movie_片名=?, movie_编码=?, movie_日期=?, movie_演员=?, "
               "movie_类别='Drama/', state_创建=?, state_收藏=?, state_已看=? where only_code=?",
               {title, code, date, actors, created, fav, watched, key});
    }

    std::string column(const std::string &key, const char *name)
    {
        Statement st =
            db.prepare(std::string("select ") + name + " from local_m where only_code=?");
        st.bind(1, key);
        return st.step() ? st.columnText(0) : "<no row>";
    }

    // Tiles in code order: ABC-001, BCD-002, CDE-003.
    void sortByCode()
    {
        state.browse.sortField = "movie_编码";
        state.browse.sortDirection = "ASC";
    }

    CoverModel &model() { return wall->libraryModel(); }
    // A point of layer `layer` of tile `row` in the library wall's viewport.
    QPoint at(int row, int layer)
    {
        const QRect tile = libraryWall->visualRect(model().index(row));
        return tile.topLeft() + model().geometry().layer(layer).center();
    }
    QWidget *viewport() { return libraryWall->viewport(); }
    void hover(int row) { mouse(viewport(), QEvent::MouseMove, at(row, 2)); }
    CoverState waitCover(int row)
    {
        auto state = [&] {
            return static_cast<CoverState>(
                model().data(model().index(row), CoverModel::CoverStateRole).toInt());
        };
        EXPECT_TRUE(waitFor([&] { return state() != CoverState::Pending; }));
        return state();
    }
    QImage coverImage(int row)
    {
        return model().data(model().index(row), Qt::DecorationRole).value<QPixmap>().toImage();
    }
};

} // namespace

TEST(CoverWall, BuildsAllTilesButFillsOnlyWhatIsAsked)
{
    Fixture f;
    f.sortByCode();
    f.wall->loadView();
    f.wall->buildWall();
    EXPECT_EQ(f.model().rowCount(), 3);
    EXPECT_EQ(f.count->text(), QStringLiteral("3个项目"));
    EXPECT_EQ(f.model().filledRowCount(), 0);

    // subtitle choice 2: the first actor, nothing without a "/"
    EXPECT_EQ(f.model().data(f.model().index(0)).toString(), QStringLiteral("Rain"));
    EXPECT_EQ(f.model().data(f.model().index(0), CoverModel::SubtitleRole).toString(),
              QStringLiteral("Anna"));
    EXPECT_EQ(f.model().data(f.model().index(2), CoverModel::SubtitleRole).toString(), "");
    EXPECT_TRUE(f.model().data(f.model().index(1), CoverModel::BadgeRole).toBool());
    EXPECT_EQ(f.model().filledRowCount(), 3);

    // every tile has the tile size of the geometry
    settle();
    EXPECT_EQ(f.libraryWall->visualRect(f.model().index(2)).size(), QSize(187, 315));

    // a library whose table is gone: no tiles, "0个项目"
    f.state.browse.library = "gone";
    f.wall->showLibrary();
    EXPECT_EQ(f.model().rowCount(), 0);
    EXPECT_EQ(f.count->text(), QStringLiteral("0个项目"));
}

TEST(CoverWall, CoverPipelineCropsScalesAndRounds)
{
    Fixture f;
    f.state.browse.coverRadius = 10;
    f.sortByCode();
    const std::string poster = cacheFolders().poster;
    // 1000 x 1000 in the poster view keeps the centred 710 columns: the band goes
    writeBandedPicture(poster + "A/ABC-001.jpg", 1000, 1000, 140);
    test::writeFile(poster + "C/CDE-003.jpg", "not a picture");
    f.wall->showLibrary();

    // made at the size of the cover layer's box: the 187 x 270 picture shrunk
    // into its 173 x 256 layer, so that painting never scales
    ASSERT_EQ(f.waitCover(0), CoverState::Picture);
    const QImage cover = f.coverImage(0);
    EXPECT_EQ(cover.size(), QSize(173, 256));
    EXPECT_EQ(qAlpha(cover.pixel(0, 0)), 0);   // rounded corner
    EXPECT_GT(qAlpha(cover.pixel(4, 4)), 200); // radius 10 reaches only so far
    const QColor left = cover.pixelColor(3, 128);
    EXPECT_GT(left.blue(), 150) << "crop kept the band";
    EXPECT_LT(left.green(), 120);

    // no picture: the placeholder, always with radius 20
    ASSERT_EQ(f.waitCover(1), CoverState::Placeholder);
    const QImage placeholder = f.coverImage(1);
    EXPECT_EQ(placeholder.size(), QSize(173, 256));
    EXPECT_EQ(qAlpha(placeholder.pixel(4, 4)), 0);

    // a file that does not decode leaves the cover layer empty
    ASSERT_EQ(f.waitCover(2), CoverState::Empty);
    EXPECT_TRUE(f.model().data(f.model().index(2), Qt::DecorationRole).value<QPixmap>().isNull());

    // 选择框_从视频目录扫描: the title folder's own poster, found off the UI thread
    writeBandedPicture(f.keys[1] + "c-poster.jpg", 400, 600, 0);
    writeBandedPicture(f.keys[1] + "a.jpg", 400, 600, 0);
    f.scanTitleFolders = true;
    f.wall->showLibrary();
    EXPECT_EQ(f.waitCover(1), CoverState::Picture);

    // a landscape library: 320 x 216 pictures in 306 x 202 layers
    f.db.run("update data_list set movie_视图='1' where only_code='m'", {});
    f.wall->showLibrary();
    EXPECT_EQ(f.waitCover(1), CoverState::Picture);
    EXPECT_EQ(f.coverImage(1).size(), QSize(306, 202));

    // the decoder's own output at the picture size, for the record
    QByteArray bytes = QByteArray::fromStdString(test::readFile(poster + "A/ABC-001.jpg"));
    const QImage whole = prepareCoverImage(bytes, "0", QSize(187, 270), 20);
    EXPECT_EQ(whole.size(), QSize(187, 270));
    EXPECT_EQ(qAlpha(whole.pixel(4, 4)), 0);
    EXPECT_TRUE(prepareCoverImage("garbage", "0", QSize(187, 270), 20).isNull());
}

TEST(CoverWall, TileEventsCopyPlayToggleAndOpen)
{
    Fixture f;
    f.sortByCode();
    f.wall->showLibrary();
    settle();
    const std::string rain = f.keys[0];

    // hovering reads the marks: empty shows as on, "假" as off
    f.hover(0);
    EXPECT_EQ(f.model().hoveredRow(), 0);
    EXPECT_TRUE(f.model().favouriteIconOn());
    EXPECT_TRUE(f.model().watchedIconOn());
    f.hover(2);
    EXPECT_EQ(f.model().hoveredRow(), 2);
    EXPECT_FALSE(f.model().favouriteIconOn());
    EXPECT_FALSE(f.model().watchedIconOn());

    // favourite on an empty mark stores 真, then 假
    f.hover(0);
    click(f.viewport(), f.at(0, 7));
    EXPECT_EQ(f.column(rain, "state_收藏"), "真");
    EXPECT_TRUE(f.model().favouriteIconOn());
    click(f.viewport(), f.at(0, 7));
    EXPECT_EQ(f.column(rain, "state_收藏"), "假");
    EXPECT_FALSE(f.model().favouriteIconOn());

    // watched: mark, time, badge and icon together
    click(f.viewport(), f.at(0, 8));
    EXPECT_EQ(f.column(rain, "state_已看"), "真");
    EXPECT_EQ(f.column(rain, "state_观看").size(), 19u);
    EXPECT_TRUE(f.model().data(f.model().index(0), CoverModel::BadgeRole).toBool());
    click(f.viewport(), f.at(0, 8));
    EXPECT_EQ(f.column(rain, "state_已看"), "假");
    EXPECT_EQ(f.column(rain, "state_观看"), "");
    EXPECT_FALSE(f.model().data(f.model().index(0), CoverModel::BadgeRole).toBool());
    EXPECT_FALSE(f.model().watchedIconOn());

    // the title and subtitle lines copy
    click(f.viewport(), f.at(0, 0));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Rain"));
    click(f.viewport(), f.at(0, 1));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Anna"));
    ASSERT_EQ(f.shell.popups.size(), 2u);
    EXPECT_EQ(f.shell.popups[0], std::make_pair(std::string("完成"), std::string("复制:Rain")));
    // the lines show their whole text on hover, however a narrow tile cuts them
    for (const auto &[layer, text] : {std::pair{0, "Rain"}, std::pair{1, "Anna"}}) {
        QHelpEvent tip(QEvent::ToolTip, f.at(0, layer), f.viewport()->mapToGlobal(f.at(0, layer)));
        QApplication::sendEvent(f.viewport(), &tip);
        EXPECT_EQ(QToolTip::text(), QString::fromUtf8(text));
    }

    // play, a right click on the play icon (the item menu, never a play),
    // the item menu, a double click on the picture
    f.hover(0);
    click(f.viewport(), f.at(0, 5));
    f.state.playback.externalOnce = true; // left over from a header button
    click(f.viewport(), f.at(0, 5), Qt::RightButton);
    click(f.viewport(), f.at(0, 6));
    const QPoint picture = f.at(0, 4) - QPoint(0, 40);
    mouse(f.viewport(), QEvent::MouseButtonPress, picture);
    mouse(f.viewport(), QEvent::MouseButtonRelease, picture);
    mouse(f.viewport(), QEvent::MouseButtonDblClick, picture);
    mouse(f.viewport(), QEvent::MouseButtonRelease, picture);
    ASSERT_EQ(f.calls.size(), 4u);
    EXPECT_EQ(f.calls[0].what, "play");
    EXPECT_EQ(f.calls[0].key, rain);
    EXPECT_FALSE(f.calls[0].external);
    EXPECT_EQ(f.calls[1].what, "menu");
    EXPECT_EQ(f.calls[1].key, rain);
    EXPECT_EQ(f.calls[2].what, "menu");
    EXPECT_EQ(f.calls[3].what, "detail");
    EXPECT_EQ(f.state.browse.menuTarget, 0);
    click(f.viewport(), f.at(0, 5));
    ASSERT_EQ(f.calls.size(), 5u);
    EXPECT_FALSE(f.calls[4].external); // a left click plays as the settings say
    f.calls.pop_back();

    // a right click anywhere else on a tile opens the item menu, as "⋯" does
    f.hover(2);
    click(f.viewport(), f.at(2, 4) - QPoint(0, 40), Qt::RightButton);
    ASSERT_EQ(f.calls.size(), 5u);
    EXPECT_EQ(f.calls[4].what, "menu");
    EXPECT_EQ(f.calls[4].key, f.keys[2]);
    EXPECT_EQ(f.state.browse.menuTarget, 2);

    // during a refresh nothing happens on a tile, hovering included
    f.state.refresh.refreshRunning = true;
    click(f.viewport(), f.at(0, 7));
    EXPECT_EQ(f.column(rain, "state_收藏"), "假");
    mouse(f.viewport(), QEvent::MouseMove, QPoint(999, 630)); // off the tiles
    f.hover(1);
    EXPECT_EQ(f.model().hoveredRow(), -1);
}

// Paints one tile's two caption lines as the wall would, on a blank picture.
static QImage captionOf(Fixture &f, int row)
{
    const TileGeometry g = f.model().geometry();
    QImage img(g.tileSize(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    QStyleOptionViewItem option;
    option.rect = QRect(QPoint(0, 0), g.tileSize());
    f.libraryWall->itemDelegate()->paint(&p, option, f.model().index(row));
    p.end();
    return img.copy(g.layer(0).united(g.layer(1)));
}

TEST(CoverWall, ARemovedTileTakesItsCaptionsAlongWithItsPictureAndBadge)
{
    Fixture f;
    f.sortByCode();
    f.wall->showLibrary();
    settle();
    const QImage rain = captionOf(f, 0), sun = captionOf(f, 1), rainbow = captionOf(f, 2);
    ASSERT_NE(sun, rainbow);
    ASSERT_TRUE(f.model().data(f.model().index(1), CoverModel::BadgeRole).toBool());

    TitleRemoval removal;
    removal.key = f.keys[0];
    removal.viewIndex = 0;
    f.wall->removeTiles(removal);
    ASSERT_EQ(f.model().rowCount(), 2);
    // the tile now first is Sun's throughout: its captions, its badge
    EXPECT_EQ(captionOf(f, 0), sun);
    EXPECT_EQ(captionOf(f, 1), rainbow);
    EXPECT_NE(captionOf(f, 0), rain);
    EXPECT_TRUE(f.model().data(f.model().index(0), CoverModel::BadgeRole).toBool());
    EXPECT_FALSE(f.model().data(f.model().index(1), CoverModel::BadgeRole).toBool());
    EXPECT_EQ(f.model().key(0), f.keys[1]);
}

TEST(CoverWall, SearchAsYouTypeBelowTheLimitAndOnEnterAbove)
{
    Fixture f;
    f.wall->showLibrary();

    type(f.box, "Rai");
    EXPECT_TRUE(f.state.browse.searchMode);
    EXPECT_EQ(f.wall->searchModel().rowCount(), 2);
    EXPECT_EQ(f.count->text(), QStringLiteral("2个项目"));
    EXPECT_TRUE(f.searchWall->isVisible());
    EXPECT_FALSE(f.libraryWall->isVisible());
    EXPECT_TRUE(f.clear->isVisible());
    EXPECT_FALSE(f.find->isVisible());

    // nothing found: back to the library wall, no message
    type(f.box, "zzz");
    EXPECT_FALSE(f.state.browse.searchMode);
    EXPECT_TRUE(f.libraryWall->isVisible());
    EXPECT_EQ(f.count->text(), QStringLiteral("3个项目"));
    EXPECT_TRUE(f.shell.popups.empty());
    // ... but the box says that its text matched nothing, beside it
    EXPECT_TRUE(f.box->property("vmiss").toBool());
    auto *note = f.window.findChild<QLabel *>(QStringLiteral("标签_搜索无结果"));
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), QStringLiteral("没有匹配的影片"));
    EXPECT_EQ(note->geometry().right(), f.box->geometry().right());
    EXPECT_GT(note->geometry().top(), f.box->geometry().bottom());

    // emptying the box clears the search; any new text takes the mark away
    f.box->setText("R");
    EXPECT_FALSE(note->isVisible());
    EXPECT_FALSE(f.box->property("vmiss").toBool());
    key(f.box, Qt::Key_A, "a");
    EXPECT_TRUE(f.state.browse.searchMode);
    key(f.box, Qt::Key_Backspace);
    key(f.box, Qt::Key_Backspace);
    EXPECT_FALSE(f.state.browse.searchMode);
    EXPECT_FALSE(f.searchWall->isVisible());

    // Enter on an empty box finds every title
    key(f.box, Qt::Key_Return);
    EXPECT_EQ(f.wall->searchModel().rowCount(), 3);
    // the slider moves while the search wall is up: only that wall is rebuilt,
    // and the library wall takes the new size when it comes back
    f.wall->setScale(60);
    settle();
    EXPECT_EQ(f.searchWall->visualRect(f.wall->searchModel().index(0)).size(), QSize(225, 369));
    click(f.clear, {2, 2});
    EXPECT_FALSE(f.state.browse.searchMode);
    settle();
    EXPECT_EQ(f.libraryWall->visualRect(f.model().index(0)).size(), QSize(225, 369));

    // 10000 titles or more: typing waits for Enter; Backspace to empty clears
    f.state.browse.viewList.resize(10000);
    type(f.box, "Sun");
    EXPECT_FALSE(f.state.browse.searchMode);
    key(f.box, Qt::Key_Return);
    EXPECT_TRUE(f.state.browse.searchMode);
    EXPECT_EQ(f.wall->searchModel().rowCount(), 1);
    key(f.box, Qt::Key_Backspace);
    key(f.box, Qt::Key_Backspace);
    EXPECT_TRUE(f.state.browse.searchMode);
    key(f.box, Qt::Key_Backspace);
    EXPECT_FALSE(f.state.browse.searchMode);

    // during a refresh every key event is refused and the text stays
    f.state.refresh.refreshRunning = true;
    key(f.box, Qt::Key_X, "x");
    EXPECT_EQ(f.box->text(), "");
    ASSERT_EQ(f.shell.popups.size(), 2u); // press and release
    EXPECT_EQ(f.shell.popups[0].first, "失败");
    EXPECT_EQ(f.shell.popups[0].second, CoverWall::kRefusal);
}

TEST(CoverWall, SortMenuAndTransitions)
{
    Fixture f;
    f.wall->showSortState();
    f.wall->showLibrary();
    EXPECT_EQ(f.sort->text(), QStringLiteral("按加入日期排序"));
    EXPECT_EQ(f.state.browse.viewList, (std::vector<std::string>{f.keys[1], f.keys[0], f.keys[2]}));

    f.sort->click();
    PopupMenu *menu = f.wall->menus().current();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->name(), QStringLiteral("列表排序"));
    ASSERT_EQ(menu->entries().size(), 4u);
    const char *entries[] = {"加入日期", "发行日期", "视频编码", "最近观看"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(menu->entries()[static_cast<std::size_t>(i)].text, QString::fromUtf8(entries[i]));
        // only the current order carries the direction icon
        EXPECT_EQ(menu->entries()[static_cast<std::size_t>(i)].icon.isNull(), i != 0);
        EXPECT_EQ(menu->entryRect(i).height(), 32);
    }

    // the same column flips the direction
    menu->choose(0);
    EXPECT_EQ(f.wall->menus().current(), nullptr);
    EXPECT_EQ(f.state.browse.sortField, "state_创建");
    EXPECT_EQ(f.state.browse.sortDirection, "ASC");
    EXPECT_EQ(f.state.browse.viewList, (std::vector<std::string>{f.keys[2], f.keys[0], f.keys[1]}));

    // a new column keeps it; the mark moves with it
    f.sort->click();
    f.wall->menus().current()->choose(2);
    EXPECT_EQ(f.state.browse.sortField, "movie_编码");
    EXPECT_EQ(f.state.browse.sortDirection, "ASC");
    EXPECT_EQ(f.sort->text(), QStringLiteral("按视频编码排序"));
    f.sort->click();
    EXPECT_FALSE(f.wall->menus().current()->entries()[2].icon.isNull());
    f.wall->menus().close();

    // with results shown, a new order shows the same results again
    type(f.box, "Rai");
    EXPECT_EQ(f.state.browse.searchList, (std::vector<std::string>{f.keys[0], f.keys[2]}));
    f.wall->chooseSort("视频编码");
    EXPECT_TRUE(f.state.browse.searchMode);
    EXPECT_EQ(f.state.browse.sortDirection, "DESC");
    EXPECT_EQ(f.state.browse.searchList, (std::vector<std::string>{f.keys[2], f.keys[0]}));
    EXPECT_EQ(f.wall->searchModel().key(0), f.keys[2]);

    // refused while a refresh runs
    f.state.refresh.refreshRunning = true;
    f.sort->click();
    EXPECT_EQ(f.wall->menus().current(), nullptr);
    ASSERT_EQ(f.shell.popups.size(), 1u);
    EXPECT_EQ(f.shell.popups[0].second, CoverWall::kRefusal);
}

namespace
{

// The tiles of a wall's first row, checked against the grid that fills the
// width: every gap between two tiles the same, the edges alike, tiles of
// their own size, and no room left for one more column.
void expectFilledRow(WallView *wall, QSize tile, const char *what)
{
    SCOPED_TRACE(what);
    settle();
    QAbstractItemModel *m = wall->model();
    const int spacing = wall->spacing();
    // a wall taller than its view shows the scroll bar: the viewport is
    // then the whole width the grid shares out
    ASSERT_TRUE(wall->verticalScrollBar()->isVisible());
    const int width = wall->viewport()->width();
    const int columns = (width - spacing) / (tile.width() + spacing);
    EXPECT_EQ(wall->columnCount(), columns);
    std::vector<QRect> row;
    for (int i = 0; i < m->rowCount() && row.size() < std::size_t(columns) + 1; ++i)
        row.push_back(wall->visualRect(m->index(i, 0)));
    ASSERT_GT(row.size(), std::size_t(columns));
    EXPECT_GT(row[columns].top(), row[0].top()) << "one tile too many in the first row";
    const int pitch = columns > 1 ? row[1].left() - row[0].left() : width;
    for (int c = 0; c < columns; ++c) {
        EXPECT_EQ(row[c].size(), tile);
        EXPECT_EQ(row[c].top(), row[0].top());
        EXPECT_EQ(row[c].left() - row[0].left(), c * pitch) << "column " << c;
    }
    // each column's share of the spare width falls half on either side of its tile
    EXPECT_GE(pitch - tile.width(), spacing);
    const int left = row[0].left();
    const int right = width - 1 - row[columns - 1].right();
    // what the integer division leaves over (a pixel a column at most) goes right
    EXPECT_LE(std::abs(left - (pitch - tile.width()) / 2), 1);
    EXPECT_GE(right, left);
    EXPECT_LE(right - left, columns + 1);
    EXPECT_LT(left + right, tile.width() + spacing) << "room for one more column";
    // rows as far apart as the first row is from the top
    EXPECT_EQ(wall->viewport()->y(), spacing);
    EXPECT_EQ(row[columns].top() - row[0].bottom() - 1, spacing);
}

} // namespace

TEST(CoverWall, GridFillsTheWidthAndReflows)
{
    Fixture f;
    for (int i = 0; i < 40; ++i)
        f.add(f.home.scratch("v").string() + "/more/" + std::to_string(i) + "/", "More", "MOR-1",
              "2000-01-01", "", "2018-01-01", "", "");
    f.wall->showLibrary();

    struct Case {
        int width;
        const char *view;
        int slider; // cover scale = slider / 2
        QSize tile;
    };
    const Case cases[] = {
        {1000, "0", 50, {187, 315}},  // the narrowest main window at scale 25
        {1366, "0", 50, {187, 315}},
        {1920, "0", 50, {187, 315}},
        {1366, "0", 100, {375, 585}}, // the largest scale
        {1000, "1", 50, {320, 261}},
        {1920, "1", 100, {640, 477}},
        {700, "1", 100, {640, 477}},  // narrower than two tiles: one column
    };
    for (const Case &c : cases) {
        // the window resized, the view switched, the slider moved: each reflows the grid
        f.db.run("update data_list set movie_视图=? where only_code='m'", {c.view});
        f.wall->showLibrary();
        f.wall->setScale(c.slider);
        f.libraryWall->resize(c.width, 640);
        expectFilledRow(f.libraryWall,
                        c.tile, (std::to_string(c.width) + " view " + c.view).c_str());
    }

    // a scroll down reads the tiles of the next rows before they are painted
    f.libraryWall->scrollToTop();
    settle();
    const auto [first, end] = f.libraryWall->itemsAhead(1, CoverWall::kRowsAhead);
    EXPECT_EQ(end - first, CoverWall::kRowsAhead * f.libraryWall->columnCount());
    const int filled = f.model().filledRowCount();
    f.libraryWall->verticalScrollBar()->setValue(10);
    EXPECT_GE(f.model().filledRowCount(), std::min(filled + (end - first), f.model().rowCount()));

    // a scroll under a resting pointer hovers the tile that comes beneath it,
    // from where the pointer last was over the viewport
    f.libraryWall->scrollToTop();
    settle();
    QWidget *viewport = f.libraryWall->viewport();
    const QPoint rest = f.libraryWall->visualRect(f.model().index(0)).center();
    viewport->setAttribute(Qt::WA_UnderMouse);
    QEnterEvent enter(QPointF(rest), QPointF(viewport->mapTo(viewport->window(), rest)),
                      QPointF(viewport->mapToGlobal(rest)));
    QApplication::sendEvent(viewport, &enter);
    ASSERT_EQ(f.libraryWall->pointerInViewport(), std::optional<QPoint>(rest));
    f.libraryWall->verticalScrollBar()->setValue(f.libraryWall->gridSize().height());
    const int beneath = f.libraryWall->indexAt(rest).row();
    EXPECT_GT(beneath, 0);
    EXPECT_EQ(f.model().hoveredRow(), beneath);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(viewport, &leave);
    viewport->setAttribute(Qt::WA_UnderMouse, false);
    EXPECT_EQ(f.libraryWall->pointerInViewport(), std::nullopt);

    // the search wall shares out its width the same way
    key(f.box, Qt::Key_Return);
    ASSERT_TRUE(f.state.browse.searchMode);
    f.searchWall->resize(1366, 640);
    expectFilledRow(f.searchWall, {640, 477}, "search wall");
    f.wall->setScale(50);
    expectFilledRow(f.searchWall, {320, 261}, "search wall after the slider moved");
}

// Another program holding the catalogue's write lock past the busy time-out:
// the click says "失败", and the icon and the row keep the mark they had.
TEST(CoverWall, AMarkTheCatalogueRefusesKeepsItsIconAndSaysSo)
{
    Fixture f;
    f.sortByCode();
    f.wall->showLibrary();
    settle();
    const std::string sun = f.keys[1]; // 真 and 真
    CatalogueDb other;
    ASSERT_TRUE(other.open(cataloguePath()));
    Savepoint holding(other, "事务");
    ASSERT_TRUE(holding.isOpen());

    f.hover(1);
    ASSERT_TRUE(f.model().favouriteIconOn());
    click(f.viewport(), f.at(1, 7)); // waits out the busy time-out
    ASSERT_EQ(f.shell.popups.size(), 1u);
    EXPECT_EQ(f.shell.popups[0].first, "失败");
    EXPECT_NE(f.shell.popups[0].second.find("数据库正被其他程序写入"), std::string::npos);
    EXPECT_TRUE(f.model().favouriteIconOn());
    ASSERT_EQ(holding.release(), 0);
    EXPECT_EQ(f.column(sun, "state_收藏"), "真");

    click(f.viewport(), f.at(1, 7)); // free again: the mark goes through
    EXPECT_EQ(f.column(sun, "state_收藏"), "假");
    EXPECT_FALSE(f.model().favouriteIconOn());
    EXPECT_EQ(f.shell.popups.size(), 1u);
}

// The cheap ways of making a new tile size's pictures against the plain way
// they stand for: the shadow stretched from a small box against the blur over
// the whole picture, and the corners cut from a small mask against filling a
// rounded box with the picture.
TEST(CoverWall, ShadowAndRoundedCornersMatchTheirPlainForm)
{
    struct Case {
        QSize box;
        int radius;
        qreal dpr;
    };
    for (const Case c : {Case{{173, 256}, 4, 1.0}, Case{{173, 256}, 10, 1.0},
                         Case{{306, 202}, 20, 1.0}, Case{{350, 520}, 35, 2.0},
                         Case{{40, 60}, 12, 1.0}, Case{{173, 256}, 10, 1.5}}) {
        SCOPED_TRACE(testing::Message() << c.box.width() << "x" << c.box.height() << " r"
                                        << c.radius << " @" << c.dpr);
        const QImage fast = coverShadowImage(c.box, c.radius, c.dpr);
        const QImage plain = blurredShadowImage(c.box, c.radius, c.dpr);
        ASSERT_EQ(fast.size(), plain.size());
        EXPECT_TRUE(fast == plain);
        EXPECT_GT(qAlpha(fast.pixel(fast.width() / 2, fast.height() - 1 - 5)), 0) << "no shadow";

        // a picture with a different colour in every pixel, rounded both ways
        const QSize device = c.box * c.dpr;
        QImage picture(device, QImage::Format_RGB32);
        for (int y = 0; y < device.height(); ++y)
            for (int x = 0; x < device.width(); ++x)
                picture.setPixel(x, y, qRgb(x * 7 % 256, y * 5 % 256, (x + y) % 256));
        const QImage rounded = roundedImage(picture, c.box, c.radius, c.dpr);
        QImage filled(device, QImage::Format_ARGB32_Premultiplied);
        filled.fill(Qt::transparent);
        {
            QPainter p(&filled);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(QBrush(picture));
            const qreal r = c.radius * c.dpr;
            p.drawRoundedRect(QRectF(0, 0, device.width(), device.height()), r, r);
        }
        ASSERT_EQ(rounded.size(), device);
        int worst = 0;
        for (int y = 0; y < device.height(); ++y)
            for (int x = 0; x < device.width(); ++x) {
                const QRgb a = rounded.pixel(x, y), b = filled.pixel(x, y);
                worst = std::max({worst, std::abs(qAlpha(a) - qAlpha(b)),
                                  std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b))});
            }
        EXPECT_LE(worst, 2);
        EXPECT_EQ(qAlpha(rounded.pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(rounded.pixel(device.width() - 1, device.height() - 1)), 0);
    }
}

// A wall built again over the same titles in the same view (the slider
// moved) keeps showing each tile's last picture until the new one is made.
TEST(CoverWall, ANewScaleShowsTheLastPictureUntilTheNewOneIsMade)
{
    Fixture f;
    f.sortByCode();
    const std::string poster = cacheFolders().poster;
    writeBandedPicture(poster + "A/ABC-001.jpg", 400, 600, 140);
    f.wall->showLibrary();
    ASSERT_EQ(f.waitCover(0), CoverState::Picture);
    const QImage before = f.coverImage(0);
    ASSERT_EQ(before.size(), QSize(173, 256));

    f.wall->setScale(80);
    EXPECT_EQ(f.coverImage(0), before) << "the last picture stands in";
    ASSERT_EQ(f.waitCover(0), CoverState::Picture);
    const QImage after = f.coverImage(0);
    EXPECT_GT(after.width(), before.width());
    EXPECT_NE(after.size(), before.size());

    // another view shows other pictures: no poster stretched into a fanart's box
    f.db.run("update data_list set movie_视图='1' where only_code='m'", {});
    f.wall->showLibrary();
    EXPECT_NE(f.coverImage(0), after);
}

TEST(CoverWall, FollowingTheCatalogueSlotsTilesInPlaceAndKeepsTheSelection)
{
    Fixture f;
    f.sortByCode();
    f.wall->showLibrary();
    settle();
    f.libraryWall->setCurrentIndex(f.model().index(1)); // Sun, BCD-002
    int resets = 0;
    QObject::connect(&f.model(), &QAbstractItemModel::modelReset, [&] { ++resets; });

    // What the folder watcher did behind the wall's back: a title came,
    // one went, one was re-read.
    const std::string v = f.home.root().string() + "/v/";
    f.add(v + "c/4/", "Snow", "BBB-000", "2004-01-01", "", "2022-01-01", "", "");
    f.db.run("delete from local_m where only_code=?", {f.keys[2]});
    f.db.run("update local_m set movie_片名='Storm' where only_code=?", {f.keys[0]});
    f.wall->followCatalogue("m", {f.keys[2]}, {f.keys[0]});
    settle();

    EXPECT_EQ(resets, 0) << "followed tile by tile, not rebuilt";
    ASSERT_EQ(f.model().rowCount(), 3);
    EXPECT_EQ(f.model().key(0), f.keys[0]);
    EXPECT_EQ(f.model().key(1), v + "c/4/");
    EXPECT_EQ(f.model().key(2), f.keys[1]);
    EXPECT_EQ(f.state.browse.viewList,
              (std::vector<std::string>{f.keys[0], v + "c/4/", f.keys[1]}));
    EXPECT_EQ(f.libraryWall->currentIndex().row(), 2) << "the selection moved with its tile";
    EXPECT_EQ(f.model().data(f.model().index(0)).toString(), QStringLiteral("Storm"));
    EXPECT_EQ(f.model().data(f.model().index(1)).toString(), QStringLiteral("Snow"));

    // Another library's change leaves this wall alone.
    f.wall->followCatalogue("other", {f.keys[0]}, {});
    EXPECT_EQ(f.model().rowCount(), 3);
}
