// The source tree keeps one direction of dependencies: a file includes only
// files of its own layer or of the layers below it, and nothing outside
// src/app/ includes src/app/. A shared include root lets such an include
// compile, so the rule is checked here over the files themselves.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <set>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// 0 core, 1 engine subsystems, 2 shared widgets, 3 subsystem pages, 4 app.
int layerOf(const std::string &relative)
{
    const auto slash = relative.find('/');
    const std::string top = relative.substr(0, slash);
    if (top == "core")
        return 0;
    if (top == "widgets")
        return 2;
    if (top == "app")
        return 4;
    if (top == "resources")
        return -1;
    return relative.find("/ui/") != std::string::npos ? 3 : 1;
}

// Calls visit(from, line number, to) for every include of a file of the tree
// that names a file of the tree (paths relative to root).
void forEachInclude(const fs::path &root,
                    const std::function<void(const std::string &, int, const std::string &)> &visit)
{
    const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
    for (const auto &entry : fs::recursive_directory_iterator(root)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp"))
            continue;
        const std::string from = fs::relative(entry.path(), root).generic_string();
        std::ifstream in(entry.path());
        std::string line;
        int number = 0;
        while (std::getline(in, line)) {
            ++number;
            std::smatch m;
            if (!std::regex_search(line, m, include))
                continue;
            const std::string to = m[1].str();
            if (fs::exists(root / to)) // not a header beside the file or a generated one
                visit(from, number, to);
        }
    }
}

std::vector<std::string> upwardIncludes(const fs::path &root)
{
    std::vector<std::string> found;
    forEachInclude(root, [&](const std::string &from, int number, const std::string &to) {
        const bool intoApp = to.rfind("app/", 0) == 0 && from.rfind("app/", 0) != 0;
        if (layerOf(to) > layerOf(from) || intoApp)
            found.push_back(from + ":" + std::to_string(number) + " -> " + to);
    });
    return found;
}

// The engine subsystem a file belongs to (its top folder, ui/ included), or
// empty for core, widgets, app and resources.
std::string subsystemOf(const std::string &relative)
{
    const std::string top = relative.substr(0, relative.find('/'));
    static const std::set<std::string> engine{"storage", "scan",  "library", "browse",  "detail",
                                              "player",  "tools", "desktop", "platform",
                                              "bulk",    "duplicates"};
    return engine.count(top) ? top : std::string();
}

// Which subsystem includes which other, with one include that shows it.
std::map<std::string, std::map<std::string, std::string>> subsystemIncludes(const fs::path &root)
{
    std::map<std::string, std::map<std::string, std::string>> edges;
    forEachInclude(root, [&](const std::string &from, int, const std::string &to) {
        const std::string a = subsystemOf(from), b = subsystemOf(to);
        if (!a.empty() && !b.empty() && a != b && !edges[a].count(b))
            edges[a][b] = from + " -> " + to;
    });
    return edges;
}

// A circle of subsystems, each with the include that leads on; empty when
// the subsystems form none.
std::vector<std::string> findCircle(
    const std::map<std::string, std::map<std::string, std::string>> &edges)
{
    std::map<std::string, int> state; // 0 unseen, 1 on the path, 2 done
    std::vector<std::string> path;
    std::vector<std::string> circle;
    std::function<bool(const std::string &)> visit = [&](const std::string &node) {
        state[node] = 1;
        path.push_back(node);
        if (const auto it = edges.find(node); it != edges.end())
            for (const auto &[next, via] : it->second) {
                if (state[next] == 1) {
                    auto start = std::find(path.begin(), path.end(), next);
                    for (auto p = start; p != path.end(); ++p) {
                        const std::string &to = (p + 1 != path.end()) ? *(p + 1) : next;
                        circle.push_back(edges.at(*p).at(to));
                    }
                    return true;
                }
                if (state[next] == 0 && visit(next))
                    return true;
            }
        path.pop_back();
        state[node] = 2;
        return false;
    };
    for (const auto &[node, out] : edges)
        if (state[node] == 0 && visit(node))
            break;
    return circle;
}

} // namespace

TEST(Layering, LayersOfTheRuleAsTheTreeNamesThem)
{
    EXPECT_EQ(layerOf("core/state.h"), 0);
    EXPECT_EQ(layerOf("scan/refreshengine.cpp"), 1);
    EXPECT_EQ(layerOf("widgets/skin.h"), 2);
    EXPECT_EQ(layerOf("detail/ui/detailpage.cpp"), 3);
    EXPECT_EQ(layerOf("app/ui/mainwindow.cpp"), 4);
    EXPECT_EQ(layerOf("app/main_veskctl.cpp"), 4);
}

TEST(Layering, NoIncludePointsUpward)
{
    const auto found = upwardIncludes(fs::path(VESK_SOURCE_DIR));
    std::string all;
    for (const auto &f : found)
        all += f + "\n";
    EXPECT_TRUE(found.empty()) << all;
}

TEST(Layering, EngineSubsystemsFormNoCircle)
{
    // the finder itself: a made-up circle is reported with its includes
    const std::map<std::string, std::map<std::string, std::string>> made{
        {"browse", {{"detail", "b->d"}}},
        {"detail", {{"player", "d->p"}, {"storage", "d->s"}}},
        {"player", {{"browse", "p->b"}}}};
    EXPECT_EQ(findCircle(made), (std::vector<std::string>{"b->d", "d->p", "p->b"}));

    const auto circle = findCircle(subsystemIncludes(fs::path(VESK_SOURCE_DIR)));
    std::string all;
    for (const auto &step : circle)
        all += step + "\n";
    EXPECT_TRUE(circle.empty()) << all;
}
