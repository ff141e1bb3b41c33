/*
 * Gives each test its own data home and small file helpers. The constructor makes a uniquely named
 * folder in the system temp folder and points VESK_HOME at it. The destructor first adds owner
 * permissions to every directory below it, then deletes the whole tree. The helpers write and read
 * whole files as raw bytes, and draw a two-colour picture that is stored as PNG or JPEG depending
 * on the path's extension.
 */
#include "support/testhome.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace vesk::test {

TestHome::TestHome()
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "vesk-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place inside tmpl's buffer, so on success tmpl already holds
    // the path of the created folder.
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    m_root = tmpl;
    // The third argument 1 overwrites any VESK_HOME already set, so code under test sees this
    // folder; the destructor leaves the variable as it is.
    setenv("VESK_HOME", m_root.c_str(), 1);
}

TestHome::~TestHome()
{
    // Every filesystem call below reports into ec instead of throwing, so a failure during
    // clean-up cannot throw out of the destructor.
    std::error_code ec;
    // make unreadable fixtures removable again
    for (auto it = std::filesystem::recursive_directory_iterator(
             m_root, std::filesystem::directory_options::skip_permission_denied, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // Symlinks are skipped so that no folder outside the home, reached through a link, gets
        // its permissions changed.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
    }
    // The iterator visits only entries below m_root, so the root's own permissions are restored
    // separately.
    std::filesystem::permissions(m_root, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(m_root, ec);
}

std::filesystem::path TestHome::dataDir() const { return m_root / "配置"; }

std::filesystem::path TestHome::scratch(const std::string &name) const
{
    auto p = m_root / name;
    // An existing folder of the same name raises no error and is returned with whatever it already
    // holds.
    std::filesystem::create_directories(p);
    return p;
}

void writeFile(const std::filesystem::path &path, const std::string &bytes)
{
    std::filesystem::create_directories(path.parent_path());
    // trunc makes a shorter write fully replace an older, longer file.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readFile(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writePicture(const std::filesystem::path &path, int width, int height)
{
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(QColor(40, 90, 160));
    QPainter p(&img);
    // A second colour fills the top-left quarter, for example 50 by 30 pixels of a 100 by 60
    // image.
    p.fillRect(0, 0, width / 2, height / 2, QColor(200, 60, 60));
    p.end();
    std::filesystem::create_directories(path.parent_path());
    const std::string ext = path.extension().string();
    QByteArray bytes;
    {
        // The inner scope closes the buffer before bytes is read below.
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        // Only an extension of exactly ".png" picks PNG; ".PNG", ".jpg" or no extension all give
        // JPEG at quality 90.
        img.save(&buf, ext == ".png" ? "PNG" : "JPEG", 90);
    }
    writeFile(path, bytes.toStdString());
}

} // namespace vesk::test
