#include "player/externalplayer.h"

#include "scan/folderwalker.h"

#include <QByteArray>
#include <QDesktopServices>
#include <QUrl>

#include <spawn.h>
#include <sys/wait.h>

#include <thread>

extern char **environ;

namespace vesk
{

namespace
{

// posix_spawn with an argument vector of raw bytes: no shell, no quoting, and
// names that are not UTF-8 arrive as they are on disk.
bool spawnDetached(const std::string &program, const std::string &argument,
                   const std::string &workingFolder)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    char *argv[] = {const_cast<char *>(program.c_str()), const_cast<char *>(argument.c_str()),
                    nullptr};
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return false;
    // The player lives on its own; a small thread collects its exit status
    // so it leaves no zombie behind.
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
    return true;
}

} // namespace

bool openExternally(const std::string &playerPath, const std::string &path)
{
    if (fileExists(playerPath) && (fileExists(path) || folderExists(path))) {
        std::string folder = folderOfPath(playerPath);
        return spawnDetached(playerPath, path, folder);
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
