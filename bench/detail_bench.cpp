// The detail page's speed, in-process, on the real main window in a
// temporary VESK_HOME, over a title with 40 preview pictures of 1920 x 1080,
// a poster, a fanart, two parts and many tags:
//   1. OpenDetail until the page is shown (step 11), median and worst of
//      --rounds openings (the strip fills afterwards, off the UI thread);
//   2. while the strip fills: the longest stretch the UI thread was busy
//      (gaps between the ticks of a 1 ms timer, paints included).
//   3. with --shots DIR: the page in both skins, the viewer and the editor
//      panel, as PNG files, to judge the look (nothing timed). Run it under
//      Xvfb for real rendering.
//
//   bench_detail [--rounds N] [--shots DIR]

#include "benchclock.h"
#include "app/ui/mainwindow.h"
#include "app/ui/settingscontroller.h"
#include "browse/ui/coverwall.h"
#include "core/datafolder.h"
#include "core/shell.h"
#include "detail/ui/detailcontroller.h"
#include "detail/ui/nfoeditorpanel.h"
#include "library/picturedirectories.h"
#include "scan/refreshengine.h"
#include "scan/titlereader.h"
#include "storage/catalogueschema.h"
#include "widgets/backdrop.h"
#include "widgets/popupmenu.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QRandomGenerator>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

using namespace vesk;
using namespace vesk::ui;
namespace fs = std::filesystem;

namespace
{

// Both overrides do nothing, so the wall and the detail page can set titles and raise popups
// during the run without anything appearing.
struct QuietShell : Shell {
    void setTitle(const std::string &) override {}
    void popup(const std::string &, const std::string &) override {}
};

// A photo-like JPEG: soft colour fields and grain, so it decodes like one.
std::string photo(int w, int h, int seed)
{
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    // The three stops take their hues from the seed, each modulo 360; seed 5 gives 185, 245 and
    // 325.
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, QColor::fromHsv((seed * 37) % 360, 120, 90));
    g.setColorAt(0.6, QColor::fromHsv((seed * 37 + 60) % 360, 160, 200));
    g.setColorAt(1, QColor::fromHsv((seed * 37 + 140) % 360, 90, 60));
    p.fillRect(img.rect(), g);
    QRandomGenerator rng(static_cast<quint32>(seed));
    // Eighteen translucent circles (alpha 70) over the gradient. At w = 1920 the radius is
    // bounded(480) + 96, so 96 to 575 pixels.
    for (int i = 0; i < 18; ++i) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromHsv(static_cast<int>(rng.bounded(360)), 140, 230, 70));
        const int r = static_cast<int>(rng.bounded(w / 4)) + w / 20;
        p.drawEllipse(QPoint(static_cast<int>(rng.bounded(w)), static_cast<int>(rng.bounded(h))), r, r);
    }
    // The painter is ended first, so its drawing is complete before the pixels are changed through
    // scanLine.
    p.end();
    // Grain touches every second row and every third column. Each touched pixel is shifted by
    // bounded(24) − 12, that is −12 to 11, and clamped to 0..255. The generator carries on from
    // the circles, so the grain also depends on the seed.
    for (int y = 0; y < h; y += 2) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < w; x += 3) {
            const int n = static_cast<int>(rng.bounded(24)) - 12;
            const QRgb c = line[x];
            line[x] = qRgb(std::clamp(qRed(c) + n, 0, 255), std::clamp(qGreen(c) + n, 0, 255),
                           std::clamp(qBlue(c) + n, 0, 255));
        }
    }
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    // Saved as JPEG at quality 88 into memory; the bytes are returned as a std::string for
    // writeFileAtomic.
    img.save(&buf, "JPG", 88);
    return bytes.toStdString();
}

// Twelve genres and fourteen actors in mixed scripts, plus a long bilingual plot, give the page
// many tags to lay out.
std::string nfo()
{
    std::string t = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n<movie>\n";
    t += "  <title>夜行列车 The Night Train</title>\n  <id>ABC-00123</id>\n";
    t += "  <premiered>2021-03-04</premiered>\n  <runtime>118</runtime>\n";
    t += "  <set>城市三部曲</set>\n  <studio>东方影业</studio>\n  <Publisher>Northlight</Publisher>\n";
    t += "  <director>陈静</director>\n  <rating>7.8</rating>\n  <plot>";
    t += "一列夜行列车穿过沉睡的城市,车上的七位陌生人各自带着秘密。当列车在无名小站意外停下,"
         "他们不得不在天亮之前找出彼此之间隐藏的联系。A night train crosses the sleeping city; "
         "seven strangers on board each carry a secret, and when the train stops at a nameless "
         "station they have until dawn to find what binds them together.";
    t += "</plot>\n";
    for (const char *g : {"剧情", "悬疑", "犯罪", "惊悚", "爱情", "都市", "Drama", "Mystery",
                          "Thriller", "Noir", "夜景", "群像"})
        t += std::string("  <genre>") + g + "</genre>\n";
    for (const char *a : {"张伟", "王芳", "李娜", "刘洋", "陈静", "杨磊", "Anna Berg",
                          "Beth Carver", "Carl Dune", "赵敏", "周杰", "吴昊", "孙丽", "Erik Moss"})
        t += std::string("  <actor>\n    <name>") + a + "</name>\n  </actor>\n";
    return t + "</movie>\n";
}

} // namespace

// The setup, the timed rounds and the shots all run on one window, one catalogue and one title.
// Every round opens the same title.
int main(int argc, char **argv)
{
    int rounds = 9;
    std::string shots;
    // Unknown arguments are ignored. --rounds is raised to at least 1, so the medians and back()
    // always have a value.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (a == "--shots" && i + 1 < argc)
            shots = argv[++i];
    }
    // mkdtemp fills the XXXXXX of this writable array in place; if it fails, the bench stops with
    // 1.
    char tmpl[] = "/tmp/vesk-bench-detail-XXXXXX";
    if (!mkdtemp(tmpl))
        return 1;
    const fs::path root = tmpl;
    // VESK_HOME is set before prepareDataFolder and cataloguePath run, so the data folder and the
    // catalogue are made inside the temporary folder.
    setenv("VESK_HOME", root.c_str(), 1);
    QApplication app(argc, argv);

    prepareDataFolder();
    CatalogueDb db;
    db.open(cataloguePath(), true);
    LibraryCatalogue libraries(db);
    libraries.ensureDataList();
    const fs::path media = root / "media";
    const fs::path title = media / "ABC-00123 夜行列车";
    // One title folder with an extrafanart subfolder. The two empty CD1 and CD2 videos make a
    // title with two parts.
    fs::create_directories(title / "extrafanart");
    writeFileAtomic((title / "ABC-00123-CD1.mp4").string(), "");
    writeFileAtomic((title / "ABC-00123-CD2.mp4").string(), "");
    writeFileAtomic((title / "movie.nfo").string(), nfo());
    writeFileAtomic((title / "ABC-00123-poster.jpg").string(), photo(800, 1200, 3));
    writeFileAtomic((title / "ABC-00123-fanart.jpg").string(), photo(1920, 1080, 5));
    // Seeds 11 to 50 make each of the 40 preview pictures different.
    for (int i = 1; i <= 40; ++i)
        writeFileAtomic((title / "extrafanart" / ("fanart" + std::to_string(i) + ".jpg")).string(),
                        photo(1920, 1080, 10 + i));
    libraries.createLibrary({"bench", {media.string()}, 0, 0, 0});
    SilentRefreshHost quiet;
    RefreshOptions options;
    options.library = "bench";
    // An AddNew refresh imports the title before the window exists, so the wall has a row to show.
    RefreshEngine(db, cacheFolders()).run(RefreshMode::AddNew, options, quiet);

    BrowseState browse;
    AppearanceState appearance;
    RefreshState refresh;
    DetailState detail;
    PlaybackState playback;
    WindowState windowState;
    QuietShell shell;
    PictureDirectories pictures(cacheFolders());
    // A fixed size of 1366 x 800 keeps the layout, and so the timing and the shots, the same
    // between runs.
    MainWindow window(windowState, appearance, refresh, playback);
    window.resize(1366, 800);
    PopupMenuHost menus;
    CoverWallControls controls;
    controls.libraryWall = window.libraryWall();
    controls.searchWall = window.searchWall();
    controls.countLabel = window.control<QLabel>("标签_项目数量");
    CoverWall wall(controls, browse, appearance, refresh, playback, db, pictures, shell,
                   CoverWallHooks{}, &menus);
    DetailHooks hooks;
    // These hooks let the detail controller switch the window between the detail and cover pages.
    hooks.showDetailPage = [&] { window.showPage(MainPage::Detail); };
    hooks.showWall = [&] { window.showPage(MainPage::Covers); };
    DetailController page(*window.page(MainPage::Detail), window.backdrop(), browse, detail,
                          appearance, refresh, db, pictures, shell, window.hints(), menus, hooks);
    // The window calls back into the page whenever it lays the detail page out.
    window.hooks().detailLayout = [&] { page.layoutPage(); };
    applySkin(window, Skin::Dark);
    window.backdrop()->setBlur(30);
    browse.library = "bench";
    browse.coverRadius = 10;
    wall.showLibrary();
    window.show();
    window.layoutWindow();
    // Ten passes of the event loop let the wall and the layout settle before anything is timed.
    for (int i = 0; i < 10; ++i)
        app.processEvents();

    std::vector<double> openMs, openCpuMs, worstGapMs, worstCpuGapMs, fillMs;
    for (int r = 0; r < rounds; ++r) {
        // Each round starts from the cover page, so every opening does the full page switch.
        window.showPage(MainPage::Covers);
        app.processEvents();
        QElapsedTimer t;
        t.start();
        const double cpu0 = bench::threadCpuMs();
        // Index 0 is the only title. The clock measures only the synchronous part of the opening;
        // the strip fills later.
        page.openDetail(0);
        openMs.push_back(t.nsecsElapsed() / 1e6);
        openCpuMs.push_back(bench::threadCpuMs() - cpu0);

        // The UI thread's longest busy stretch while the strip fills.
        QElapsedTimer gap;
        gap.start();
        // lastCpu is the baseline for the first tick's CPU stretch.
        double worst = 0, worstCpu = 0, lastCpu = bench::threadCpuMs();
        int ticks = 0, worstAt = 0;
        QTimer tick;
        // Each timeout records the wall time since the previous one and then restarts the clock.
        // If the UI thread is busy for 20 ms, the next tick records about 20. worstCpu keeps the
        // largest CPU-time step between ticks in the same way.
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const double g = gap.nsecsElapsed() / 1e6;
            if (g > worst) {
                worst = g;
                worstAt = ticks;
            }
            ++ticks;
            gap.restart();
            const double now = bench::threadCpuMs();
            worstCpu = std::max(worstCpu, now - lastCpu);
            lastCpu = now;
        });
        tick.start();
        // Waits up to 5 ms for events per pass until the loader flag clears. The extra pass
        // afterwards delivers anything the loader posted before it stopped.
        while (detail.previewLoaderRunning.load())
            app.processEvents(QEventLoop::WaitForMoreEvents, 5);
        app.processEvents();
        tick.stop();
        // t was started before openDetail, so the fill time includes the opening itself.
        fillMs.push_back(t.nsecsElapsed() / 1e6);
        // Any value of VESK_BENCH_VERBOSE prints where in the round the longest stretch fell.
        if (std::getenv("VESK_BENCH_VERBOSE"))
            std::printf("  round %d: longest stretch %.1f ms at tick %d of %d\n", r, worst, worstAt,
                        ticks);
        worstGapMs.push_back(worst);
        worstCpuGapMs.push_back(worstCpu);
        auto *strip = window.control<QListWidget>("超级列表框EX_预览");
        // A round counts only if all 40 previews reached the strip; otherwise the bench stops with
        // 1.
        if (strip->count() != 40) {
            std::fprintf(stderr, "strip holds %d pictures, not 40\n", strip->count());
            return 1;
        }
    }
    // Sorting puts the worst value at back(). median sorts its own copy, so the unsorted openCpuMs
    // and fillMs still give correct medians.
    std::sort(openMs.begin(), openMs.end());
    std::sort(worstGapMs.begin(), worstGapMs.end());
    std::printf("OpenDetail to the page shown, 40 previews of 1920x1080: median %.1f ms, worst "
                "%.1f ms (goal < 50 ms)\n",
                bench::median(openMs), openMs.back());
    std::printf("  the same in CPU time of the UI thread: median %.1f ms\n", bench::median(openCpuMs));
    std::printf("strip filled after: median %.0f ms\n", bench::median(fillMs));
    std::printf("longest UI-thread stretch while the strip fills: median %.1f ms, worst %.1f ms "
                "(goal <= 16 ms)\n",
                bench::median(worstGapMs), worstGapMs.back());
    // Sorted here only so back() is the worst CPU stretch.
    std::sort(worstCpuGapMs.begin(), worstCpuGapMs.end());
    std::printf("  the same in CPU time of the UI thread between two ticks: median %.1f ms, "
                "worst %.1f ms\n",
                bench::median(worstCpuGapMs), worstCpuGapMs.back());

    if (!shots.empty()) {
        fs::create_directories(shots);
        auto save = [&](const std::string &name) {
            // Twenty event passes before the grab, so the image shows the painted state.
            for (int i = 0; i < 20; ++i)
                app.processEvents();
            window.grab().save(QString::fromStdString(shots + "/" + name + ".png"));
        };
        for (Skin skin : {Skin::Dark, Skin::Light}) {
            const std::string s = skin == Skin::Dark ? "dark" : "light";
            applySkin(window, skin);
            // The page is restyled after each skin change so its own colours follow the new skin.
            page.restyle();
            page.openDetail(0);
            // The page is opened again and the loop runs until the strip is full, so the shot
            // shows every preview.
            while (detail.previewLoaderRunning.load())
                app.processEvents(QEventLoop::AllEvents, 10);
            save("detail-" + s);
            // previewIndex 7 makes the viewer show the eighth preview picture.
            detail.previewIndex = 7;
            page.showPreview();
            save("viewer-" + s);
            window.control<QLabel>("图片框_缩略图显示")->hide();
            page.editor().toggle(page.record());
            save("editor-" + s);
            // The editor is hidden again, so the next skin's page shot does not include it.
            page.editor().hide();
        }
    }
    // Removes the whole temporary VESK_HOME, pictures and catalogue included.
    fs::remove_all(root);
    return 0;
}
