// The navigation tree's counts, in-process, over a real catalogue in a
// temporary VESK_HOME: a library of --titles titles (default 100,000) with
// --searches saved searches (default 20) and a stored position for every
// title. Per round:
//   1. BuildTree on the UI thread (the library counts, the nodes);
//   2. the longest stretch the UI thread was busy from then until the
//      "继续观看" and saved-search counts arrived from their thread, and when
//      they arrived;
// and once, for comparison, the same counts made on the calling thread as
// the tree made them before they moved off it.
//
//   bench_tree [--titles N] [--searches N] [--runs N]
//
// Nothing outside the temporary folder is touched; it is removed at the end.

#include "benchclock.h"
#include "browse/continuewatching.h"
#include "browse/savedsearchquery.h"
#include "browse/ui/navigationtree.h"
#include "core/datafolder.h"
#include "core/shell.h"
#include "core/state.h"
#include "storage/catalogueschema.h"
#include "storage/savedsearchstore.h"
#include "storage/titlepositions.h"
#include "widgets/popupmenu.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace vesk;
using namespace vesk::ui;

namespace
{

struct QuietShell : Shell {
    void setTitle(const std::string &) override {}
    void popup(const std::string &, const std::string &) override {}
};

const char *kGenres[] = {"剧情", "爱情", "喜剧", "动作", "悬疑", "科幻", "纪录", "动画"};
const char *kActors[] = {"张三", "李四", "王五", "赵六", "Anna", "Beth", "Carl", "Dora", "Emil"};

// Rows as wide as a refresh leaves them (a plot of a few hundred bytes), and
// a position in the middle of every title's video.
void fillCatalogue(CatalogueDb &db, int titles, int searches)
{
    LibraryCatalogue(db).createLibrary({"big", {"/media/films"}, 0, 0, 0});
    std::string plot;
    for (int k = 0; k < 12; ++k)
        plot += "一段关于这部影片的剧情简介,写得和刮削器抓来的一样长。";
    db.execute("begin");
    Statement st = db.prepare("insert into local_big (only_code, movie_片名, movie_编码, "
                              "movie_日期, movie_类别, movie_演员, movie_源简, state_收藏) "
                              "values (?,?,?,?,?,?,?,?)");
    for (int i = 0; i < titles; ++i) {
        const std::string key = "/media/films/" + std::to_string(i / 400) + "/T" +
                                std::to_string(i) + "/";
        std::string genres, actors;
        for (int g = 0; g < 3; ++g)
            genres += std::string(kGenres[(i * 7 + g * 3) % 8]) + "/";
        for (int a = 0; a < 4; ++a)
            actors += std::string(kActors[(i * 5 + a * 2) % 9]) + "/";
        st.bindAll({key, "影片标题 " + std::to_string(i), "ABC-" + std::to_string(i),
                    std::to_string(2000 + i % 24) + "-01-01", genres, actors, plot,
                    i % 7 == 0 ? "真" : "假"});
        st.exec();
        st.reset();
    }
    db.execute("commit");
    // the first position makes the table; the rest go in one transaction
    storeFilePosition(db, "big", "/media/films/0/T0/", "/media/films/0/T0/a.mp4", 600, 3600);
    db.execute("begin");
    Statement pos = db.prepare("insert or replace into play_positions (library, title, file, "
                               "position, duration, stamp) values ('big', ?, ?, ?, 3600, ?)");
    for (int i = 0; i < titles; ++i) {
        const std::string key = "/media/films/" + std::to_string(i / 400) + "/T" +
                                std::to_string(i) + "/";
        pos.bind(1, key).bind(2, key + "a.mp4").bindDouble(3, 60 + i % 3000).bindInt(4, i + 1);
        pos.exec();
        pos.reset();
    }
    db.execute("commit");
    const char *texts[] = {"#lb剧情", "*yyAnna yyBeth", "收藏", "#lb动作 !lb喜剧", "影片标题 12",
                           "#yy张三 lb悬疑", "已看", "ABC-99"};
    for (int s = 0; s < searches; ++s)
        addSavedSearch(db, "big", "搜索" + std::to_string(s), texts[s % 8]);
}

} // namespace

int main(int argc, char **argv)
{
    int titles = 100000, searches = 20, runs = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--titles"))
            titles = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--searches"))
            searches = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--runs"))
            runs = std::atoi(argv[i + 1]);
    }
    QTemporaryDir home;
    qputenv("VESK_HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    prepareDataFolder();
    CatalogueDb db;
    if (!db.open(cataloguePath(), true) || !LibraryCatalogue(db).ensureDataList()) {
        std::fprintf(stderr, "no catalogue\n");
        return 1;
    }
    QElapsedTimer made;
    made.start();
    fillCatalogue(db, titles, searches);
    std::printf("catalogue: %d titles, %d positions, %d saved searches (made in %.1f s)\n", titles,
                titles, searches, made.elapsed() / 1000.0);

    // what the tree used to do on the UI thread, for comparison
    {
        QElapsedTimer t;
        t.start();
        const double cpu0 = bench::threadCpuMs();
        const std::size_t inProgress = inProgressTitles(db, "big").size();
        const double listMs = t.nsecsElapsed() / 1e6;
        const auto counts = savedSearchCounts(db, "big", SortState{});
        std::printf("counts on the calling thread: %.0f ms (CPU %.0f ms): continue watching %zu "
                    "as a list %.0f ms, %zu saved searches\n",
                    t.nsecsElapsed() / 1e6, bench::threadCpuMs() - cpu0, inProgress, listMs,
                    counts.size());
        t.restart();
        const long long count = inProgressCount(db, "big");
        std::printf("continue-watching count as one query: %lld in %.0f ms\n", count,
                    t.nsecsElapsed() / 1e6);
    }

    QWidget window;
    auto *treeWidget = new QTreeWidget(&window);
    treeWidget->setObjectName(QStringLiteral("树形列表框_选项"));
    window.resize(300, 800);
    BrowseState browse;
    AppearanceState appearance;
    RefreshState refresh;
    StatisticsState statistics;
    WindowState windowState;
    QuietShell shell;
    PopupMenuHost menus;
    NavigationTree tree(window, browse, appearance, refresh, statistics, windowState, db, shell,
                        menus, NavigationTreeHooks{});
    window.show();
    app.processEvents();

    std::vector<double> buildMs, worstMs, worstCpuMs, arriveMs, firstMs, firstCpuMs;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        tree.buildTree();
        buildMs.push_back(t.nsecsElapsed() / 1e6);

        // The UI thread's longest busy stretch until the counts arrive.
        QElapsedTimer gap;
        gap.start();
        double worst = 0, worstCpu = 0, lastCpu = bench::threadCpuMs();
        // The first stretch is the repaint of the rebuilt tree, which any
        // rebuild costs; it is shown apart from the wait for the counts.
        double first = -1, firstCpu = 0;
        QTimer tick;
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const double stretch = gap.nsecsElapsed() / 1e6;
            gap.restart();
            const double now = bench::threadCpuMs();
            if (first < 0) {
                first = stretch;
                firstCpu = now - lastCpu;
            } else {
                worst = std::max(worst, stretch);
                worstCpu = std::max(worstCpu, now - lastCpu);
            }
            lastCpu = now;
        });
        tick.start();
        while (tree.countsPending())
            app.processEvents(QEventLoop::WaitForMoreEvents, 5);
        app.processEvents();
        tick.stop();
        arriveMs.push_back(t.nsecsElapsed() / 1e6);
        worstMs.push_back(worst);
        worstCpuMs.push_back(worstCpu);
        firstMs.push_back(first);
        firstCpuMs.push_back(firstCpu);
    }
    std::printf("BuildTree on the UI thread: median %.1f ms, worst %.1f ms\n",
                bench::median(buildMs), *std::max_element(buildMs.begin(), buildMs.end()));
    std::printf("first stretch after BuildTree (the rebuilt tree's repaint): median %.1f ms "
                "(CPU %.1f ms)\n",
                bench::median(firstMs), bench::median(firstCpuMs));
    std::printf("longest UI-thread stretch after it until the counts arrive: median %.1f ms, worst %.1f ms "
                "(goal <= 16 ms)\n",
                bench::median(worstMs), *std::max_element(worstMs.begin(), worstMs.end()));
    std::printf("  the same in CPU time of the UI thread: median %.1f ms, worst %.1f ms\n",
                bench::median(worstCpuMs), *std::max_element(worstCpuMs.begin(), worstCpuMs.end()));
    std::printf("counts arrived after: median %.0f ms\n", bench::median(arriveMs));
    return 0;
}
