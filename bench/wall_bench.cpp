// The cover wall's speed, in-process, over real catalogues in a temporary
// VESK_HOME:
//   1. LoadView + BuildWall (with the wall's layout) over a library of
//      --titles titles (default 100,000), and the memory it takes before any
//      tile is filled;
//   2. one search-as-you-type query over 10,000 and over --titles titles,
//      the query alone and with the search wall built;
//   3. with --scroll: the first paint of a 10,000-title wall whose every
//      title has a real cover, then the frame times while scrolling it, in
//      both views at scale 25 and at the largest scale (run it under Xvfb
//      for real frames). --scroll-only skips 1 and 2. The scrolled wall is
//      the program's own: in the main window, over its picture and veil,
//      with the skin's style sheet; --bare scrolls a wall alone in a plain
//      widget instead.
//
//   4. with --shots DIR: screenshots of both walls in both views and skins,
//      a hovered tile and the sort menu, to judge the look (nothing timed).
//
//   bench_wall [--titles N] [--scroll | --scroll-only] [--views 0,1] [--scales 25,50]
//              [--frames N] [--runs N] [--bare] [--keep] [--shots DIR]
//
// VESK_BENCH_SPIKES=FILE lists the frames over 10 ms in FILE, to be matched
// against a `perf record -k mono` profile of the run.
//
// Nothing outside the temporary folder is touched; it is removed at the end
// unless --keep is given.

#include "benchclock.h"
#include "../tests/support/states.h"
#include "app/ui/mainwindow.h"
#include "app/ui/settingscontroller.h"
#include "core/datafolder.h"
#include "core/shell.h"
#include "widgets/skin.h"
#include "widgets/wallview.h"
#include "browse/ui/coverpipeline.h"
#include "browse/ui/coverwall.h"
#include "widgets/popupmenu.h"
#include "browse/viewquery.h"
#include "library/picturedirectories.h"
#include "scan/titlereader.h"
#include "storage/catalogueschema.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QThread>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace vesk;
using namespace vesk::ui;

namespace
{

// Title and popup calls are dropped, so the walls can report status during the timings without a
// window title changing or a dialog opening.
struct QuietShell : Shell {
    void setTitle(const std::string &) override {}
    void popup(const std::string &, const std::string &) override {}
};

// Reads this process's resident memory from /proc/self/status, where the VmRSS line gives
// kilobytes. For example, "VmRSS:   204800 kB" gives 204800 / 1024 = 200.0 MB. It returns 0 when
// the file or the line is missing.
double rssMb()
{
    // atof below skips the spaces after the label and stops at " kB", so only the number is read.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

// The first field of /proc/loadavg (the one-minute average) is printed beside the scroll results.
// Since frame times depend on other load on the machine, this shows whether a run was disturbed.
// It returns an empty string if the file cannot be read.
std::string loadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string first;
    in >> first;
    return first;
}

// Elapsed time in milliseconds with the fraction kept, taken from the nanosecond count. A 16.7 ms
// frame therefore does not round to 16 or 17.
double ms(const QElapsedTimer &t)
{
    return t.nsecsElapsed() / 1e6;
}

// makeLibrary draws from these pools by index with rng.bounded(8), rng.bounded(9) and i % 5. Their
// lengths (8, 9 and 5) must stay in step with those bounds, or an index will run past the end.
const char *kGenres[] = {"剧情", "爱情", "喜剧", "动作", "悬疑", "惊悚", "犯罪", "科幻"};
const char *kActors[] = {"张伟", "王芳", "李娜", "刘洋", "陈静", "杨磊", "Anna", "Beth", "Carl"};
const char *kStudios[] = {"东方影业", "Northlight", "Blue Harbor", "星河传媒", "Redwood"};

// Builds the title code from eight prefixes in turn and a five-digit number. For example, i = 13
// gives prefixes[13 % 8 = 5], so "QRS-00013". The same function names the cover files in the
// scroll step and makeShots, so a code here must match the file name there.
std::string code(int i)
{
    static const char *prefixes[] = {"ABC", "KTV", "MDX", "SNR", "PLT", "QRS", "WXY", "HJK"};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s-%05d", prefixes[i % 8], i);
    return buf;
}

// A library table filled the way a refresh leaves it: every column a real
// library fills, plots included, so rows are as wide as real ones.
void makeLibrary(CatalogueDb &db, const std::string &name, int titles)
{
    // Each library gets one folder root. The table name for the insert comes from libraryTable, so
    // it follows whatever name is passed in.
    LibraryCatalogue(db).createLibrary({name, {"/media/films"}, 0, 0, 0});
    // A fixed seed makes every run build the same rows. Timings from different runs and machines
    // then compare like for like.
    QRandomGenerator rng(42);
    db.execute("begin");
    // There are 21 columns and 21 placeholders. The values vector below must keep exactly this
    // order and count.
    Statement st = db.prepare(
        "insert into " + libraryTable(name) +
        " (only_code, movie_片名, movie_编码, movie_日期, movie_时长, movie_导演, movie_发行, "
        "movie_制作, movie_系列, movie_类别, movie_演员, movie_评分, movie_源简, state_更新, "
        "state_创建, state_收藏, state_已看, state_高清, state_字幕, file_路径, file_目录) "
        "values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    std::string plot;
    for (int k = 0; k < 12; ++k)
        plot += "一段关于这部影片的剧情简介,写得和刮削器抓来的一样长。";
    // Titles are grouped 400 to a folder under one of five studios. This keeps folder counts and
    // path lengths close to a real layout.
    for (int i = 0; i < titles; ++i) {
        const std::string c = code(i);
        const std::string studio = kStudios[i % 5];
        // For example, i = 13 gives studio kStudios[3] and folder 0, so the key is
        // "/media/films/星河传媒/0/QRS-00013 影片标题 13/". The key ends with a slash, and the file path
        // below is built on it.
        const std::string key = "/media/films/" + studio + "/" + std::to_string(i / 400) + "/" + c +
                                " 影片标题 " + std::to_string(i) + "/";
        const int year = 2000 + static_cast<int>(rng.bounded(24));
        char date[16], created[32];
        // Days are capped at 28, so every year and month pair forms a valid date. Years run from
        // 2000 to 2023.
        std::snprintf(date, sizeof date, "%04d-%02d-%02d", year, 1 + rng.bounded(12),
                      1 + rng.bounded(28));
        std::snprintf(created, sizeof created, "%04d-%02d-%02d %02d:%02d:%02d",
                      2015 + rng.bounded(9), 1 + rng.bounded(12), 1 + rng.bounded(28),
                      rng.bounded(24), rng.bounded(60), rng.bounded(60));
        std::string actors, genres;
        for (int a = 0; a < 4; ++a)
            actors += std::string(kActors[rng.bounded(9)]) + "/";
        for (int g = 0; g < 3; ++g)
            genres += std::string(kGenres[rng.bounded(8)]) + "/";
        // The created stamp fills two state columns. Of the four flags, one is set for about 1 in
        // 10 titles, one for about 1 in 3, and the last two are always 假. Directors repeat every
        // 300 titles and series every 900, so grouping columns have many entries.
        const std::vector<std::string> values{
            key,
            "影片标题 " + std::to_string(i) + " 的名字",
            c,
            date,
            std::to_string(80 + rng.bounded(80)),
            "导演" + std::to_string(i % 300),
            studio,
            studio,
            "系列" + std::to_string(i % 900),
            genres,
            actors,
            std::to_string(rng.bounded(10)),
            plot,
            created,
            created,
            rng.bounded(10) == 0 ? "真" : "假",
            rng.bounded(3) == 0 ? "真" : "假",
            "假",
            "假",
            key + c + ".mp4",
            key,
        };
        st.bindAll(values);
        st.exec();
        st.reset();
    }
    // All inserts share one transaction. Without it, each row would commit on its own, and
    // building 100,000 rows would take far longer than the measurements.
    db.execute("commit");
}

// Pictures as the import writes them (posters 380 wide, fanarts 800 wide),
// photo-like enough that their decode cost is a real one.
std::vector<std::string> makePictures(const std::string &folder, int count, int width, int height)
{
    // Creates the folder first, since the paths below are written straight into it.
    std::filesystem::create_directories(folder);
    std::vector<std::string> paths;
    // Seed 7 is used for both the poster call and the fanart call. Each set is therefore the same
    // from run to run, and the two sets share colour sequences.
    QRandomGenerator rng(7);
    for (int i = 0; i < count; ++i) {
        QImage img(width, height, QImage::Format_RGB32);
        QPainter p(&img);
        QLinearGradient g(0, 0, width, height);
        g.setColorAt(0, QColor::fromHsv(rng.bounded(360), 120, 200));
        g.setColorAt(1, QColor::fromHsv(rng.bounded(360), 200, 60));
        p.fillRect(img.rect(), g);
        // Four hundred random lines of random colour break up the gradient. Without them the JPEG
        // would compress to almost nothing and decode far faster than a real cover.
        for (int k = 0; k < 400; ++k) {
            p.setPen(QColor::fromHsv(rng.bounded(360), rng.bounded(255), rng.bounded(255)));
            p.drawLine(rng.bounded(width), rng.bounded(height), rng.bounded(width),
                       rng.bounded(height));
        }
        p.end();
        QByteArray bytes;
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "JPEG", 75);
        const std::string path = folder + "/src" + std::to_string(i) + ".jpg";
        writeFileAtomic(path, bytes.toStdString());
        paths.push_back(path);
    }
    return paths;
}

struct Window {
    QWidget top;
    WallView *library;
    WallView *search;
    QLabel *count;
    QLineEdit *box;
    Window()
    {
        top.resize(1600, 1000);
        library = new WallView(&top, "图标列表框_媒体库");
        library->setGeometry(0, 56, 1600, 944);
        search = new WallView(&top, "图标列表框_搜索库");
        search->setGeometry(0, 56, 1600, 944);
        search->hide();
        count = new QLabel(&top);
        box = new QLineEdit(&top);
    }
};

// A poster or fanart that looks like one: a sky, a sun, hills and a title.
QImage artwork(int w, int h, int seed, const QString &title)
{
    // The seed comes from the caller, so each title gets its own picture and the same picture on
    // every run.
    QRandomGenerator rng(static_cast<quint32>(seed));
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const int hue = rng.bounded(360);
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor::fromHsv(hue, 150, 90));
    sky.setColorAt(0.6, QColor::fromHsv((hue + 30) % 360, 170, 230));
    sky.setColorAt(1, QColor::fromHsv((hue + 50) % 360, 120, 250));
    p.fillRect(img.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromHsv((hue + 180) % 360, 60, 255, 220));
    // The sun's centre falls between 30 % and 69 % of the width (bounded(40) gives 0 to 39), at 45
    // % of the height. Its radius is 16 % of the width.
    p.drawEllipse(QPointF(w * (0.3 + rng.bounded(40) / 100.0), h * 0.45), w * 0.16, w * 0.16);
    for (int layer = 0; layer < 3; ++layer) {
        QPainterPath hills;
        hills.moveTo(0, h);
        const double base = h * (0.62 + 0.1 * layer);
        // Three hill layers have bases at 62 %, 72 % and 82 % of the height. Each has nine points
        // raised by up to h/8 - 1 px. Each layer is darker than the last (value 70, 50, then 30),
        // so nearer hills read as closer.
        for (int k = 0; k <= 8; ++k)
            hills.lineTo(w * k / 8.0, base - rng.bounded(h / 8));
        hills.lineTo(w, h);
        hills.closeSubpath();
        p.setBrush(QColor::fromHsv(hue, 120, 70 - 20 * layer));
        p.drawPath(hills);
    }
    QFont f(QStringLiteral("Noto Sans CJK SC"));
    // Text size scales with the width but is never below 14 px. A 380 px poster gets 42 px text,
    // and an 800 px fanart gets 88 px.
    f.setPixelSize(std::max(14, w / 9));
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(255, 255, 255, 235));
    p.drawText(QRect(0, h * 8 / 100, w, h / 4), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
               title);
    return img;
}

// Pictures are stored as JPEG at quality 85, higher than the 75 makePictures uses.
void savePicture(const QImage &img, const std::string &path)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPEG", 85);
    // The bucket folder under the cache may not exist yet, so it is created before the write.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    writeFileAtomic(path, bytes.toStdString());
}

// Screenshots of the walls for a look by eye: both views, both skins, a
// hovered tile, the search wall and the sort menu.
int makeShots(const std::string &dir, CatalogueDb &db)
{
    // Forty titles are made, using the twenty names twice; the second round gets " II" appended.
    // Months are always one digit (1 + i % 9), so the fixed "-0" gives a valid two-digit month.
    // Days run from 10 to 29, so they need no padding.
    std::filesystem::create_directories(dir);
    LibraryCatalogue(db).createLibrary({"shots", {"/media/films"}, 0, 0, 0});
    const char *titles[] = {
        "雨夜列车", "Harbor Lights",   "夏天的远方", "Midnight Road", "旧城回声",
        "星空约定", "The Last Letter", "海边旧城",   "灯火阑珊",      "Echo",
        "归来",     "Silver Frame",    "午后微光",   "Summer Rain",   "秘密信",
        "重逢",     "Blue Harbor",     "钟声",       "远方来信",      "Northlight"};
    const char *actors[] = {"张伟/王芳/", "Anna/Beth/", "李娜/", "陈静/杨磊/", "Carl/Anna/"};
    const CacheFolders caches = cacheFolders();
    for (int i = 0; i < 40; ++i) {
        const std::string c = code(i);
        const std::string key = "/media/films/" + c + "/";
        const QString title = QString::fromUtf8(titles[i % 20]);
        db.run(
            "insert into local_shots (only_code, movie_片名, movie_编码, movie_日期, movie_演员, "
            "state_创建, state_收藏, state_已看) values (?,?,?,?,?,?,?,?)",
            {key, title.toStdString() + (i >= 20 ? " II" : ""), c,
             std::to_string(2005 + i % 18) + "-0" + std::to_string(1 + i % 9) + "-12",
             actors[i % 5], "2024-01-" + std::to_string(10 + i % 20) + " 10:00:00",
             i % 4 == 0 ? "真" : "假", i % 3 == 0 ? "真" : "假"});
        // Title 5 gets a database row but no poster or fanart, so the shots include a tile drawn
        // without a picture.
        if (i == 5)
            continue; // one title without pictures: the placeholder
        // Covers go where the wall looks them up: the cache folder, the bucket for the code, then
        // the code with .jpg.
        savePicture(artwork(380, 570, i, title), caches.poster + bucketFor(c) + "/" + c + ".jpg");
        savePicture(artwork(800, 450, i + 100, title),
                    caches.fanart + bucketFor(c) + "/" + c + ".jpg");
    }

    vesk::test::States state;
    state.browse.library = "shots";
    state.browse.coverRadius = 10;
    QuietShell shell;
    PictureDirectories pictures(caches);
    QWidget top;
    top.resize(1280, 820);
    auto *library = new WallView(&top, "图标列表框_媒体库");
    library->setGeometry(16, 64, 1248, 740);
    auto *search = new WallView(&top, "图标列表框_搜索库");
    search->setGeometry(16, 64, 1248, 740);
    search->hide();
    auto *count = new QLabel(&top);
    count->setGeometry(900, 16, 100, 32);
    auto *sort = new QToolButton(&top);
    sort->setGeometry(1010, 16, 32, 32);
    sort->setIconSize(QSize(20, 20));
    auto *box = new QLineEdit(&top);
    box->setGeometry(1060, 16, 200, 32);
    // Only the library wall, search wall, count label, sort button and search box are given to the
    // wall. The last three controls are left null.
    CoverWall wall({library, search, count, sort, box, nullptr, nullptr, nullptr}, state.browse, state.appearance, state.refresh, state.playback, db,
                   pictures, shell, {});
    top.show();

    // Pumps events for up to 3 s. It leaves early once the cover pipeline has nothing pending and
    // at least 300 ms have passed. The 300 ms floor stops it from leaving before the first covers
    // have even been queued.
    auto settle = [&] {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 3000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (wall.pipeline().pendingCount() == 0 && t.elapsed() > 300)
                break;
        }
        QCoreApplication::processEvents();
    };
    // Sends a synthetic mouse move to the viewport, a third of the way into the tile of the given
    // row. This makes the view draw its hover look without a real pointer.
    auto hover = [&](WallView *view, int row) {
        const QRect r = view->visualRect(view->model()->index(row, 0));
        const QPoint at = r.topLeft() + QPoint(r.width() / 3, r.height() / 3);
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(view->viewport()->mapToGlobal(at)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &move);
    };
    // Each skin gets its style sheet and its Window palette colour. autoFillBackground makes the
    // grab show the skin's base colour instead of an unfilled background.
    for (const Skin skin : {Skin::Dark, Skin::Light}) {
        const SkinColours colours = skinColours(skin);
        state.appearance.skin = skin;
        state.appearance.textColour = textArgb(skin);
        state.appearance.secondaryColour = secondaryArgb(skin);
        top.setStyleSheet(skinStyleSheet(skin));
        QPalette pal = top.palette();
        pal.setColor(QPalette::Window, colours.base);
        top.setPalette(pal);
        top.setAutoFillBackground(true);
        const char *skinName = skin == Skin::Dark ? "dark" : "light";
        for (const char *view : {"0", "1"}) {
            // Writes the view setting straight into data_list for the library. clearSearch,
            // showSortState and showLibrary then rebuild the wall so the new view is used.
            db.run("update data_list set movie_视图=? where only_code='shots'", {view});
            wall.clearSearch();
            wall.showSortState();
            wall.showLibrary();
            settle();
            hover(library, 1);
            settle();
            // For example, the dark skin in view "0" is saved as DIR/wall-dark-poster.png. Any
            // view other than "0" is labelled thumb.
            const std::string name =
                dir + "/wall-" + skinName + "-" + (view[0] == '0' ? "poster" : "thumb") + ".png";
            top.grab().save(QString::fromStdString(name));
            std::printf("  %s\n", name.c_str());
        }
        // The search shot hovers row 0 of the search wall after the search has settled.
        wall.runSearch("Harbor");
        settle();
        hover(search, 0);
        settle();
        top.grab().save(QString::fromStdString(dir + "/search-" + skinName + ".png"));
        wall.openSortMenu();
        QCoreApplication::processEvents();
        // The sort menu is grabbed only if opening it left a current menu. The menu is then closed
        // so the next skin starts without it.
        if (PopupMenu *menu = wall.menus().current())
            menu->grab().save(QString::fromStdString(dir + "/sortmenu-" + skinName + ".png"));
        wall.menus().close();
    }
    return 0;
}

// The tiles of a wall that intersect its viewport, as rows.
std::pair<int, int> visibleRows(WallView *view)
{
    // Returns the half-open range [first, last) of rows whose tiles meet the viewport. The
    // rectangles are in viewport coordinates, so tiles scrolled above have negative bottoms.
    QAbstractItemModel *model = view->model();
    const int n = model->rowCount();
    const int height = view->viewport()->height();
    // rows run top to bottom: the first whose bottom is on screen, by halving
    int lo = 0, hi = n;
    // Binary search finds the first row whose bottom is at or below the viewport top. This relies
    // on tile rectangles never moving upward as the row number grows; otherwise the result is
    // wrong.
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (view->visualRect(model->index(mid, 0)).bottom() < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    int last = lo;
    // From there, rows are walked one by one until a tile starts below the viewport's height. The
    // cost is one visualRect call per visible tile.
    while (last < n && view->visualRect(model->index(last, 0)).top() < height)
        ++last;
    return {lo, last};
}

// Results of one scrolling run. frames, paints and cpu hold one entry per scrolled frame, in the
// same order. All times are in ms.
struct ScrollRun {
    double build = 0;      // LoadView + BuildWall + layout
    double firstPaint = 0; // the first paint of the new wall
    double firstPaintCpu = 0;
    std::vector<double> frames, paints, cpu; // cpu: this thread's CPU time per frame
    long tileFrames = 0, placeholderTiles = 0; // tiles on screen, and of them still waiting
};

// VESK_BENCH_SPIKES=FILE: frames over 10 ms are listed there (start on
// CLOCK_MONOTONIC, frame, event-loop part and CPU in ms), to be matched
// against a profile.
std::FILE *spikeLog = nullptr;

// One run: a fresh wall with nothing cached, its first paint, then a brisk
// scroll down at 60 frames a second.
ScrollRun scrollOnce(CoverWall &wall, WallView *view, int maxFrames)
{
    // Each run starts from an empty cover pipeline, so the first paint and every scrolled frame
    // show uncached cost. Events left by the clear are processed before the timer starts, so they
    // are not counted in the build time.
    ScrollRun run;
    wall.pipeline().clear();
    QCoreApplication::processEvents();
    QElapsedTimer t;
    t.start();
    wall.showLibrary();
    // The layout is forced here so the build time includes it, and so the repaint below does not
    // also pay for laying out.
    view->doItemsLayout();
    run.build = ms(t);
    t.start();
    const double c0 = bench::threadCpuMs();
    timespec paintStart{};
    clock_gettime(CLOCK_MONOTONIC, &paintStart);
    // repaint paints at once, unlike update. This lets the timer measure the paint itself.
    view->viewport()->repaint();
    run.firstPaint = ms(t);
    run.firstPaintCpu = bench::threadCpuMs() - c0;
    // The first paint's log line has 0 in the event-loop column and is marked "first".
    if (spikeLog)
        std::fprintf(spikeLog, "%ld.%09ld %.2f 0 %.2f first\n", static_cast<long>(paintStart.tv_sec),
                     paintStart.tv_nsec, run.firstPaint, run.firstPaintCpu);

    QScrollBar *bar = view->verticalScrollBar();
    // 48 px per frame at 60 frames a second is 48 × 60 = 2880 px a second.
    const int step = 48; // a brisk wheel scroll: about 2900 px a second
    QElapsedTimer clock;
    // The loop stops at the bottom of the wall or after maxFrames frames, whichever comes first.
    // The default of 600 frames is about 10 s at 60 frames a second.
    while (bar->value() < bar->maximum() && static_cast<int>(run.frames.size()) < maxFrames) {
        // the event loop between two frames, as a real screen leaves it
        const double rest = 16.7 - (run.frames.empty() ? 0 : ms(clock));
        if (rest > 0)
            QThread::usleep(static_cast<unsigned long>(rest * 1000));
        clock.start();
        const double c0 = bench::threadCpuMs();
        timespec start{};
        clock_gettime(CLOCK_MONOTONIC, &start);
        // Covers finished by the pipeline are delivered here, as the event loop would deliver them
        // between two screen frames. This part is timed on its own as events.
        QCoreApplication::processEvents();
        const double events = ms(clock);
        bar->setValue(bar->value() + step);
        view->viewport()->repaint();
        run.frames.push_back(ms(clock));
        // The paint time is the frame minus its event-loop part: the scroll-bar move and the
        // synchronous repaint.
        run.paints.push_back(run.frames.back() - events);
        run.cpu.push_back(bench::threadCpuMs() - c0);
        if (spikeLog && run.frames.back() > 10.0) {
            // where a slow frame fell, on the clock `perf record -k mono` uses
            std::fprintf(spikeLog, "%ld.%09ld %.2f %.2f %.2f\n", static_cast<long>(start.tv_sec),
                         start.tv_nsec, run.frames.back(), events, run.cpu.back());
            std::fflush(spikeLog);
        }
        // After each frame, every tile on screen is counted, along with those whose cover is still
        // pending. These two counts give the placeholder share that reportScroll prints.
        const auto [first, last] = visibleRows(view);
        for (int row = first; row < last; ++row) {
            ++run.tileFrames;
            if (view->model()->index(row, 0).data(CoverModel::CoverStateRole).toInt() ==
                static_cast<int>(CoverState::Pending))
                ++run.placeholderTiles;
        }
    }
    return run;
}

// Pools the frames of all runs into single lists, so medians and percentiles cover every frame and
// not a mean of per-run figures. First paints and builds are kept one per run.
void reportScroll(const char *label, const std::vector<ScrollRun> &runs)
{
    std::vector<double> frames, paints, cpu, firsts, firstsCpu, builds;
    long tiles = 0, waiting = 0;
    for (const ScrollRun &r : runs) {
        frames.insert(frames.end(), r.frames.begin(), r.frames.end());
        cpu.insert(cpu.end(), r.cpu.begin(), r.cpu.end());
        firstsCpu.push_back(r.firstPaintCpu);
        paints.insert(paints.end(), r.paints.begin(), r.paints.end());
        firsts.push_back(r.firstPaint);
        builds.push_back(r.build);
        tiles += r.tileFrames;
        waiting += r.placeholderTiles;
    }
    if (frames.empty())
        return;
    // Frames over 16 ms are counted as missed against a 60 Hz screen.
    const auto over = std::count_if(frames.begin(), frames.end(), [](double f) { return f > 16.0; });
    std::printf("  %s\n", label);
    std::printf("    first paint: median %.2f ms, worst %.2f ms (goal < 33 ms), CPU median %.2f ms, "
                "worst %.2f ms; build + layout before it %.2f ms\n",
                bench::median(firsts), *std::max_element(firsts.begin(), firsts.end()),
                bench::median(firstsCpu), *std::max_element(firstsCpu.begin(), firstsCpu.end()),
                bench::median(builds));
    std::printf("    %zu frames after it: median %.2f ms, 99%% %.2f ms, worst %.2f ms, "
                "%ld over 16 ms (goal: none)\n",
                frames.size(), bench::median(frames), bench::percentile(frames, 0.99),
                *std::max_element(frames.begin(), frames.end()), static_cast<long>(over));
    std::printf("    painting the scrolled wall alone: median %.2f ms, 99%% %.2f ms, worst %.2f ms\n",
                bench::median(paints), bench::percentile(paints, 0.99),
                *std::max_element(paints.begin(), paints.end()));
    std::printf("    UI thread CPU per frame: median %.2f ms, 99%% %.2f ms, worst %.2f ms\n",
                bench::median(cpu), bench::percentile(cpu, 0.99), *std::max_element(cpu.begin(), cpu.end()));
    // For example, 30 pending tiles out of 600 tile-frames prints 5.0 %. With no tiles counted it
    // prints 0 instead of dividing by zero.
    std::printf("    tiles on screen still showing the placeholder: %.1f %% of %ld\n",
                tiles ? 100.0 * waiting / tiles : 0.0, tiles);
}

// Splits a comma list into numbers. "0,1" gives {0, 1}, "25,,50" gives {25, 50} because empty
// pieces are skipped, and "" gives an empty list. A non-number piece becomes 0 through atoi. An
// empty list makes the scroll section loop over nothing.
std::vector<int> numberList(const std::string &text)
{
    std::vector<int> out;
    std::size_t at = 0;
    // The <= lets a string ending in a comma, or an empty string, be handled by the same npos path
    // that ends the loop.
    while (at <= text.size()) {
        const std::size_t comma = text.find(',', at);
        const std::string piece = text.substr(at, comma == std::string::npos ? std::string::npos
                                                                            : comma - at);
        if (!piece.empty())
            out.push_back(std::atoi(piece.c_str()));
        if (comma == std::string::npos)
            break;
        at = comma + 1;
    }
    return out;
}
} // namespace

// The shots mode returns before any timing. Otherwise section 1 (load and build) and section 2
// (search) run unless --scroll-only is given, and section 3 (scrolling) runs with --scroll or
// --scroll-only.
int main(int argc, char **argv)
{
    int titles = 100000;
    bool scroll = false, scrollOnly = false, keep = false, bare = false;
    std::vector<int> views{0, 1}, scales{25, 50};
    int maxFrames = 600, runs = 3;
    std::string shotsDir;
    // Spike logging is on only while spikeLog is non-null, and only when the variable is set and
    // the file opens.
    if (const char *spikes = std::getenv("VESK_BENCH_SPIKES"))
        spikeLog = std::fopen(spikes, "w");
    // Options that take a value check i + 1 < argc. If an option is given last without its value,
    // it falls through to the usage message.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--titles" && i + 1 < argc)
            titles = std::max(1, std::atoi(argv[++i]));
        else if (a == "--bare")
            bare = true;
        else if (a == "--scroll")
            scroll = true;
        else if (a == "--scroll-only")
            scroll = scrollOnly = true;
        else if (a == "--views" && i + 1 < argc)
            views = numberList(argv[++i]);
        else if (a == "--scales" && i + 1 < argc)
            scales = numberList(argv[++i]);
        else if (a == "--frames" && i + 1 < argc)
            maxFrames = std::max(1, std::atoi(argv[++i]));
        else if (a == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--keep")
            keep = true;
        else if (a == "--shots" && i + 1 < argc)
            shotsDir = argv[++i];
        else {
            // Any unknown option prints the usage and exits with 2, before any temporary folder is
            // made.
            std::fprintf(stderr,
                         "usage: bench_wall [--titles N] [--scroll | --scroll-only] [--views 0,1]"
                         " [--scales 25,50] [--frames N] [--runs N] [--bare] [--keep] [--shots DIR]\n");
            return 2;
        }
    }
    // The offscreen platform is used only when there is no X display. The 0 overwrite flag keeps
    // any QT_QPA_PLATFORM already set. This must happen before QApplication is constructed,
    // because the platform is chosen there.
    if (!std::getenv("DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // mkdtemp replaces the XXXXXX in the string in place, so home holds the real folder name from
    // here on.
    std::string home = (std::filesystem::temp_directory_path() / "vesk-wall-bench-XXXXXX").string();
    if (!mkdtemp(home.data()))
        return 1;
    setenv("VESK_HOME", home.c_str(), 1);

    // VESK_HOME is set before QApplication, prepareDataFolder and cataloguePath, so the calls that
    // follow work under the temporary folder.
    QApplication app(argc, argv);
    prepareDataFolder();
    CatalogueDb db;
    if (!db.open(cataloguePath(), true))
        return 1;
    LibraryCatalogue(db).ensureDataList();
    // With --shots, only the screenshots are made. The catalogue is closed before the folder is
    // removed.
    if (!shotsDir.empty()) {
        const int rc = makeShots(shotsDir, db);
        db.close();
        if (!keep)
            std::filesystem::remove_all(home);
        return rc;
    }

    QElapsedTimer t;
    t.start();
    // With --scroll-only, the large library is never built and titles becomes 0. The 10,000-title
    // library is always made, because the scroll section runs on it.
    if (scrollOnly)
        titles = 0;
    else
        makeLibrary(db, "big", titles);
    makeLibrary(db, "mid", 10000);
    std::printf("catalogue: %d + 10000 titles made in %.1f s (%s)\n", titles, ms(t) / 1000,
                home.c_str());

    vesk::test::States state;
    state.browse.library = "big";
    QuietShell shell;
    PictureDirectories pictures(cacheFolders());
    // the program's look, as the window has it: the skin's style sheet
    // decides how the scroll bar and the view paint
    app.setStyleSheet(skinStyleSheet(Skin::Dark));
    // The appearance state is given the dark skin's colours to match the style sheet set above, so
    // the wall draws texts as the program would.
    state.appearance.skin = Skin::Dark;
    state.appearance.textColour = textArgb(Skin::Dark);
    state.appearance.secondaryColour = secondaryArgb(Skin::Dark);
    Window w;
    // This wall drives the bench window. Its sort button and the last three controls are null.
    CoverWall wall({w.library, w.search, w.count, nullptr, w.box, nullptr, nullptr, nullptr}, state.browse, state.appearance, state.refresh, state.playback,
                   db, pictures, shell, {});
    w.top.show();
    QCoreApplication::processEvents();

    // 1. LoadView + BuildWall, with the layout the wall needs before it can paint
    std::printf("\nLoadView + BuildWall, %d titles (goal < 150 ms, wall < 200 MB)\n", titles);
    // The resident memory before the first load is the baseline. The wall's memory is the growth
    // from it after the first load and build.
    const double rssBefore = rssMb();
    double wallMb = 0;
    // Five runs, each reporting the median. The total is timed apart from its two parts, so the
    // best total is a real run and not a sum of two bests. Only the first call records wallMb,
    // since it stays nonzero afterwards.
    auto measureLoad = [&](const char *label) {
        std::vector<double> loads, builds, totals, cpu;
        for (int run = 0; run < 5; ++run) {
            QElapsedTimer total;
            total.start();
            const double c0 = bench::threadCpuMs();
            t.start();
            wall.loadView();
            loads.push_back(ms(t));
            t.start();
            wall.buildWall();
            w.library->doItemsLayout();
            builds.push_back(ms(t));
            totals.push_back(ms(total));
            cpu.push_back(bench::threadCpuMs() - c0);
            if (wallMb == 0)
                wallMb = rssMb() - rssBefore;
        }
        std::printf("  %s: LoadView %.1f ms, BuildWall+layout %.1f ms, total %.1f ms "
                    "(best %.1f ms; CPU %.1f ms)\n",
                    label, bench::median(loads), bench::median(builds), bench::median(totals),
                    *std::min_element(totals.begin(), totals.end()), bench::median(cpu));
    };
    // 2. search as you type: RunSearch as the key handler calls it, the
    // query with the search wall built and laid out
    auto measureSearch = [&] {
        // The 10,000-title library is searched first, then the 100,000-title one. clearSearch and
        // showLibrary load each library first, so n is that library's size.
        for (const std::string library : {"mid", "big"}) {
            state.browse.library = library;
            wall.clearSearch();
            wall.showLibrary();
            const std::size_t n = state.browse.viewList.size();
            // "A", "AB" and "ABC" follow the keys of one typed word. The other two texts search
            // actor names and titles.
            for (const char *text : {"A", "AB", "ABC", "张伟", "影片标题 77"}) {
                std::vector<double> full, cpu;
                for (int run = 0; run < 5; ++run) {
                    const double c0 = bench::threadCpuMs();
                    t.start();
                    wall.runSearch(text);
                    // The search wall is laid out only when the search left the wall in search
                    // mode, so the time covers what would be shown.
                    if (state.browse.searchMode)
                        w.search->doItemsLayout();
                    full.push_back(ms(t));
                    cpu.push_back(bench::threadCpuMs() - c0);
                }
                std::printf(
                    "    %6zu titles, \"%s\": %zu found, %.1f ms (best %.1f ms; CPU %.1f ms)\n", n,
                    text, state.browse.searchList.size(), bench::median(full),
                    *std::min_element(full.begin(), full.end()), bench::median(cpu));
            }
        }
        // The library is set back to the large one with no search, so the timings that follow
        // start from the same state.
        state.browse.library = "big";
        wall.clearSearch();
    };

    if (!scrollOnly) {
    measureLoad("plain connection     ");
    std::printf("  memory for the wall %.1f MB; tiles filled %d\n", wallMb,
                wall.libraryModel().filledRowCount());
    t.start();
    // This first paint comes after all load runs. The fill counts before and after it show how
    // many tiles the paint itself read.
    w.library->viewport()->repaint();
    std::printf("  first screen painted (texts read, covers queued) in %.1f ms, %d tiles filled\n",
                ms(t), wall.libraryModel().filledRowCount());
    std::printf(
        "\nsearch as you type (goals 10000: < 30 ms, 100000: < 300 ms)\n  plain connection:\n");
    measureSearch();

    // The catalogue's pages read through a memory map instead of read():
    // a setting of the connection, shown here for comparison.
    db.execute("pragma mmap_size=1073741824");
    // 1073741824 is 2^30 bytes. The setting stays on the connection for every later step, the
    // scrolling included.
    std::printf("\nwith pragma mmap_size=1 GiB on the connection\n");
    measureLoad("LoadView + BuildWall ");
    std::printf("  search as you type:\n");
    measureSearch();
    }

    if (scroll) {
        // 3. the first paint and the frames while scrolling 10,000 titles with real covers
        // The program's window: its picture, veil and walls, laid out as at start.
        std::unique_ptr<MainWindow> window;
        std::unique_ptr<CoverWall> windowWall;
        CoverWall *scrolled = &wall;
        WallView *scrolledView = w.library;
        // Unless --bare is given, the scroll runs inside the program's main window, on its own
        // library wall and a second CoverWall. The bench window is hidden so only one window
        // paints.
        if (!bare) {
            w.top.hide();
            window = std::make_unique<MainWindow>(state.window, state.appearance, state.refresh,
                                                  state.playback);
            window->resize(1920, 1080);
            CoverWallControls controls;
            controls.libraryWall = window->libraryWall();
            controls.searchWall = window->searchWall();
            controls.countLabel = window->control<QLabel>("标签_项目数量");
            windowWall = std::make_unique<CoverWall>(controls, state.browse, state.appearance,
                                                     state.refresh, state.playback, db, pictures,
                                                     shell, CoverWallHooks{});
            applySkin(*window, Skin::Dark);
            window->show();
            window->layoutWindow();
            // Ten rounds of events let the window's show and layout work arrive before anything is
            // timed.
            for (int i = 0; i < 10; ++i)
                QCoreApplication::processEvents();
            scrolled = windowWall.get();
            scrolledView = window->libraryWall();
        }
        std::printf("\nscrolling 10000 titles with real covers (%s, %s, wall %dx%d, load average %s)\n",
                    std::getenv("DISPLAY") ? "X display" : "offscreen",
                    bare ? "a wall alone" : "in the main window", scrolledView->width(),
                    scrolledView->height(), loadAverage().c_str());
        // Only 48 posters and 48 fanarts are drawn. Every title links to one of them, so making
        // the pictures stays quick while each title still has its own file.
        const std::vector<std::string> posters = makePictures(home + "/posters", 48, 380, 570);
        const std::vector<std::string> fanarts = makePictures(home + "/fanarts", 48, 800, 450);
        state.browse.library = "mid";
        scrolled->clearSearch();
        scrolled->showLibrary();
        const CacheFolders caches = cacheFolders();
        // Title i gets the links for code(i), and sources are reused every 48 titles. This depends
        // on the "mid" library's rows having been made with code(0) up to code(size - 1).
        for (std::size_t i = 0; i < state.browse.viewList.size(); ++i) {
            const std::string c = code(static_cast<int>(i));
            // links: each title has its own file name, the bytes come from a few sources
            std::filesystem::create_hard_link(posters[i % posters.size()],
                                              caches.poster + bucketFor(c) + "/" + c + ".jpg");
            std::filesystem::create_hard_link(fanarts[i % fanarts.size()],
                                              caches.fanart + bucketFor(c) + "/" + c + ".jpg");
        }
        // The view is written to data_list. It takes effect at the showLibrary inside each
        // scrollOnce, which also picks up the scale set below.
        for (const int view : views) {
            db.run("update data_list set movie_视图=? where only_code='mid'",
                   {std::to_string(view)});
            for (const int scale : scales) {
                state.browse.coverScale = scale;
                std::vector<ScrollRun> all;
                // Every run starts from an empty pipeline, so the runs are repeats of the same
                // cold scroll.
                for (int run = 0; run < runs; ++run)
                    all.push_back(scrollOnce(*scrolled, scrolledView, maxFrames));
                char label[128];
                std::snprintf(label, sizeof label, "%s view, scale %d, %d runs:",
                              view == 1 ? "thumbnail" : "poster", scale, runs);
                reportScroll(label, all);
            }
        }
        std::printf("  load average afterwards %s\n", loadAverage().c_str());
    }

    // The catalogue is closed before the temporary folder is removed.
    db.close();
    if (!keep)
        std::filesystem::remove_all(home);
    return 0;
}
