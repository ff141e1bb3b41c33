#include "platform/externalplayer.h"

#include "platform/commandrunner.h"

#include <QByteArray>
#include <QDesktopServices>
#include <QUrl>

#include <filesystem>
#include <system_error>

namespace vesk
{

bool openExternally(const std::string &playerPath, const std::string &path)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const bool player = !playerPath.empty() && fs::is_regular_file(playerPath, ec);
    if (player && !path.empty() && fs::exists(path, ec)) {
        // the path reaches the player as one argument, whatever it holds
        const std::string folder = fs::path(playerPath).parent_path().string();
        return startDetached({playerPath, path}, folder);
    }
    return openWithDefaultApp(path);
}

bool openWithDefaultApp(const std::string &path)
{
    // The URL is built from the path's bytes, so a name that is not UTF-8
    // still names the right file.
    const QByteArray encoded = QByteArray::fromStdString(path).toPercentEncoding("/");
    return QDesktopServices::openUrl(QUrl::fromEncoded("file://" + encoded));
}

} // namespace vesk
