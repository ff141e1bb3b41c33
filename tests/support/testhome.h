#pragma once
// A temporary VESK_HOME for one test: created on construction, removed on
// destruction. Every test that touches the data folder holds one.
#include <filesystem>
#include <string>

namespace vesk::test {

class TestHome {
public:
    TestHome();
    ~TestHome();
    TestHome(const TestHome &) = delete;
    TestHome &operator=(const TestHome &) = delete;

    const std::filesystem::path &root() const { return m_root; }
    // root()/配置
    std::filesystem::path dataDir() const;
    // a fresh folder under root() for test fixtures
    std::filesystem::path scratch(const std::string &name) const;

private:
    std::filesystem::path m_root;
};

// Writes bytes to a file, creating parent folders.
void writeFile(const std::filesystem::path &path, const std::string &bytes);
std::string readFile(const std::filesystem::path &path);
// Writes a JPEG (or PNG by extension) of the given size.
void writePicture(const std::filesystem::path &path, int width, int height);

} // namespace vesk::test
