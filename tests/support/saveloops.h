#pragma once
// The two complete contents save_looper writes in turn, shared with the tests
// that kill it, so both sides know exactly which files are allowed.
#include "detail/nforewrite.h"

#include <string>
#include <tuple>
#include <vector>

namespace vesk::test {

// Big enough that a write takes a while and a kill lands inside it.
inline std::string loopFiller(char version, std::size_t size)
{
    std::string text;
    while (text.size() < size)
        text += std::string(1, version) + "预览图与封面" + std::to_string(text.size()) + " ";
    return text;
}

// Version 0 or 1 of every settings key.
inline std::vector<std::tuple<std::string, std::string, std::string>> loopSettings(int version)
{
    std::vector<std::tuple<std::string, std::string, std::string>> entries;
    const char v = version ? 'B' : 'A';
    for (int i = 0; i < 1500; ++i)
        entries.emplace_back(i % 3 ? "编辑框" : "选择框", "控件" + std::to_string(i),
                             loopFiller(v, 60));
    return entries;
}

// Version 0 or 1 of the NFO editor's boxes: title, director and a long plot.
inline NfoBoxes loopNfoBoxes(int version)
{
    NfoBoxes boxes;
    boxes.fill(kNfoNullBox);
    boxes[0] = version ? "标题乙" : "标题甲";
    boxes[3] = version ? "导演乙" : "导演甲";
    boxes[9] = loopFiller(version ? 'B' : 'A', 256 * 1024);
    return boxes;
}

// What the kill rounds left in one file: which allowed version (the first is
// the original), how often the file was as the round before left it, and
// how often it was none of them.
struct VersionTally {
    explicit VersionTally(std::vector<std::string> allowed)
        : versions(std::move(allowed)), seen(versions.size(), 0), before(versions.front())
    {
    }
    // False when now is none of the versions.
    bool see(const std::string &now)
    {
        unchanged += now == before;
        before = now;
        for (std::size_t i = 0; i < versions.size(); ++i)
            if (now == versions[i]) {
                ++seen[i];
                return true;
            }
        ++other;
        return false;
    }
    std::vector<std::string> versions;
    std::vector<int> seen;
    int unchanged = 0, other = 0;
    std::string before;
};

} // namespace vesk::test
