// The detail page on the real main window, over a real catalogue, real
// folders and real pictures in a temporary VESK_HOME.
#include "support/states.h"
#include "app/ui/mainwindow.h"
#include "app/ui/settingscontroller.h"
#include "storage/settingsfile.h"
#include "browse/tilelayout.h"
#include "browse/ui/coverwall.h"
#include "core/datafolder.h"
#include "core/shell.h"
#include "detail/ui/detailcontroller.h"
#include "detail/ui/nfoeditorpanel.h"
#include "detail/ui/previewstrip.h"
#include "library/picturedirectories.h"
#include "scan/refreshengine.h"
#include "storage/catalogueschema.h"
#include "support/testhome.h"
#include "support/waitfor.h"
#include "widgets/backdrop.h"
#include "widgets/popupmenu.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QMouseEvent>
#include <QTabWidget>
#include <QToolButton>
#include <QUrl>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::ui;
namespace fs = std::filesystem;
using vesk::test::waitFor;

namespace
{

// Records instead of showing. Note the swap: popup receives (message, title) but stores (title,
// message), so popups.back().first is the caption such as "完成" or "失败" and .second is the text.
// Because this Q_OBJECT class sits in a .cpp file, the moc include at the end of the file is
// needed for it to build.
struct RecordingShell : Shell {
    std::vector<std::pair<std::string, std::string>> popups; // title, message
    std::string title;
    // Keeps only the last title set; earlier ones are overwritten.
    void setTitle(const std::string &text) override { title = text; }
    void popup(const std::string &message, const std::string &t) override
    {
        popups.emplace_back(t, message);
    }
};

// Receives the URLs QDesktopServices hands to the file manager.
class UrlSink : public QObject
{
    Q_OBJECT
public:
    // Every URL received, in arrival order.
    QList<QUrl> urls;
public slots:
    // Appends each URL, duplicates included, so a test can count the calls.
    void open(const QUrl &url) { urls.push_back(url); }
};

// Sends one mouse event to w at local pos. A press holds the button, while a release reports no
// buttons held, as Qt does after a real release. sendEvent delivers synchronously, so the widget
// has acted by the time this returns and no event loop is needed.
void mouse(QWidget *w, QEvent::Type type, const QPoint &pos, Qt::MouseButton button)
{
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    // The global position comes from mapToGlobal, so handlers that read globalPosition, such as
    // menu placement, see a consistent point.
    QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// A press and a release at the same point. Right clicks pass Qt::RightButton; the default is the
// left button.
void click(QWidget *w, const QPoint &pos, Qt::MouseButton button = Qt::LeftButton)
{
    mouse(w, QEvent::MouseButtonPress, pos, button);
    mouse(w, QEvent::MouseButtonRelease, pos, button);
}

// One wheel event at the fixed local point (5, 5), with only a vertical angle delta and no pixel
// delta. 120 is one notch; a negative delta scrolls down, toward the end of a text or the next
// picture.
void wheel(QWidget *w, int delta)
{
    QWheelEvent e(QPointF(5, 5), QPointF(w->mapToGlobal(QPoint(5, 5))), QPoint(), QPoint(0, delta),
                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

// Builds a real main window, cover wall and detail controller over a real catalogue in the
// temporary home. The hooks record plays, questions and folder openings instead of acting on them.
// Members are built in declaration order and destroyed in reverse, so home exists before anything
// uses its folders, and detail goes before db and the window it points into.
struct Fixture {
    test::TestHome home;
    test::States state;
    RecordingShell shell;
    CatalogueDb db;
    std::unique_ptr<PictureDirectories> pictures;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<PopupMenuHost> menus;
    std::unique_ptr<CoverWall> wall;
    std::unique_ptr<DetailController> detail;
    fs::path media;
    // Part indices passed to the playPart hook, one entry per activation.
    std::vector<int> played;
    // Each question put to the confirm hook, in order.
    QStringList questions;   // what 移除视频 asked
    // What the confirm hook answers; false acts as a cancel.
    bool confirmAnswer = true;
    std::vector<std::string> openedFolders;
    // Returned by the openFolder hook; false acts as a folder that no program opens.
    bool folderOpens = true;

    Fixture()
    {
        // The data folder has to exist before the catalogue at cataloguePath() is opened.
        prepareDataFolder();
        EXPECT_TRUE(db.open(cataloguePath()));
        LibraryCatalogue libraries(db);
        // The library list is set up before createLibrary below can add "m".
        libraries.ensureDataList();
        media = home.scratch("media");
        pictures = std::make_unique<PictureDirectories>(cacheFolders());
        window = std::make_unique<MainWindow>(state.window, state.appearance, state.refresh,
                                              state.playback);
        // The poster, panel and strip sizes checked in the tests come from the layout at this
        // window size.
        window->resize(1366, 800);
        menus = std::make_unique<PopupMenuHost>();
        CoverWallControls controls;
        controls.libraryWall = window->libraryWall();
        controls.searchWall = window->searchWall();
        controls.countLabel = c<QLabel>("标签_项目数量");
        controls.searchBox = c<QLineEdit>("编辑框_搜索");
        wall = std::make_unique<CoverWall>(controls, state.browse, state.appearance, state.refresh,
                                           state.playback, db, *pictures, shell, CoverWallHooks{},
                                           menus.get());
        // searchFor mirrors a typed search: it fills the search box, runs the search on the wall
        // and switches to the covers page.
        DetailHooks hooks;
        hooks.showWall = [this] { window->showPage(MainPage::Covers); };
        hooks.showDetailPage = [this] { window->showPage(MainPage::Detail); };
        hooks.searchFor = [this](const QString &text) {
            c<QLineEdit>("编辑框_搜索")->setText(text);
            wall->runSearch(text.toStdString());
            window->showPage(MainPage::Covers);
        };
        hooks.removeTiles = [this](const TitleRemoval &r) { wall->removeTiles(r); };
        hooks.afterTitleRefresh = [this] { wall->showLibrary(); };
        hooks.playPart = [this](int part) { played.push_back(part); };
        hooks.confirm = [this](const QString &question) {
            questions.push_back(question);
            return confirmAnswer;
        };
        hooks.openFolder = [this](const std::string &folder) {
            openedFolders.push_back(folder);
            return folderOpens;
        };
        detail = std::make_unique<DetailController>(
            *window->page(MainPage::Detail), window->backdrop(), state.browse, state.detail,
            state.appearance, state.refresh, db, *pictures, shell, window->hints(), *menus, hooks);
        // A chosen popup entry goes to the detail controller by menu name and entry. Without this,
        // menu->choose() in the tests would do nothing.
        menus->setDispatcher([this](const QString &m, const QString &e) {
            detail->dispatchMenu(m, e);
        });
        // Lets the window's layout pass lay out the detail page as well.
        window->hooks().detailLayout = [this] { detail->layoutPage(); };
        window->show();
        window->layoutWindow();
        // The library is created after the window is shown. Selecting "m" in browse state makes
        // showLibrary() list its titles.
        EXPECT_EQ(libraries.createLibrary({"m", {media.string()}, 0, 0, 0}), "");
        state.browse.library = "m";
    }

    // Looks up a control of type T on the main window by its object name.
    template <class T> T *c(const char *name) { return window->control<T>(name); }

    // Creates media/name holding an empty name.mp4. The .nfo is written only for a non-empty text,
    // so title("X", {}) makes a folder with no .nfo.
    fs::path title(const std::string &name, const std::string &nfo)
    {
        const fs::path dir = media / name;
        test::writeFile(dir / (name + ".mp4"), "");
        if (!nfo.empty())
            test::writeFile(dir / "movie.nfo", nfo);
        return dir;
    }

    // Imports new folders, then sorts by code ascending. The view list is therefore in code order:
    // ABC-001 at 0, ABC-002 at 1, and so on, which the menu test relies on when it uses index 2.
    void refresh()
    {
        SilentRefreshHost quiet;
        RefreshOptions o;
        o.library = "m";
        RefreshEngine(db, cacheFolders()).run(RefreshMode::AddNew, o, quiet);
        state.browse.sortField = "movie_编码";
        state.browse.sortDirection = "ASC";
        wall->showLibrary();
    }

    // The key is the folder path plus "/", the form stored in only_code. It searches the list the
    // wall currently shows. A folder that is not listed gives the list's size, which is one past
    // the end.
    int indexOf(const fs::path &dir)
    {
        const std::string key = dir.string() + "/";
        const auto &list = state.browse.searchMode ? state.browse.searchList : state.browse.viewList;
        return static_cast<int>(std::find(list.begin(), list.end(), key) - list.begin());
    }

    // Opens the detail page for dir as if chosen on the wall. It waits for the preview loader flag
    // to clear, then processes events so results queued for the GUI thread reach the strip. A
    // failing ASSERT here returns only from this helper.
    void open(const fs::path &dir)
    {
        state.browse.menuTarget = indexOf(dir);
        detail->openDetail(state.browse.menuTarget);
        ASSERT_TRUE(waitFor([&] { return !state.detail.previewLoaderRunning.load(); }));
        QCoreApplication::processEvents();
    }

    // Reads one column of the folder's row in local_m. The name is pasted into the SQL, so it must
    // be a column name. "<no row>" marks a missing row, which is how the removal test sees a
    // delete.
    std::string column(const fs::path &dir, const char *name)
    {
        Statement st = db.prepare(std::string("select ") + name + " from local_m where only_code=?");
        st.bind(1, dir.string() + "/");
        return st.step() ? st.columnText(0) : "<no row>";
    }
};

// Every title gets "Title <code>", runtime 118, two genres (Drama, Crime) and two actors (Anna,
// Beth); the tests count these. extra is inserted just before </movie>.
std::string nfoOf(const std::string &code, const std::string &extra = {})
{
    return "<movie>\n  <title>Title " + code + "</title>\n  <id>" + code +
           "</id>\n  <plot>A plot.</plot>\n  <runtime>118</runtime>\n  <genre>Drama</genre>\n"
           "  <genre>Crime</genre>\n  <actor>\n    <name>Anna</name>\n  </actor>\n  <actor>\n"
           "    <name>Beth</name>\n  </actor>\n" + extra + "</movie>\n";
}

} // namespace

TEST(DetailPage, OpensATitleWithItsPicturesPartsTagsAndStrip)
{
    Fixture f;
    const fs::path t = f.title("ABC-001", nfoOf("ABC-001"));
    // Rewrites the first part's file that title() already made; CD2.avi is a second part, so the
    // parts box lists both base names.
    test::writeFile(t / "ABC-001.mp4", "");
    test::writeFile(t / "CD2.avi", "");
    test::writePicture(t / "movie-poster.jpg", 400, 600);
    test::writePicture(t / "movie-fanart.jpg", 800, 450);
    test::writePicture(t / "shot1.jpg", 320, 180);
    test::writePicture(t / "shot2.jpg", 180, 320);
    // A .jpg that cannot be decoded, so the strip shows it as an empty cell.
    test::writeFile(t / "shot3.jpg", "not a picture");
    const fs::path fanartOnly = f.title("ABC-002", nfoOf("ABC-002"));
    test::writePicture(fanartOnly / "fanart.jpg", 800, 450);
    const fs::path bare = f.title("ABC-003", nfoOf("ABC-003"));
    f.refresh();

    f.open(t);
    EXPECT_EQ(f.window->currentPage(), MainPage::Detail);
    EXPECT_EQ(f.c<QLabel>("标签_详情片名")->text(), "Title ABC-001");
    EXPECT_EQ(f.c<QLabel>("标签_详情编码")->text(), "ABC-001");
    EXPECT_EQ(f.c<QLabel>("标签_详情时长")->text(), "118");
    auto *poster = f.c<QLabel>("图片框_背景1");
    EXPECT_TRUE(poster->isVisible());
    EXPECT_EQ(poster->size(), QSize(264, 392));
    EXPECT_FALSE(f.window->backdrop()->picture().isNull());

    auto *parts = f.c<QComboBox>("下拉框_分集part");
    EXPECT_TRUE(parts->isVisible());
    ASSERT_EQ(parts->count(), 2);
    EXPECT_EQ(parts->itemText(0), "ABC-001");
    EXPECT_EQ(parts->itemText(1), "CD2");
    EXPECT_EQ(parts->currentIndex(), 0);
    // Emitting the signal directly reaches the playPart hook with index 1, the second part.
    parts->activated(1);
    EXPECT_EQ(f.played, std::vector<int>{1});

    auto *categories = f.c<QListWidget>("超级列表框_类别");
    ASSERT_EQ(categories->count(), 2);
    EXPECT_EQ(categories->item(1)->text(), "Crime");
    EXPECT_EQ(f.c<QListWidget>("超级列表框_演员")->count(), 2);

    // the strip: picture height = strip height - 30, cells 5 wider, an
    // unreadable picture as an empty cell
    auto *strip = f.c<QListWidget>("超级列表框EX_预览");
    // Picture height in the strip. A cell is the picture scaled to h0 plus 5: with h0 = 90, the
    // 320x180 shot gives 320*90/180+5 = 165. The multiplication comes before the division, as in
    // the expectations below.
    const int h0 = strip->height() - 30;
    ASSERT_EQ(strip->count(), 3);
    EXPECT_TRUE(strip->isVisible());
    EXPECT_EQ(strip->item(0)->sizeHint().width(), 320 * h0 / 180 + 5);
    EXPECT_EQ(strip->item(1)->sizeHint().width(), 180 * h0 / 320 + 5);
    EXPECT_EQ(strip->item(2)->sizeHint().height(), h0);
    // previewIndex counts from 1: it is 1 with the first picture current, and becomes 2 when
    // item(1) is clicked in the viewer test.
    EXPECT_EQ(f.state.detail.previewIndex, 1);

    // the layout beside the poster box
    auto *panel = f.c<QWidget>("图片框_详情背景");
    auto *base = f.c<QWidget>("图片框_详情底图");
    // The panel starts at the poster's right edge and stops 30 pixels short of the base's right
    // edge.
    EXPECT_EQ(panel->x(), poster->x() + poster->width());
    EXPECT_EQ(panel->width(), base->width() - panel->x() - 30);
    // Value width: kValueWidth, capped at the panel width less 60. The title label starts at x 8
    // and is at least w+50 wide, or the panel width less 16 if that is larger.
    const int w = std::min(DetailController::kValueWidth, panel->width() - 60);
    EXPECT_EQ(f.c<QLabel>("标签_详情片名")->geometry().x(), 8);
    EXPECT_EQ(f.c<QLabel>("标签_详情片名")->width(), std::max(w + 50, panel->width() - 16));
    // the strip spans the base
    EXPECT_EQ(strip->width(), base->width());
    EXPECT_EQ(f.c<QLabel>("标签_详情编码")->geometry(), QRect(56, f.c<QLabel>("标签_详情编码")->y(), w, 24));

    // fanart only: the box shows it at 400 x 270; nothing: the box hides
    f.open(fanartOnly);
    // With only a fanart the box takes 400x270. A single video hides the parts box.
    EXPECT_EQ(poster->size(), QSize(400, 270));
    EXPECT_FALSE(parts->isVisible());
    // No pictures at all: the poster box and strip hide and the backdrop is cleared.
    f.open(bare);
    EXPECT_FALSE(poster->isVisible());
    EXPECT_TRUE(f.window->backdrop()->picture().isNull());
    EXPECT_FALSE(strip->isVisible());
}

TEST(DetailPage, ALongTitleEndsInAnEllipsisAndTheWholePlotScrolls)
{
    Fixture f;
    std::string plot;
    for (int i = 1; i <= 60; ++i)
        plot += "Sentence number " + std::to_string(i) + " of a long plot. ";
    const std::string title(200, 'W');
    const fs::path t = f.title("ABC-001", "<movie>\n  <title>" + title + "</title>\n  <id>ABC-001</id>\n  <plot>" + plot + "</plot>\n</movie>\n");
    f.refresh();
    f.open(t);

    auto *label = f.c<QLabel>("标签_详情片名");
    // Elided with U+2026. The elided text still fits the label, and the full title moves to the
    // tooltip.
    EXPECT_TRUE(label->text().endsWith(QChar(0x2026)));
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width());
    EXPECT_EQ(label->toolTip().toStdString(), title);

    // the plot shows its start, ends in "…", and the wheel brings its end
    auto *shown = f.c<QLabel>("标签_详情简介");
    EXPECT_TRUE(shown->text().startsWith("Sentence number 1 "));
    EXPECT_TRUE(shown->text().endsWith(QChar(0x2026)));
    // 200 notches down in each direction is enough to scroll fully to either end of the 60
    // sentences. At the end the first sentence is scrolled out.
    for (int i = 0; i < 200; ++i)
        wheel(shown, -120);
    EXPECT_TRUE(shown->text().trimmed().endsWith("Sentence number 60 of a long plot."));
    EXPECT_FALSE(shown->text().contains("Sentence number 1 "));
    for (int i = 0; i < 200; ++i)
        wheel(shown, 120);
    EXPECT_TRUE(shown->text().startsWith("Sentence number 1 "));

    // a short title shows whole without a hint
    const fs::path s = f.title("ABC-002", nfoOf("ABC-002"));
    f.refresh();
    f.open(s);
    EXPECT_EQ(label->text(), "Title ABC-002");
    // A title that fits is not elided, so it gets no tooltip.
    EXPECT_TRUE(label->toolTip().isEmpty());
}

// The darkest nearly opaque pixel of a grab (the letters), as a grey 0..255.
int darkestOpaque(QWidget *w)
{
    // The grab is converted to ARGB32 so pixel() and qAlpha() read plain 8-bit channels. Only
    // pixels with alpha of at least 200 count, which skips the translucent edges of antialiased
    // letters. Returns 255 when no pixel qualifies.
    const QImage img = w->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    int darkest = 255;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            if (qAlpha(p) >= 200)
                darkest = std::min(darkest, qGray(p));
        }
    return darkest;
}

TEST(DetailPage, TagsTakeTheLightSkinRestoredAtStart)
{
    Fixture f;
    const fs::path t = f.title("ABC-001", nfoOf("ABC-001"));
    f.refresh();
    // Both controllers share this file, so the second one reads what the first one stored.
    SettingsFile file(settingsPath());
    {
        // the light skin chosen and saved in an earlier run
        SettingsController earlier(*f.window, file, f.state.browse);
        // Index 1 is the light skin, as the assertion after loadAtStart shows. The scope ends so
        // the earlier controller is destroyed before the next start.
        f.c<QComboBox>("下拉框_皮肤")->setCurrentIndex(1);
    }
    // the next start restores it before any title is opened
    SettingsController controller(*f.window, file, f.state.browse);
    // Set before loadAtStart, so the restored skin also restyles the detail page.
    controller.restyle = [&f] { f.detail->restyle(); };
    controller.loadAtStart();
    ASSERT_EQ(f.state.appearance.skin, Skin::Light);
    f.open(t);
    auto *categories = f.c<QListWidget>("超级列表框_类别");
    ASSERT_EQ(categories->count(), 2);
    // dark letters on the light chips, not white ones
    EXPECT_LT(darkestOpaque(categories), 60);
}

TEST(DetailPage, ViewerWheelClipboardAndCopies)
{
    Fixture f;
    const fs::path t = f.title("ABC-001", nfoOf("ABC-001"));
    for (int i = 1; i <= 3; ++i)
        test::writePicture(t / ("s" + std::to_string(i) + ".jpg"), 160 * i, 90 * i);
    f.refresh();
    f.open(t);
    auto *strip = f.c<QListWidget>("超级列表框EX_预览");
    auto *viewer = f.c<QLabel>("图片框_缩略图显示");
    ASSERT_EQ(strip->count(), 3);
    // The list widget takes its mouse events on its viewport, so the press and release go there at
    // item(1)'s center.
    mouse(strip->viewport(), QEvent::MouseButtonPress, strip->visualItemRect(strip->item(1)).center(),
          Qt::LeftButton);
    mouse(strip->viewport(), QEvent::MouseButtonRelease, strip->visualItemRect(strip->item(1)).center(),
          Qt::LeftButton);
    EXPECT_EQ(f.state.detail.previewIndex, 2);
    EXPECT_TRUE(viewer->isVisible());
    // Opening a picture in the viewer copies it to the clipboard at its own size.
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(320, 180));

    // Index 2 goes up to 1, and the second notch cannot go below 1.
    wheel(viewer, 120);
    wheel(viewer, 120);
    EXPECT_EQ(f.state.detail.previewIndex, 1) << "not below the first";
    // Four notches down: 1 to 2, 2 to 3, then it stays at 3. Each step copies the newly shown
    // picture, here s3.
    for (int i = 0; i < 4; ++i)
        wheel(viewer, -120);
    EXPECT_EQ(f.state.detail.previewIndex, 3) << "not above the last";
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(480, 270));
    // A left click anywhere on the viewer closes it.
    click(viewer, QPoint(10, 10));
    EXPECT_FALSE(viewer->isVisible());

    // right clicks copy: the code and a tag
    click(f.c<QLabel>("标签_详情编码"), QPoint(2, 2), Qt::RightButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "ABC-001");
    auto *actors = f.c<QListWidget>("超级列表框_演员");
    // A right click on an actor copies the name and reports it with the caption "完成".
    click(actors->viewport(), actors->visualItemRect(actors->item(1)).center(), Qt::RightButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Beth");
    EXPECT_EQ(f.shell.popups.back(), std::make_pair(std::string("完成"), std::string("复制:Beth")));

    // a left click on a tag searches for it and shows the wall
    auto *categories = f.c<QListWidget>("超级列表框_类别");
    // A left click on a genre fills the search box, enters search mode and returns to the wall.
    click(categories->viewport(), categories->visualItemRect(categories->item(0)).center());
    EXPECT_EQ(f.c<QLineEdit>("编辑框_搜索")->text(), "Drama");
    EXPECT_TRUE(f.state.browse.searchMode);
    EXPECT_EQ(f.window->currentPage(), MainPage::Covers);
}

TEST(DetailPage, AnotherOpeningWhileTheStripFillsShowsOnlyItsOwnPictures)
{
    Fixture f;
    const fs::path a = f.title("ABC-001", nfoOf("ABC-001"));
    // Thirty large pictures give the strip loader plenty to do while the next title opens.
    for (int i = 0; i < 30; ++i)
        test::writePicture(a / ("a" + std::to_string(i) + ".jpg"), 1280, 720);
    const fs::path b = f.title("ABC-002", nfoOf("ABC-002"));
    test::writePicture(b / "b.jpg", 200, 100);
    f.refresh();
    f.state.browse.menuTarget = f.indexOf(a);
    // Opened without waiting for its loader, so opening b follows at once. b's strip must end with
    // only its own picture, not late arrivals from a.
    f.detail->openDetail(f.state.browse.menuTarget);
    f.open(b);
    auto *strip = f.c<QListWidget>("超级列表框EX_预览");
    ASSERT_EQ(strip->count(), 1);
    EXPECT_EQ(f.state.detail.previewList, std::vector<std::string>{(b / "b.jpg").string()});
}

TEST(DetailPage, ExternalPreviewSetsFillTheStrip)
{
    Fixture f;
    const fs::path t = f.title("ABC-001", nfoOf("ABC-001"));
    f.refresh();
    // Pictures named code[n].jpg in this folder under the preview cache. The title's own folder
    // has no pictures, so both cells come from here.
    const fs::path set = fs::path(cacheFolders().preview) / "A" / "ABC-001";
    test::writePicture(set / "ABC-001[1].jpg", 160, 90);
    test::writePicture(set / "ABC-001[2].jpg", 160, 90);
    f.open(t);
    EXPECT_EQ(f.c<QListWidget>("超级列表框EX_预览")->count(), 2);
    EXPECT_EQ(f.state.detail.previewList.size(), 2u);
}

TEST(DetailPage, ItemMenuOpensTheFolderAndRemovesTitlesFromBothWalls)
{
    Fixture f;
    std::vector<fs::path> titles;
    for (int i = 1; i <= 5; ++i)
        titles.push_back(f.title("ABC-00" + std::to_string(i), nfoOf("ABC-00" + std::to_string(i))));
    // "\xe9" is a single non-UTF-8 byte. The folder handed to the desktop must keep it exactly.
    // Its code ZZZ-001 sorts it last.
    const fs::path odd = f.title(std::string("caf\xe9"), nfoOf("ZZZ-001"));
    f.refresh();
    ASSERT_EQ(f.state.browse.viewList.size(), 6u);

    // 打开目录 hands the folder's exact bytes to the desktop; a folder no
    // program takes says so
    f.detail->openItemMenu(f.indexOf(odd), QPoint(100, 100));
    PopupMenu *menu = f.menus->current();
    ASSERT_TRUE(menu);
    // Entry 0 opens the folder and entry 1 removes the title.
    EXPECT_EQ(menu->name(), "媒体库操作3");
    ASSERT_EQ(menu->entries().size(), 2u);
    menu->choose(0);
    ASSERT_EQ(f.openedFolders.size(), 1u);
    EXPECT_EQ(f.openedFolders[0], f.media.string() + "/caf\xe9/");
    // A folder that no program opens leads to a popup saying so.
    f.folderOpens = false;
    f.detail->openItemMenu(f.indexOf(odd), QPoint(100, 100));
    f.menus->current()->choose(0);
    ASSERT_FALSE(f.shell.popups.empty());
    EXPECT_EQ(f.shell.popups.back().second, "没有可以打开此目录的程序");

    // 移除视频 asks first: "取消" keeps the title
    f.confirmAnswer = false;
    f.detail->openItemMenu(2, QPoint(100, 100));
    f.menus->current()->choose(1);
    EXPECT_EQ(f.questions.size(), 1);
    EXPECT_EQ(f.state.browse.viewList.size(), 6u);
    f.confirmAnswer = true;

    // the third of the library wall goes; the fourth moves up, nothing is rebuilt
    const std::string fourth = f.state.browse.viewList[3];
    f.detail->openItemMenu(2, QPoint(100, 100));
    f.menus->current()->choose(1);
    EXPECT_EQ(f.column(titles[2], "movie_编码"), "<no row>");
    EXPECT_TRUE(fs::exists(titles[2] / "movie.nfo"));
    ASSERT_EQ(f.state.browse.viewList.size(), 5u);
    EXPECT_EQ(f.state.browse.viewList[2], fourth);
    EXPECT_EQ(f.wall->libraryModel().rowCount(), 5);
    EXPECT_EQ(f.wall->libraryModel().key(2), fourth);
    EXPECT_EQ(f.c<QLabel>("标签_项目数量")->text().toStdString(), countLabel(5));

    // the only search result: row, library tile and search go
    f.wall->runSearch("ABC-005");
    ASSERT_EQ(f.state.browse.searchList.size(), 1u);
    f.detail->openItemMenu(0, QPoint(100, 100));
    f.menus->current()->choose(1);
    EXPECT_EQ(f.column(titles[4], "movie_编码"), "<no row>");
    EXPECT_FALSE(f.state.browse.searchMode);
    EXPECT_EQ(f.wall->libraryModel().rowCount(), 4);
    EXPECT_EQ(f.c<QLabel>("标签_项目数量")->text().toStdString(), countLabel(4));

    // a failed delete keeps the tile and says why
    f.db.execute("alter table local_m rename to local_gone");
    f.detail->openItemMenu(0, QPoint(100, 100));
    f.menus->current()->choose(1);
    EXPECT_EQ(f.wall->libraryModel().rowCount(), 4);
    EXPECT_EQ(f.shell.popups.back().first, "失败");
    EXPECT_NE(f.shell.popups.back().second.find("no such table"), std::string::npos);
}

TEST(DetailPage, EditorFillsSavesAndShowsThePageAgain)
{
    Fixture f;
    const fs::path t = f.title("ABC-001", nfoOf("ABC-001"));
    // A folder with no .nfo, for the refused save at the end.
    const fs::path bare = f.title("ABC-002", {});
    f.refresh();
    f.open(t);
    auto *panel = f.c<QWidget>("图片框_编辑NFO");
    auto *edit = f.c<QToolButton>("超级按钮_详情修改");
    edit->click();
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(f.c<QLineEdit>("详情编辑框1")->text(), "Title ABC-001");
    // an empty value: an empty box with a hint, never the word NULL
    auto *series = f.c<QLineEdit>("详情编辑框5");
    EXPECT_EQ(series->text(), "");
    EXPECT_FALSE(series->placeholderText().isEmpty());
    EXPECT_FALSE(series->placeholderText().contains("NULL"));
    // the caption ticks show what a save writes; unticking puts the value back
    auto *titleTick = f.c<QCheckBox>("选择框标签4");
    EXPECT_FALSE(titleTick->isChecked());
    f.c<QLineEdit>("详情编辑框1")->setText("Typed");
    EXPECT_TRUE(titleTick->isChecked());
    titleTick->click();
    EXPECT_FALSE(titleTick->isChecked());
    EXPECT_EQ(f.c<QLineEdit>("详情编辑框1")->text(), "Title ABC-001");
    // Clicking the tick of an unchanged box leaves it unticked.
    f.c<QCheckBox>("选择框标签8")->click();
    EXPECT_FALSE(f.c<QCheckBox>("选择框标签8")->isChecked()) << "an unchanged box stays unticked";
    edit->click();
    EXPECT_FALSE(panel->isVisible()) << "the button toggles";

    edit->click();
    f.c<QLineEdit>("详情编辑框1")->setText("Renamed");
    // A trailing "/" still gives one genre. The column keeps "Comedy/" as typed, while the .nfo
    // gets one <genre> that takes the place of Drama and Crime, right before the actors.
    f.c<QLineEdit>("详情编辑框8")->setText("Comedy/");
    f.c<QPushButton>("按钮_编辑NFO保存")->click();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(f.c<QLabel>("标签_详情片名")->text(), "Renamed");
    EXPECT_EQ(f.c<QListWidget>("超级列表框_类别")->count(), 1);
    EXPECT_EQ(f.column(t, "movie_类别"), "Comedy/");
    EXPECT_NE(test::readFile(t / "movie.nfo").find("  <genre>Comedy</genre>\n  <actor>"),
              std::string::npos);

    // while a folder refresh runs: file and columns written, the re-import refused
    edit->click();
    f.c<QLineEdit>("详情编辑框1")->setText("During");
    // While a refresh runs, the file and columns are written but the re-import is refused. The
    // flag is cleared at once so later steps run normally.
    f.state.refresh.refreshRunning = true;
    f.c<QPushButton>("按钮_编辑NFO保存")->click();
    f.state.refresh.refreshRunning = false;
    EXPECT_EQ(f.shell.popups.back(),
              std::make_pair(std::string("失败"), std::string("当前正在刷新目录,请稍后再试...")));
    EXPECT_EQ(f.column(t, "movie_片名"), "During");
    EXPECT_NE(test::readFile(t / "movie.nfo").find("<title>During</title>"), std::string::npos);

    // no .nfo: refused, nothing changes, the panel stays for another try
    f.open(bare);
    edit->click();
    f.c<QLineEdit>("详情编辑框1")->setText("x");
    f.c<QPushButton>("按钮_编辑NFO保存")->click();
    EXPECT_EQ(f.shell.popups.back(), std::make_pair(std::string("失败"), std::string("未找到nfo文件")));
    EXPECT_TRUE(panel->isVisible());
    EXPECT_NE(f.column(bare, "movie_片名"), "x");
    f.c<QPushButton>("按钮_编辑NFO取消")->click();
    EXPECT_FALSE(panel->isVisible());
}

#include "detailpage_test.moc"
