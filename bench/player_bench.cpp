// The player's speed, in-process, on real files made with ffmpeg:
//   1. MediaReport of a 2 GB file (headers only): goal under 50 ms;
//   2. from a play request on a tile to the first decoded frame (mpv's
//      playback-restart) of a 1080p H.264 file, for the first play (the
//      handle is made) and for later plays, with null outputs, next to a bare
//      libmpv handle doing the same (what `mpv --vo=null --ao=null --frames=1`
//      does without the process start) and, when an `mpv` program is on PATH,
//      that command itself: goals under 400 ms and 150 ms;
//   3. with --gui (under Xvfb): the play timer's tick and LayoutPlayer on the
//      UI thread (goal under 1 ms each) and mpv's frame-drop-count over 30 s
//      of 1080p playback drawn through the render API (goal 0).
//
//   4. with --shots DIR (under Xvfb): the whole program playing from a tile's
//      play icon, screenshots of the player, fill mode and the media panel.
//
//   bench_player [--data DIR] [--runs N] [--gui] [--seconds S] [--shots DIR]
//
// The files are made once under --data (default $VESK_BENCH_DATA/player or
// /tmp/vesk-bench-data/player; about 2.1 GB) and kept for the next run. The
// catalogue lives in a temporary VESK_HOME that is removed at the end.

#include "app/ui/application.h"
#include "app/ui/mainwindow.h"
#include "app/ui/settingscontroller.h"
#include "browse/ui/covermodel.h"
#include "platform/ui/singleinstance.h"
#include "widgets/wallview.h"
#include "core/datafolder.h"
#include "core/shell.h"
#include "core/state.h"
#include "player/mediareport.h"
#include "player/playcontroller.h"
#include "player/ui/playerwindow.h"
#include "storage/cataloguedb.h"
#include "storage/catalogueschema.h"

#include <mpv/client.h>

#include <QApplication>
#include <QMouseEvent>
#include <QToolButton>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace vesk;
namespace fs = std::filesystem;

namespace
{

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

bool ffmpeg(const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-nostdin", "-y"} + args);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QString q(const fs::path &path)
{
    return QString::fromStdString(path.string());
}

// A 1080p H.264 + AAC title folder and a 2 GB file made from it.
struct Files {
    fs::path title;   // folder holding movie.mp4
    fs::path movie;   // 1080p, 60 s
    fs::path big;     // about 2 GB, the index at the end as recorders write it
};

Files makeFiles(const fs::path &data)
{
    Files f;
    f.title = data / "title 1080p";
    f.movie = f.title / "movie.mp4";
    f.big = data / "big 2GB.mp4";
    fs::create_directories(f.title);
    if (!fs::exists(f.movie)) {
        std::fprintf(stderr, "making %s ...\n", f.movie.c_str());
        const fs::path part = data / "part.mp4";
        if (!ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30", "-f", "lavfi", "-i",
                     "sine=frequency=300", "-t", "60", "-c:v", "libx264", "-preset", "veryfast",
                     "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", q(part)}))
            std::exit(1);
        fs::rename(part, f.movie);
    }
    if (!fs::exists(f.big)) {
        std::fprintf(stderr, "making %s ...\n", f.big.c_str());
        // High bit rate source, looped by stream copy until about 2 GB.
        const fs::path dense = data / "dense.mp4";
        if (!ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30", "-f", "lavfi", "-i",
                     "sine=frequency=300", "-t", "10", "-c:v", "libx264", "-preset", "ultrafast",
                     "-qp", "8", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", q(dense)}))
            std::exit(1);
        const auto loops = std::max<uintmax_t>(1, (2ull << 30) / fs::file_size(dense));
        const fs::path part = data / "big.part.mp4";
        if (!ffmpeg({"-stream_loop", QString::number(loops), "-i", q(dense), "-c", "copy", q(part)}))
            std::exit(1);
        fs::rename(part, f.big);
        fs::remove(dense);
    }
    return f;
}

// What `mpv --vo=null --ao=null --frames=1 FILE` does, inside this process:
// a new handle, the file, the first decoded frame.
double bareFirstFrame(const fs::path &file)
{
    const auto start = Clock::now();
    mpv_handle *h = mpv_create();
    for (auto [k, v] : {std::pair{"vo", "null"}, {"ao", "null"}, {"config", "no"}})
        mpv_set_option_string(h, k, v);
    mpv_initialize(h);
    const char *cmd[] = {"loadfile", file.c_str(), nullptr};
    mpv_command(h, cmd);
    double ms = -1;
    while (true) {
        mpv_event *e = mpv_wait_event(h, 10);
        if (e->event_id == MPV_EVENT_PLAYBACK_RESTART) {
            ms = msSince(start);
            break;
        }
        if (e->event_id == MPV_EVENT_END_FILE || e->event_id == MPV_EVENT_SHUTDOWN)
            break;
    }
    mpv_terminate_destroy(h);
    return ms;
}

double mpvProgram(const fs::path &file)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("mpv"));
    if (program.isEmpty())
        return -1;
    QProcess p;
    const auto start = Clock::now();
    p.start(program, {"--no-config", "--vo=null", "--ao=null", "--frames=1", q(file)});
    p.waitForFinished(-1);
    return msSince(start);
}

struct NoShell : Shell {
    void setTitle(const std::string &) override {}
    void popup(const std::string &, const std::string &) override {}
};

struct NullView : PlayView {
    bool externalPlayerChecked() const override { return false; }
    std::string externalPlayerPath() const override { return {}; }
    int volumeSetting() const override { return 50; }
    void markTileWatched(PlayWall, int) override {}
    void showListPlayMenu(const std::vector<std::string> &) override {}
    void playerCreated(MpvPlayer &) override {}
    void enterPlayer(const MediaReport &) override {}
    void leavePlayer(MainPage) override {}
};

// Spins the event loop until done() or the limit.
bool waitFor(const std::function<bool()> &done, int ms = 30000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// A catalogue with one library "bench" holding the title folder.
struct Catalogue {
    CatalogueDb db;
    explicit Catalogue(const Files &f)
    {
        prepareDataFolder();
        db.open(cataloguePath());
        LibraryCatalogue libs(db);
        libs.ensureDataList();
        libs.createLibrary({"bench", {f.title.parent_path().string()}, 0, 0, 0});
        db.run("insert into local_bench (only_code) values (?)", {f.title.string() + "/"});
    }
};

// From playTile to playbackRestarted, in ms.
double timePlay(PlayController &controller, const Files &f)
{
    bool restarted = false;
    QObject context;
    QObject::connect(&controller.player(), &MpvPlayer::playbackRestarted, &context,
                     [&] { restarted = true; });
    const auto start = Clock::now();
    controller.playTile(f.title.string() + "/", PlayWall::Library, 0, false);
    if (!waitFor([&] { return restarted; }))
        return -1;
    return msSince(start);
}

void printRow(const char *what, double figure, const char *goal)
{
    std::printf("  %-58s %9.1f ms   %s\n", what, figure, goal);
}

void benchEngine(const Files &f, int runs)
{
    std::printf("MediaReport (2 GB file, %.2f GB)\n", fs::file_size(f.big) / double(1u << 30));
    double first = 0, best = 1e9;
    for (int i = 0; i <= runs; ++i) {
        const auto start = Clock::now();
        const MediaReport r = mediaReport(f.big.string());
        const double ms = msSince(start);
        if (i == 0)
            first = ms;
        else
            best = std::min(best, ms);
        if (r.resolution != "1080P")
            std::printf("  unexpected report: %s\n", r.text().c_str());
    }
    printRow("first read", first, "");
    printRow("best of later reads", best, "goal < 50 ms");

    std::printf("Play request to first decoded frame (1080p H.264, vo=null ao=null)\n");
    double bare = 1e9;
    for (int i = 0; i < runs; ++i)
        bare = std::min(bare, bareFirstFrame(f.movie));
    printRow("bare libmpv: new handle, file, first frame (best)", bare, "floor");
    const double program = mpvProgram(f.movie);
    if (program >= 0)
        printRow("mpv --vo=null --ao=null --frames=1 (process)", program, "floor");
    else
        std::printf("  (no mpv program on PATH: the bare handle above is the floor)\n");

    NoShell shell;
    NullView view;
    Catalogue cat(f);
    PlaybackState playback;
    BrowseState browse;
    browse.library = "bench";
    DetailState detail;
    WindowState window;
    // Each first play gets a fresh controller, whose player does not exist yet.
    double firstPlay = 1e9, later = 1e9;
    for (int i = 0; i < runs; ++i) {
        PlayController fresh(cat.db, shell, view, playback, browse, detail, window,
                             {"null", "null"});
        firstPlay = std::min(firstPlay, timePlay(fresh, f));
        fresh.closePlayer();
        later = std::min(later, timePlay(fresh, f));
        fresh.closePlayer();
    }
    printRow("first play (the player is made; best)", firstPlay, "goal < 400 ms");
    printRow("later play (best)", later, "goal < 150 ms");
}

// The window as the program builds it, playing the 1080p file drawn through
// the render API: the tick and the layout on the UI thread, then dropped
// frames over `seconds` of playback.
void benchGui(const Files &f, int seconds)
{
    std::printf("Player window (vo=libmpv through QOpenGLWidget)\n");
    WindowState windowState;
    AppearanceState appearance;
    RefreshState refresh;
    PlaybackState playback;
    ui::MainWindow window(windowState, appearance, refresh, playback);
    window.resize(1366, 768);
    window.show();
    ui::PlayerWindowHooks hooks;
    hooks.layout = [&] { window.layoutPlayer(); };
    hooks.maximiseToggle = [&] { window.maximiseToggle(); };
    hooks.showPage = [&](MainPage p) { window.showPage(p); };
    ui::PlayerWindow playerWindow(window, playback, windowState, window, window.hints(), nullptr,
                                  hooks);
    Catalogue cat(f);
    BrowseState browse;
    browse.library = "bench";
    DetailState detail;
    PlayController controller(cat.db, window, playerWindow, playback, browse, detail, windowState,
                              {"libmpv", "null"});
    playerWindow.setController(&controller);
    const double firstFrame = timePlay(controller, f);
    printRow("play request to first decoded frame (first play)", firstFrame, "");

    auto costOf = [](const std::function<void()> &step) {
        double worst = 0, total = 0;
        const int n = 200;
        for (int i = 0; i < n; ++i) {
            const auto start = Clock::now();
            step();
            const double ms = msSince(start);
            worst = std::max(worst, ms);
            total += ms;
            QCoreApplication::processEvents();
        }
        return std::pair{total / n, worst};
    };
    const auto [tickMean, tickWorst] = costOf([&] { playerWindow.tick(); });
    printRow("play timer tick, mean of 200", tickMean, "goal < 1 ms");
    printRow("play timer tick, worst of 200", tickWorst, "");
    const auto [layoutMean, layoutWorst] = costOf([&] { window.layoutPlayer(); });
    printRow("LayoutPlayer, mean of 200", layoutMean, "goal < 1 ms");
    printRow("LayoutPlayer, worst of 200", layoutWorst, "");

    controller.player().setPosition(0);
    waitFor([] { return false; }, 500);
    const int64_t dropsBefore = controller.player().intProperty("frame-drop-count");
    waitFor([] { return false; }, seconds * 1000);
    const int64_t drops = controller.player().intProperty("frame-drop-count") - dropsBefore;
    std::printf("  frame-drop-count over %d s of 1080p playback: %lld   goal 0\n", seconds,
                static_cast<long long>(drops));
    std::printf("  decoder drops (decoder-frame-drop-count): %lld\n",
                static_cast<long long>(controller.player().intProperty("decoder-frame-drop-count")));
    controller.closePlayer();
}

void screenshot(const fs::path &file)
{
    QCoreApplication::processEvents();
    QProcess::execute(QStringLiteral("import"), {"-window", "root", q(file)});
    std::printf("  %s\n", file.c_str());
}

void send(QWidget *w, QEvent::Type type, const QPoint &at, Qt::MouseButton button)
{
    QMouseEvent e(type, at, w->mapToGlobal(at), button,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button),
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// The whole program on a one-title library: the tile's play icon, then the
// player in normal and fill mode and the media-information panel, in both
// skins. Nothing is timed; the pictures are for looking at.
void takeShots(const Files &f, const fs::path &dir)
{
    fs::create_directories(dir);
    const fs::path library = fs::path(std::getenv("VESK_HOME")) / "影片";
    const fs::path title = library / "示例影片 1080P";
    fs::create_directories(title);
    fs::create_symlink(f.movie, title / "示例影片.mp4");
    {
        prepareDataFolder();
        CatalogueDb db;
        db.open(cataloguePath());
        LibraryCatalogue libs(db);
        libs.ensureDataList();
        libs.createLibrary({"影片", {library.string()}, 0, 0, 0});
        db.run("insert into local_影片 (only_code, movie_片名, movie_编码, movie_日期) "
               "values (?, ?, ?, ?)",
               {title.string() + "/", "示例影片", "DEMO-001", "2024-01-01"});
    }
    SingleInstance instance(SingleInstance::defaultKey());
    instance.claim();
    ui::Application vesk(instance);
    vesk.start();
    ui::MainWindow &window = vesk.window();
    waitFor([] { return false; }, 1500);
    screenshot(dir / "1-wall.png");

    // the play icon of the first tile, as a click of the mouse
    ui::WallView *wall = window.libraryWall();
    auto *model = qobject_cast<ui::CoverModel *>(wall->model());
    const QPoint icon = wall->visualRect(model->index(0)).topLeft() +
                        model->geometry().layer(5).center();
    send(wall->viewport(), QEvent::MouseMove, icon, Qt::NoButton);
    send(wall->viewport(), QEvent::MouseButtonPress, icon, Qt::LeftButton);
    send(wall->viewport(), QEvent::MouseButtonRelease, icon, Qt::LeftButton);
    waitFor([] { return false; }, 3000);
    screenshot(dir / "2-player-dark.png");
    window.control<QToolButton>("超级按钮_信息")->click();
    waitFor([] { return false; }, 500);
    screenshot(dir / "3-media-info-dark.png");
    window.control<QToolButton>("超级按钮_媒体信息关闭")->click();
    window.control<QToolButton>("超级按钮_全屏")->click();
    waitFor([] { return false; }, 1500);
    screenshot(dir / "4-fill-mode.png");
    // out again by a double click on the video, as a viewer would
    QWidget *surface = window.control<QWidget>("图片框_遮挡");
    const QPoint middle = surface->rect().center();
    send(surface, QEvent::MouseButtonPress, middle, Qt::LeftButton);
    send(surface, QEvent::MouseButtonRelease, middle, Qt::LeftButton);
    send(surface, QEvent::MouseButtonDblClick, middle, Qt::LeftButton);
    send(surface, QEvent::MouseButtonRelease, middle, Qt::LeftButton);
    waitFor([] { return false; }, 500);
    ui::applySkin(window, Skin::Light);
    waitFor([] { return false; }, 1500);
    screenshot(dir / "5-player-light.png");
    window.control<QToolButton>("超级按钮_信息")->click();
    waitFor([] { return false; }, 500);
    screenshot(dir / "6-media-info-light.png");
    window.control<QToolButton>("超级按钮_返回")->click();
    waitFor([] { return false; }, 800);
    screenshot(dir / "7-back-to-wall-light.png");
    vesk.shutdown();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const char *env = std::getenv("VESK_BENCH_DATA");
    fs::path data = fs::path(env ? env : "/tmp/vesk-bench-data") / "player";
    int runs = 3;
    bool gui = false;
    fs::path shots;
    int seconds = 30;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--gui")
            gui = true;
        else if (a == "--shots" && i + 1 < argc)
            shots = argv[++i];
        else if (a == "--seconds" && i + 1 < argc)
            seconds = std::max(1, std::atoi(argv[++i]));
        else if (a == "--data" && i + 1 < argc)
            data = argv[++i];
        else if (a == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
    }
    fs::create_directories(data);
    const Files files = makeFiles(data);

    // Everything the program writes goes to a temporary home.
    char home[] = "/tmp/vesk-bench-home-XXXXXX";
    if (!mkdtemp(home))
        return 1;
    setenv("VESK_HOME", home, 1);
    if (!shots.empty())
        takeShots(files, fs::absolute(shots));
    else if (gui)
        benchGui(files, seconds);
    else
        benchEngine(files, runs);
    fs::remove_all(home);
    return 0;
}
