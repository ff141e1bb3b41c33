#include "player/externalplayer.h"

#include "scan/folderwalker.h"
#include "tools/commandrunner.h"

#include <QByteArray>
#include <QDesktopServices>
#include <QUrl>

namespace vesk
{

bool openExternally(const std::string &playerPath, const std::string &path)
{
    if (fileExists(playerPath) && (fileExists(path) || folderExists(path))) {
        // the path reaches the player as one argument, whatever it holds
        const std::string folder = folderOfPath(playerPath);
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
