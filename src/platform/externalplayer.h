#pragma once
// Handing a video to a program outside VESK: the external player chosen on
// the settings page, or the desktop's default application.

#include <functional>
#include <string>

namespace vesk
{

// Called, on a thread of its own, when the desktop's opener started but
// said within a few seconds that nothing could open the path (no file
// manager for a folder, no application for a file).
using OpenFailed = std::function<void()>;

// Starts the program at playerPath with path as its one argument, in the
// program's own folder, when playerPath is an existing file and path an
// existing file or folder; otherwise opens path with the default
// application. Path bytes reach the program unchanged, blanks and all.
// True when a process was started.
bool openExternally(const std::string &playerPath, const std::string &path,
                    OpenFailed failedLater = {});

// The desktop's default application for a file, the file manager for a
// folder. True when the desktop accepted the request.
bool openWithDefaultApp(const std::string &path, OpenFailed failedLater = {});

} // namespace vesk
