// The NFO editor's save, in-process, in a temporary VESK_HOME: a title with a
// 33 KB .nfo holding 40 actors, a 1920 x 1080 fanart and an 800 x 1200
// poster. Each round changes the title, the genres, all 40 names and the plot
// (so the file really changes), writes file and columns, and runs the
// single-title refresh that re-imports the title, pictures included.
//
//   bench_nfo_save [--rounds N]
//
// Prints the median and the worst round. Goal: under 100 ms.
// Then the rewrite alone over a file of --big N actors and as many genres
// (default 100,000): the actors box (every name renamed) against the genres
// box on the same number of elements. Goal: the actors box at most 3 x the
// genres box (both linear in the file).

#include "benchphoto.h"
#include "core/datafolder.h"
#include "detail/nfoeditor.h"
#include "detail/nforewrite.h"
#include "scan/refreshengine.h"
#include "scan/titlereader.h"
#include "storage/cataloguedb.h"
#include "storage/catalogueschema.h"

#include <QElapsedTimer>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

using namespace vesk;
namespace fs = std::filesystem;

namespace
{

std::string nfoText()
{
    std::string t = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\r\n<movie>\r\n";
    t += "  <title>一部影片的标题 The Title</title>\r\n  <originaltitle>Original</originaltitle>\r\n";
    t += "  <id>ABC-00001</id>\r\n  <num>ABC-00001</num>\r\n  <premiered>2021-03-04</premiered>\r\n";
    t += "  <release>2021-03-04</release>\r\n  <runtime>118</runtime>\r\n  <set>系列</set>\r\n";
    t += "  <studio>东方影业</studio>\r\n  <Publisher>Northlight</Publisher>\r\n";
    t += "  <director>导演</director>\r\n  <rating>7.8</rating>\r\n";
    for (const char *g : {"剧情", "爱情", "喜剧", "动作", "悬疑"})
        t += std::string("  <genre>") + g + "</genre>\r\n";
    for (const char *g : {"剧情", "爱情", "喜剧", "动作", "悬疑"})
        t += std::string("  <tag>") + g + "</tag>\r\n";
    for (int i = 0; i < 40; ++i) {
        const std::string n = std::to_string(i);
        t += "  <actor>\r\n    <name>演员 Actor " + n + "</name>\r\n    <role>角色 " + n +
             "</role>\r\n    <thumb>https://images.example.com/actors/" + n +
             "/portrait-large.jpg</thumb>\r\n    <order>" + n + "</order>\r\n  </actor>\r\n";
    }
    t += "  <plot>";
    while (t.size() < 33 * 1024 - 300)
        t += "一段关于这部影片的剧情简介,写得和刮削器抓来的一样长。";
    t += "</plot>\r\n  <fileinfo><streamdetails><video><codec>h264</codec></video>"
         "</streamdetails></fileinfo>\r\n</movie>\r\n";
    return t;
}

// CPU time of the whole process: what a busy machine does not inflate.
double processCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// The actors box against the genres box over n elements of each.
void bigListRewrite(int n)
{
    std::string text = "<movie>\n  <title>T</title>\n";
    std::string genres, names;
    for (int i = 0; i < n; ++i) {
        const std::string k = std::to_string(i);
        text += "  <genre>G" + k + "</genre>\n";
        genres += "H" + k + "/";
    }
    for (int i = 0; i < n; ++i) {
        const std::string k = std::to_string(i);
        text += "  <actor>\n    <name>A" + k + "</name>\n    <role>R" + k + "</role>\n  </actor>\n";
        names += "B" + k + "/";
    }
    text += "</movie>\n";
    auto time = [&](int box, const std::string &value) {
        NfoBoxes boxes;
        boxes.fill(kNfoNullBox);
        boxes[static_cast<std::size_t>(box)] = value;
        QElapsedTimer t;
        t.start();
        const std::string out = rewriteNfoText(text, boxes);
        const double ms = t.nsecsElapsed() / 1e6;
        return out.size() > text.size() / 2 ? ms : -1.0;
    };
    const double g = time(7, genres);
    const double a = time(8, names);
    std::printf("rewrite of %.1f MB, %d genres: genres box %.0f ms, actors box %.0f ms "
                "(%.2f x; goal <= 3 x)\n",
                static_cast<double>(text.size()) / 1e6, n, g, a, g > 0 ? a / g : 0.0);
}

} // namespace

int main(int argc, char **argv)
{
    int rounds = 20;
    int big = 100000;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (std::string(argv[i]) == "--big" && i + 1 < argc)
            big = std::max(1, std::atoi(argv[++i]));
    }

    char tmpl[] = "/tmp/vesk-bench-nfo-XXXXXX";
    if (!mkdtemp(tmpl))
        return 1;
    const fs::path root = tmpl;
    setenv("VESK_HOME", root.c_str(), 1);
    prepareDataFolder();
    CatalogueDb db;
    db.open(cataloguePath());
    LibraryCatalogue libraries(db);
    libraries.ensureDataList();
    const fs::path media = root / "media";
    const fs::path title = media / "ABC-00001 一部影片";
    fs::create_directories(title);
    writeFileAtomic((title / "movie.mp4").string(), "");
    writeFileAtomic((title / "movie.nfo").string(), nfoText());
    writeFileAtomic((title / "fanart.jpg").string(), bench::photoJpeg(1920, 1080, 7));
    writeFileAtomic((title / "poster.jpg").string(), bench::photoJpeg(800, 1200, 7));
    libraries.createLibrary({"bench", {media.string()}, 0, 0, 0});
    SilentRefreshHost quiet;
    RefreshOptions options;
    options.library = "bench";
    RefreshEngine(db, cacheFolders()).run(RefreshMode::AddNew, options, quiet);
    const std::string key = title.string() + "/";
    std::printf("nfo: %zu bytes, 40 actors\n", fs::file_size(title / "movie.nfo"));

    const CacheFolders caches = cacheFolders();
    std::vector<double> times, cpuTimes;
    for (int r = 0; r < rounds; ++r) {
        NfoBoxes boxes;
        boxes.fill(kNfoNullBox);
        const std::string mark = std::to_string(r);
        boxes[0] = "新标题 " + mark;
        boxes[7] = "剧情/爱情/第" + mark + "类/";
        std::string names;
        for (int i = 0; i < 40; ++i)
            names += "演员 " + mark + "-" + std::to_string(i) + "/";
        boxes[8] = names;
        boxes[9] = "新的简介 " + mark;

        QElapsedTimer t;
        t.start();
        const double cpu0 = processCpuMs();
        const NfoSaveResult saved = saveNfoEdits(db, "bench", key, boxes, &caches);
        times.push_back(t.nsecsElapsed() / 1e6);
        cpuTimes.push_back(processCpuMs() - cpu0);
        if (!saved.saved) {
            std::fprintf(stderr, "save refused: %s\n", saved.refusal.c_str());
            return 1;
        }
    }
    std::sort(times.begin(), times.end());
    std::printf("NFO save + single-title refresh, %d rounds: median %.1f ms, worst %.1f ms "
                "(goal < 100 ms)\n",
                rounds, times[times.size() / 2], times.back());
    std::sort(cpuTimes.begin(), cpuTimes.end());
    std::printf("  CPU time (all threads): median %.1f ms\n", cpuTimes[cpuTimes.size() / 2]);
    bigListRewrite(big);
    fs::remove_all(root);
    return 0;
}
