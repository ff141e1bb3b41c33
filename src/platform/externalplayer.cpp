#include "platform/externalplayer.h"

#include "platform/commandrunner.h"

#include <QByteArray>
#include <QDesktopServices>
#include <QUrl>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace vesk
{

namespace
{

// Inside a sandbox only the portal opens things outside it.
bool sandboxed()
{
    std::error_code ec;
    return std::getenv("FLATPAK_ID") || std::getenv("SNAP") ||
           std::filesystem::exists("/.flatpak-info", ec);
}

// xdg-open ends at once with a failure when no application takes the path;
// one that runs the application in the foreground ends much later, with
// whatever the application returned, which is no failure to open.
constexpr std::chrono::seconds kOpenerVerdict{5};

} // namespace

bool openExternally(const std::string &playerPath, const std::string &path, OpenFailed failedLater)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const bool player = !playerPath.empty() && fs::is_regular_file(playerPath, ec);
    if (player && !path.empty() && fs::exists(path, ec)) {
        // the path reaches the player as one argument, whatever it holds
        const std::string folder = fs::path(playerPath).parent_path().string();
        return startDetached({playerPath, path}, folder);
    }
    return openWithDefaultApp(path, std::move(failedLater));
}

bool openWithDefaultApp(const std::string &path, OpenFailed failedLater)
{
    // xdg-open takes the path's bytes as they are and says whether anything
    // could open them; Qt's services only say whether an opener started.
    const std::string opener = sandboxed() ? std::string() : findOnPath("xdg-open");
    if (!opener.empty())
        return startDetached({opener, path}, {},
                             [failedLater = std::move(failedLater)](
                                 int exitCode, std::chrono::milliseconds ran) {
                                 if (exitCode != 0 && ran < kOpenerVerdict && failedLater)
                                     failedLater();
                             });
    // The URL is built from the path's bytes, so a name that is not UTF-8
    // still names the right file.
    const QByteArray encoded = QByteArray::fromStdString(path).toPercentEncoding("/");
    return QDesktopServices::openUrl(QUrl::fromEncoded("file://" + encoded));
}

} // namespace vesk
