#pragma once
// Saving a file so that a crash, a full disk or a read-only folder never
// leaves a half-written file in its place: the bytes go to a temporary file in
// the same folder, which is renamed over the target only once it is complete.
// The .nfo files, the settings file, the cache pictures and the preview frames
// are all written this way.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace vesk {

// The start of every temporary file name this program writes.
inline constexpr std::string_view kSaveTemporaryPrefix = ".vesk-";

// Writes bytes to path through a temporary file in the same folder and a
// rename; a file that is replaced keeps its permissions. On failure the
// target is left as it was, the temporary file is removed, false comes back
// and *error (when given) holds the errno of the step that failed.
// durable flushes the data (and the folder entry after the rename) to the
// disk, for files whose loss a person would notice: the .nfo files, the
// settings file, the preview frames. Cache pictures can be made again and
// skip it.
// beforeRename, when given, runs once the new file is complete, just before
// the rename: false gives up the save (the temporary file is removed, the
// target stays as it is, *error is ESTALE). It lets a save make sure the file
// it replaces is still the one it read.
// mode, when not -1, is the replaced file's permissions as the caller knows
// them (beforeRename then makes sure the file is still the one it knows);
// otherwise they are looked up.
bool writeFileAtomic(const std::string &path, std::string_view bytes, bool durable = false,
                     int *error = nullptr, const std::function<bool()> &beforeRename = {},
                     int mode = -1);

// The one-line message for a file that could not be saved:
// "磁盘空间不足,无法保存: " + path for a full disk or quota,
// "没有写入权限,无法保存: " + path for a read-only file system or missing rights,
// "无法保存: " + path otherwise.
std::string saveFailureText(const std::string &path, int error);

// Removes what a killed process left in folder: regular files named exactly
// prefix + pid + "-" + number + suffix (writeFileAtomic's ".vesk-<pid>-<n>.tmp"
// by default) whose process no longer runs. A live process's temporary is
// left alone, and so is anything of that name that is not a regular file (a
// folder, a link): nothing is followed or removed recursively. Returns the
// number removed.
std::size_t removeStaleTemporaries(const std::string &folder,
                                   std::string_view prefix = kSaveTemporaryPrefix,
                                   std::string_view suffix = ".tmp");

// True for names of this program's temporaries (".vesk-..."): never data,
// whatever their extension says.
bool isSaveTemporary(std::string_view fileName);

// True for the errors that mean the disk has no room left.
bool isDiskFull(int error);

} // namespace vesk
