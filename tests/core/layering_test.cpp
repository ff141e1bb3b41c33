// The source tree keeps one direction of dependencies: a file includes only
// files of its own layer or of the layers below it, and nothing outside
// src/app/ includes src/app/. A shared include root lets such an include
// compile, so the rule is checked here over the files themselves.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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

std::vector<std::string> upwardIncludes(const fs::path &root)
{
    std::vector<std::string> found;
    const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
    for (const auto &entry : fs::recursive_directory_iterator(root)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp"))
            continue;
        const std::string from = fs::relative(entry.path(), root).generic_string();
        const int fromLayer = layerOf(from);
        std::ifstream in(entry.path());
        std::string line;
        int number = 0;
        while (std::getline(in, line)) {
            ++number;
            std::smatch m;
            if (!std::regex_search(line, m, include))
                continue;
            const std::string to = m[1].str();
            if (!fs::exists(root / to))
                continue; // a header beside the file or a generated one
            const int toLayer = layerOf(to);
            const bool intoApp = to.rfind("app/", 0) == 0 && from.rfind("app/", 0) != 0;
            if (toLayer > fromLayer || intoApp)
                found.push_back(from + ":" + std::to_string(number) + " -> " + to);
        }
    }
    return found;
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
